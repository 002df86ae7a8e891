/*
 * Implements text display, label and single-line edit controls. CParamDisplay formats the control
 * value, through a callback or with a fixed number of decimals, and draws a background with
 * clipped, optionally shadowed text. CTextLabel draws a fixed string shortened with ".." to fit
 * its width. CTextEdit edits that string while it has focus: takeFocus() copies it to m_edit,
 * onKeyDown() changes m_edit around a byte-offset caret and anchor, and looseFocus() commits it
 * through setText() and the listener. The UTF-8 helpers keep caret moves and truncation on whole
 * code points, and one shared 1×1 cairo context measures text outside drawing.
 */
#include "ccontrols.h"

#include <cairo.h>

#include "cframe.h"

namespace q7gui
{
	namespace
	{
		// A context for measuring text outside drawing; GUI thread only.
		CDrawContext& measureContext()
		{
			// Both statics are created on first use and kept for the program's lifetime, so each
			// measurement reuses one context.
			static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
			static CDrawContext context(surface);
			return context;
		}

		CCoord textWidth(CFontRef font, const UTF8String& text)
		{
			CDrawContext& c = measureContext();
			c.setFont(font);
			return c.getStringWidth(text);
		}

		bool isContinuation(char c)
		{
			// UTF-8 continuation bytes have the form 10xxxxxx. Any other byte starts a code point.
			return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
		}

		size_t prevChar(const UTF8String& s, size_t pos)
		{
			// Moves back to the start of the previous code point. For a two-byte character at
			// bytes 3 and 4, prevChar(s, 5) returns 3.
			if (pos == 0)
				return 0;
			--pos;
			while (pos > 0 && isContinuation(s[pos]))
				--pos;
			return pos;
		}

		size_t nextChar(const UTF8String& s, size_t pos)
		{
			// Moves past the code point at pos. For a two-byte character at bytes 3 and 4,
			// nextChar(s, 3) returns 5. At or past the end it returns the size.
			if (pos >= s.size())
				return s.size();
			++pos;
			while (pos < s.size() && isContinuation(s[pos]))
				++pos;
			return pos;
		}

		size_t charCount(const UTF8String& s)
		{
			size_t n = 0;
			// Counts code points by counting lead bytes.
			for (char c : s)
				n += isContinuation(c) ? 0 : 1;
			return n;
		}

		UTF8String encodeUtf8(uint32_t c)
		{
			UTF8String s;
			// Uses 1, 2, 3 or 4 bytes for code points below 0x80, 0x800, 0x10000 and 0x110000. For
			// example, 0x800 takes three bytes. Larger values give an empty string.
			if (c < 0x80)
				s += char(c);
			else if (c < 0x800)
			{
				s += char(0xC0 | (c >> 6));
				s += char(0x80 | (c & 0x3F));
			}
			else if (c < 0x10000)
			{
				s += char(0xE0 | (c >> 12));
				s += char(0x80 | ((c >> 6) & 0x3F));
				s += char(0x80 | (c & 0x3F));
			}
			else if (c < 0x110000)
			{
				s += char(0xF0 | (c >> 18));
				s += char(0x80 | ((c >> 12) & 0x3F));
				s += char(0x80 | ((c >> 6) & 0x3F));
				s += char(0x80 | (c & 0x3F));
			}
			return s;
		}
	}

	// ---------------------------------------------------------------- CParamDisplay

	CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
		: CControl(size, nullptr, -1, background)
		, m_font(kNormalFont)
		, m_style(style)
	{
		// The default font is remembered here because the destructor and setFont() always forget
		// the current one.
		m_font->remember();
		m_wantsFocus = false;
	}

	CParamDisplay::CParamDisplay(const CParamDisplay& o)
		: CControl(o)
		, m_font(o.m_font)
		, m_fontColor(o.m_fontColor)
		, m_backColor(o.m_backColor)
		, m_frameColor(o.m_frameColor)
		, m_shadowColor(o.m_shadowColor)
		, m_horiAlign(o.m_horiAlign)
		, m_textInset(o.m_textInset)
		, m_shadowOffset(o.m_shadowOffset)
		, m_backOffset(o.m_backOffset)
		, m_style(o.m_style)
		, m_frameWidth(o.m_frameWidth)
		, m_roundRadius(o.m_roundRadius)
		, m_rotation(o.m_rotation)
		, m_precision(o.m_precision)
		, m_antialias(o.m_antialias)
		, m_valueToString(o.m_valueToString)
	{
		// The copy shares the font and takes its own reference to it.
		m_font->remember();
	}

	CParamDisplay::~CParamDisplay()
	{
		m_font->forget();
	}

	void CParamDisplay::setFont(CFontRef font)
	{
		// Null and the current font are ignored. The new font is remembered before the old one is
		// released.
		if (!font || font == m_font)
			return;
		font->remember();
		m_font->forget();
		m_font = font;
		setDirty(true);
	}

	void CParamDisplay::setFontColor(const CColor& c)
	{
		if (c != m_fontColor)
		{
			m_fontColor = c;
			setDirty(true);
		}
	}

	void CParamDisplay::setBackColor(const CColor& c)
	{
		if (c != m_backColor)
		{
			m_backColor = c;
			setDirty(true);
		}
	}

	void CParamDisplay::setFrameColor(const CColor& c)
	{
		if (c != m_frameColor)
		{
			m_frameColor = c;
			setDirty(true);
		}
	}

	void CParamDisplay::setShadowColor(const CColor& c)
	{
		if (c != m_shadowColor)
		{
			m_shadowColor = c;
			setDirty(true);
		}
	}

	void CParamDisplay::setHoriAlign(CHoriTxtAlign a)
	{
		if (a != m_horiAlign)
		{
			m_horiAlign = a;
			setDirty(true);
		}
	}

	void CParamDisplay::setTextInset(const CPoint& p)
	{
		if (p != m_textInset)
		{
			m_textInset = p;
			setDirty(true);
		}
	}

	void CParamDisplay::setStyle(int32_t style)
	{
		if (style != m_style)
		{
			m_style = style;
			setDirty(true);
		}
	}

	UTF8String CParamDisplay::getDisplayText() const
	{
		std::string text;
		// The callback decides first. Only when it returns false is the value formatted with
		// m_precision decimals, so precision 2 shows 0.5 as "0.50".
		if (m_valueToString && m_valueToString(m_value, text, const_cast<CParamDisplay*>(this)))
			return text;
		char buf[64];
		snprintf(buf, sizeof buf, "%.*f", int(m_precision), double(m_value));
		return buf;
	}

	void CParamDisplay::drawBack(CDrawContext* context, CBitmap* background)
	{
		// A passed bitmap beats the control's own background. Without either, a transparent
		// control draws nothing and others draw a filled shape.
		CBitmap* bitmap = background ? background : m_background;
		if (bitmap)
		{
			context->drawBitmap(bitmap, m_size, m_backOffset);
			return;
		}
		if (m_transparent)
			return;
		context->setDrawMode(kAntiAliasing);
		context->setFillColor(m_backColor);
		// The frame is drawn unless one of these three styles is set.
		const bool frame = !(m_style & (kNoFrame | k3DIn | k3DOut));
		if (m_style & kRoundRectStyle)
		{
			CGraphicsPath path;
			const CRect& r = m_size;
			// The radius is clamped to half the smaller side. A radius of 10 on a rectangle 12
			// high becomes 6, so the corners meet.
			const CCoord rad = std::min({m_roundRadius, r.getWidth() / 2, r.getHeight() / 2});
			// The four corner arcs run clockwise from the top-left, and the path joins them with
			// straight edges.
			path.addArc(CRect(r.left, r.top, r.left + 2 * rad, r.top + 2 * rad), 180, 270, true);
			path.addArc(CRect(r.right - 2 * rad, r.top, r.right, r.top + 2 * rad), 270, 360, true);
			path.addArc(CRect(r.right - 2 * rad, r.bottom - 2 * rad, r.right, r.bottom), 0, 90, true);
			path.addArc(CRect(r.left, r.bottom - 2 * rad, r.left + 2 * rad, r.bottom), 90, 180, true);
			path.closeSubpath();
			context->drawGraphicsPath(&path, CDrawContext::kPathFilled);
			if (frame)
			{
				context->setFrameColor(m_frameColor);
				context->setLineWidth(m_frameWidth);
				context->drawGraphicsPath(&path, CDrawContext::kPathStroked);
			}
			return;
		}
		context->drawRect(m_size, kDrawFilled);
		// A plain rectangle is only outlined when the frame width is positive.
		if (frame && m_frameWidth > 0)
		{
			context->setFrameColor(m_frameColor);
			context->setLineWidth(m_frameWidth);
			context->drawRect(m_size, kDrawStroked);
		}
	}

	void CParamDisplay::drawPlatformText(CDrawContext* context, const UTF8String& text, const CRect& rect, float alpha)
	{
		if (text.empty())
			return;
		CRect textRect = rect;
		textRect.inset(m_textInset);
		// Drawing is clipped to the inset text area within the current clip, and nothing is drawn
		// when they do not overlap.
		CRect clip;
		context->getClipRect(clip);
		clip.bound(textRect);
		if (clip.isEmpty())
			return;
		context->saveGlobalState();
		context->setClipRect(clip);
		// The alpha argument multiplies the existing global alpha, and restoreGlobalState() undoes
		// it together with the clip.
		context->setGlobalAlpha(context->getGlobalAlpha() * alpha);
		context->setFont(m_font);
		// The shadow is drawn first, offset, so the text lies on top of it.
		if (m_style & kShadowText)
		{
			CRect shadow = textRect;
			shadow.offset(m_shadowOffset);
			context->setFontColor(m_shadowColor);
			context->drawString(text, shadow, m_horiAlign, m_antialias);
		}
		context->setFontColor(m_fontColor);
		context->drawString(text, textRect, m_horiAlign, m_antialias);
		context->restoreGlobalState();
	}

	void CParamDisplay::draw(CDrawContext* context)
	{
		if (!(m_style & kNoDrawStyle))
		{
			drawBack(context);
			if (!(m_style & kNoTextStyle))
				drawPlatformText(context, getDisplayText(), m_size);
		}
		setDirty(false);
	}

	// ---------------------------------------------------------------- CTextLabel

	CTextLabel::CTextLabel(const CRect& size, const UTF8String& text, CBitmap* background, int32_t style)
		: CParamDisplay(size, background, style)
	{
		setText(text);
	}

	void CTextLabel::setText(const UTF8String& text)
	{
		if (text == m_text)
			return;
		m_text = text;
		calculateTruncatedText();
		setDirty(true);
	}

	void CTextLabel::setTextTruncateMode(TextTruncateMode mode)
	{
		if (mode == m_truncateMode)
			return;
		m_truncateMode = mode;
		calculateTruncatedText();
		setDirty(true);
	}

	void CTextLabel::setViewSize(const CRect& rect, bool inv)
	{
		const bool widthChanged = rect.getWidth() != m_size.getWidth();
		CParamDisplay::setViewSize(rect, inv);
		// Only a width change can change the truncation.
		if (widthChanged)
			calculateTruncatedText();
	}

	void CTextLabel::calculateTruncatedText()
	{
		m_truncated = m_text;
		// Text that is not truncated, is empty or is rotated is shown whole.
		if (m_truncateMode == kTruncateNone || m_text.empty() || m_rotation != 0)
			return;
		const CCoord width = m_size.getWidth() - 2 * m_textInset.x;
		if (width <= 0 || textWidth(m_font, m_text) <= width)
			return;
		UTF8String s = m_text;
		// Drops one code point at a time from the head or the tail and stops at the first
		// candidate with ".." added that fits. If nothing fits, only ".." is shown.
		while (!s.empty())
		{
			if (m_truncateMode == kTruncateHead)
				s.erase(0, nextChar(s, 0));
			else
				s.erase(prevChar(s, s.size()));
			const UTF8String candidate = m_truncateMode == kTruncateHead ? ".." + s : s + "..";
			if (textWidth(m_font, candidate) <= width)
			{
				m_truncated = candidate;
				return;
			}
		}
		m_truncated = "..";
	}

	void CTextLabel::draw(CDrawContext* context)
	{
		drawBack(context);
		if (!(m_style & kNoTextStyle))
			drawPlatformText(context, m_truncated, m_size);
		setDirty(false);
	}

	// ---------------------------------------------------------------- CTextEdit

	CTextEdit::CTextEdit(
		const CRect& size, IControlListener* listener, int32_t tag, const UTF8String& text, CBitmap* background, int32_t style)
		: CTextLabel(size, text, background, style)
	{
		m_listener = listener;
		m_tag = tag;
		// Editing controls take key focus, which a display does not.
		m_wantsFocus = true;
	}

	CTextEdit::~CTextEdit()
	{
		// Releasing the timer stops the caret blinking.
		m_blink = nullptr;
	}

	UTF8String& CTextEdit::clipboard()
	{
		// The clipboard is private to this program and shared by every text edit.
		static UTF8String text;
		return text;
	}

	void CTextEdit::setText(const UTF8String& text)
	{
		CTextLabel::setText(text);
		// An outside change while editing replaces the buffer and puts the caret at its end.
		// commit() passes m_edit itself, so it does not reset the caret.
		if (m_editingText && m_edit != text)
		{
			m_edit = text;
			m_caret = m_anchor = m_edit.size();
			invalid();
		}
	}

	CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons)
	{
		if (!buttons.isLeftButton())
			return kMouseEventNotHandled;
		// With kDoubleClickStyle, a single click is not taken until editing has begun. The press
		// itself never starts editing; takeFocus() does.
		if (!m_editingText && (m_style & kDoubleClickStyle) && !buttons.isDoubleClick())
			return kMouseEventNotHandled;
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	}

	void CTextEdit::takeFocus()
	{
		if (m_editingText)
			return;
		m_editingText = true;
		m_cancelled = false;
		// m_before is what Escape restores. The whole text starts selected, from anchor 0 to the
		// caret at the end.
		m_before = m_text;
		m_edit = m_text;
		m_anchor = 0;
		m_caret = m_edit.size();
		m_caretOn = true;
		// The timer flips the caret every 500 ms. m_blink keeps it after the creation reference is
		// dropped, and clearing m_blink stops it.
		auto* timer = new CVSTGUITimer(
			[this](CVSTGUITimer*)
			{
				m_caretOn = !m_caretOn;
				invalid();
			},
			500, true);
		m_blink = timer;
		timer->forget();
		invalid();
	}

	void CTextEdit::looseFocus()
	{
		if (!m_editingText)
			return;
		m_blink = nullptr;
		// Committing happens before m_editingText is cleared, so setText() still sees an edit in
		// progress.
		commit();
		m_editingText = false;
		invalid();
	}

	void CTextEdit::commit()
	{
		// Nothing is sent when the text is unchanged.
		if (m_edit == m_text)
			return;
		beginEdit();
		setText(m_edit);
		valueChanged();
		endEdit();
	}

	void CTextEdit::editChanged()
	{
		m_caretOn = true;
		invalid();
		// In immediate mode every edit is committed and reported at once.
		if (m_immediate)
			commit();
	}

	void CTextEdit::replaceSelection(const UTF8String& s)
	{
		const size_t a = getSelectionStart(), b = getSelectionEnd();
		// Replaces the selected byte range between anchor and caret. The caret then sits after the
		// inserted text with nothing selected.
		m_edit.replace(a, b - a, s);
		m_caret = m_anchor = a + s.size();
	}

	int32_t CTextEdit::onKeyDown(KeyCode& key)
	{
		if (!m_editingText)
			return -1;
		const bool shift = (key.modifier & MODIFIER_SHIFT) != 0;
		const bool control = (key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND)) != 0;
		CFrame* frame = getFrame();
		switch (key.virt)
		{
		case VKEY_RETURN:
		case VKEY_ENTER:
			// Return ends editing by clearing the frame's focus, which calls looseFocus() and
			// commits.
			if (frame)
				frame->setFocusView(nullptr);
			else
				looseFocus();
			return 1;
		case VKEY_ESCAPE:
			// The buffer is reset to m_before before the commit. That undoes any changes already
			// committed in immediate mode too.
			m_edit = m_before;
			if (frame)
				frame->setFocusView(nullptr);
			else
				looseFocus();
			return 1;
		// Tab is passed on so focus can move to the next view.
		case VKEY_TAB: return -1;
		case VKEY_BACK:
			// With nothing selected, the anchor moves one code point back, so replaceSelection()
			// deletes exactly that character. Delete does the same forward.
			if (getSelectionStart() == getSelectionEnd())
				m_anchor = prevChar(m_edit, m_caret);
			replaceSelection("");
			editChanged();
			return 1;
		case VKEY_DELETE:
			if (getSelectionStart() == getSelectionEnd())
				m_anchor = nextChar(m_edit, m_caret);
			replaceSelection("");
			editChanged();
			return 1;
		case VKEY_LEFT:
		case VKEY_RIGHT:
		case VKEY_HOME:
		case VKEY_END:
		{
			const bool hadSelection = getSelectionStart() != getSelectionEnd();
			// Without Shift, Left and Right collapse a selection to its edge. Otherwise the caret
			// moves one code point, and Shift keeps the anchor so the selection grows.
			if (key.virt == VKEY_LEFT)
				m_caret = (!shift && hadSelection) ? getSelectionStart() : prevChar(m_edit, m_caret);
			else if (key.virt == VKEY_RIGHT)
				m_caret = (!shift && hadSelection) ? getSelectionEnd() : nextChar(m_edit, m_caret);
			else
				m_caret = key.virt == VKEY_HOME ? 0 : m_edit.size();
			if (!shift)
				m_anchor = m_caret;
			m_caretOn = true;
			invalid();
			return 1;
		}
		case VKEY_UP:
		case VKEY_DOWN: return 1;
		default: break;
		}
		// Past this point only character keys and Space insert text.
		if (key.virt != 0 && key.virt != VKEY_SPACE)
			return -1;
		uint32_t c = key.virt == VKEY_SPACE ? ' ' : uint32_t(key.character);
		if (control)
		{
			// Shortcut letters are matched in lower case, so Ctrl+A and Ctrl+Shift+A both select
			// all.
			if (c >= 'A' && c <= 'Z')
				c += 'a' - 'A';
			const UTF8String selected = m_edit.substr(getSelectionStart(), getSelectionEnd() - getSelectionStart());
			switch (c)
			{
			case 'a':
				m_anchor = 0;
				m_caret = m_edit.size();
				invalid();
				return 1;
			case 'c':
				// In secure mode copy and cut do nothing, so the hidden text never reaches the
				// clipboard.
				if (!selected.empty() && !m_secure)
					clipboard() = selected;
				return 1;
			case 'x':
				if (!selected.empty() && !m_secure)
				{
					clipboard() = selected;
					replaceSelection("");
					editChanged();
				}
				return 1;
			case 'v':
				if (!clipboard().empty())
				{
					UTF8String text;
					// Line breaks are stripped on paste because the field holds a single line.
					for (char ch : clipboard())
					{
						if (ch != '\n' && ch != '\r')
							text += ch;
					}
					replaceSelection(text);
					editChanged();
				}
				return 1;
			default: return -1;
			}
		}
		// The frame's text for the key is preferred. The key's own character is the fallback when
		// that text is missing or is a control character, and only then does Shift raise a-z to
		// A-Z.
		UTF8String text = frame ? frame->getCurrentKeyText() : UTF8String();
		if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f)
		{
			if (c < 0x20 || c == 0x7f)
				return -1;
			if (shift && c >= 'a' && c <= 'z')
				c -= 'a' - 'A';
			text = encodeUtf8(c);
		}
		replaceSelection(text);
		editChanged();
		return 1;
	}

	int32_t CTextEdit::onKeyUp(KeyCode& key)
	{
		return m_editingText ? 1 : -1;
	}

	void CTextEdit::draw(CDrawContext* context)
	{
		drawBack(context);
		UTF8String text = m_editingText ? m_edit : m_truncated;
		if (m_secure)
		{
			// In secure mode every code point of the text is shown as the same fixed glyph string,
			// so the length stays visible but not the content.
			const size_t n = charCount(text);
			text.clear();
			for (size_t i = 0; i < n; ++i)
				text += "\xE2\x80\xA2";
		}
		// An empty field shows the placeholder at half opacity.
		if (text.empty())
			drawPlatformText(context, m_placeholder, m_size, 0.5f);
		else if (!(m_style & kNoTextStyle))
			drawPlatformText(context, text, m_size);

		if (m_editingText)
		{
			// Selection and caret, measured on the text as shown.
			CRect textRect = m_size;
			textRect.inset(m_textInset);
			context->saveGlobalState();
			context->setFont(m_font);
			const CCoord full = context->getStringWidth(text);
			CCoord x0 = textRect.left;
			// The text start x0 follows the alignment. Centred text of width 60 in a 100-wide area
			// starts 20 units in.
			if (m_horiAlign == kCenterText)
				x0 = textRect.left + (textRect.getWidth() - full) / 2;
			else if (m_horiAlign == kRightText)
				x0 = textRect.right - full;
			// Maps a byte position in m_edit to an x offset by measuring the text before it, as it
			// is shown. In secure mode that means counting the glyphs that replace it.
			auto shownOffset = [&](size_t pos)
			{
				if (!m_secure)
					return context->getStringWidth(m_edit.substr(0, pos));
				UTF8String dots;
				for (size_t i = 0, n = charCount(m_edit.substr(0, pos)); i < n; ++i)
					dots += "\xE2\x80\xA2";
				return context->getStringWidth(dots);
			};
			const CCoord size = m_font->getSize();
			// Selection and caret are centred vertically on the font size, one unit taller at each
			// end.
			const CCoord top = textRect.top + textRect.getHeight() / 2 - size / 2 - 1;
			if (getSelectionStart() != getSelectionEnd())
			{
				CRect sel(x0 + shownOffset(getSelectionStart()), top, x0 + shownOffset(getSelectionEnd()), top + size + 2);
				context->setFillColor(CColor(m_fontColor.red, m_fontColor.green, m_fontColor.blue, 80));
				context->drawRect(sel, kDrawFilled);
			}
			else if (m_caretOn)
			{
				const CCoord x = x0 + shownOffset(m_caret);
				context->setFrameColor(m_fontColor);
				// The caret line thickens with the font: size 24 gives 1.5, and it is never
				// thinner than 1.
				context->setLineWidth(std::max(1.0, size / 16));
				context->drawLine(CPoint(x, top), CPoint(x, top + size + 2));
			}
			context->restoreGlobalState();
		}
		setDirty(false);
	}
}
