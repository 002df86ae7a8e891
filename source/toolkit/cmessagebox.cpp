/*
 * Shows modal messages over a frame, one request (title, text, OK or Yes/No and an answer
 * callback) at a time. show hands a new box to the frame or queues the request on the box already
 * open there. Answering runs finish, which moves to the next queued request or closes the box,
 * restores the previous modal view, removes the view, and then calls the answer. layout sizes
 * everything in window pixels and stores it in the frame's child units, and draw lays out again
 * when the frame's zoom or size changes. The mouse handlers report every event handled.
 */
#include "cmessagebox.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

#include "ccontrols.h"
#include "cframe.h"

namespace q7gui
{
	namespace
	{
		// Colours of the box, its title bar, edges, unfocused and focused buttons, and the
		// translucent shade over the panel.
		const CColor BoxColor(0x39, 0x3c, 0x3f, 255);
		const CColor TitleColor(0x26, 0x28, 0x2a, 255);
		const CColor EdgeColor(0x96, 0x96, 0x96, 255);
		const CColor ButtonColor(0x55, 0x58, 0x5b, 255);
		const CColor FocusColor(0xc8, 0xc8, 0xc8, 255);
		const CColor ShadeColor(0, 0, 0, 150);

		// Measures text in pixels with a scratch surface (the box is laid out before it is drawn).
		class Measure
		{
		public:
			// m_surface is declared before m_context, so the 1 by 1 scratch surface exists when
			// the context is built on it; the font is set in the body, once m_font is constructed.
			Measure(CCoord pixels, int32_t style)
				: m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1))
				, m_context(m_surface)
				, m_font("Arial", pixels, style)
			{
				m_context.setFont(&m_font);
			}
			~Measure() { cairo_surface_destroy(m_surface); }
			CCoord width(const UTF8String& text) { return m_context.getStringWidth(text); }

		private:
			cairo_surface_t* m_surface;
			CDrawContext m_context;
			CFontDesc m_font;
		};

		// `text` broken into lines no wider than `width`: at its own line breaks, then between
		// words; a word wider than a line has one of its own.
		std::vector<UTF8String> breakLines(const UTF8String& text, CCoord width, Measure& measure)
		{
			// Text is cut at each newline; looping until start passes the end keeps a trailing
			// empty line, so "a\n" gives "a" and "", and empty text gives one empty line.
			std::vector<UTF8String> lines;
			size_t start = 0;
			while (start <= text.size())
			{
				size_t end = text.find('\n', start);
				if (end == UTF8String::npos)
					end = text.size();
				const UTF8String paragraph = text.substr(start, end - start);
				UTF8String line;
				size_t w = 0;
				while (w < paragraph.size())
				{
					const size_t space = paragraph.find(' ', w);
					const size_t wordEnd = space == UTF8String::npos ? paragraph.size() : space;
					const UTF8String word = paragraph.substr(w, wordEnd - w);
					const UTF8String longer = line.empty() ? word : line + " " + word;
					// A line is pushed only when it already holds a word and the longer line would
					// exceed width, so the first word of a line always stays, however wide.
					if (!line.empty() && measure.width(longer) > width)
					{
						lines.push_back(line);
						line = word;
					}
					else
						line = longer;
					// Skips the space; after the last word w passes the end and the loop stops.
					w = wordEnd + 1;
				}
				lines.push_back(line);
				start = end + 1;
			}
			return lines;
		}
	}

	// Transparent so the shaded panel shows through; its size comes from layout.
	CMessageBox::CMessageBox(CFrame* frame, Request request)
		: CView(CRect())
		, m_shown(std::move(request))
	{
		m_transparent = true;
	}

	// With no frame the answer is false at once; otherwise the request queues behind an open box
	// or opens a new one.
	void CMessageBox::show(CFrame* frame, const UTF8String& title, const UTF8String& text, Kind kind, Answer answer)
	{
		Request request{title, text, kind, std::move(answer)};
		if (!frame)
		{
			// Nothing to show it in: the question is declined, as a closed panel declines it.
			if (request.answer)
				request.answer(false);
			return;
		}
		if (CMessageBox* open = openOn(frame))
		{
			open->m_waiting.push_back(std::move(request));
			return;
		}
		auto* box = new CMessageBox(frame, std::move(request));
		box->open(frame);
	}

	// A closed box can stay a child until its deferred removal runs, so it is skipped.
	CMessageBox* CMessageBox::openOn(const CFrame* frame)
	{
		if (!frame)
			return nullptr;
		for (CView* v : frame->getChildren())
			if (auto* box = dynamic_cast<CMessageBox*>(v))
				if (!box->m_closed)
					return box;
		return nullptr;
	}

	// Takes the queue first so finish closes the box instead of showing the next request, removes
	// the view at once, then declines each queued request; the loop catches boxes those answers
	// open.
	void CMessageBox::closeAll(CFrame* frame)
	{
		// The answers may ask for more boxes: those are declined as well.
		while (CMessageBox* box = openOn(frame))
		{
			std::deque<Request> waiting = std::move(box->m_waiting);
			box->m_waiting.clear();
			box->finish(false, true);
			for (Request& r : waiting)
				if (r.answer)
					r.answer(false);
		}
	}

	// Saves the modal view it replaces so finish can restore it, becomes the modal view with
	// keyboard focus, and lays out for the frame's current size.
	void CMessageBox::open(CFrame* frame)
	{
		// A text being edited ends; the keys go to the box while it is open.
		if (dynamic_cast<CTextEdit*>(frame->getFocusView()))
			frame->setFocusView(nullptr);
		m_previousModal = frame->getModalView();
		frame->addView(this);
		frame->setModalView(this);
		if (frame->getPlatformFrame())
			frame->getPlatformFrame()->setKeyboardFocus(true);
		layout();
		invalid();
	}

	void CMessageBox::answer(bool yes)
	{
		finish(yes, false);
	}

	// A closed box ignores further calls. The answer is moved out first because m_shown is
	// overwritten when a queued request follows, and runs last, so a show from inside it finds
	// this box closed and opens a new one, or queues behind the next request.
	void CMessageBox::finish(bool yes, bool removeNow)
	{
		if (m_closed)
			return;
		Answer answer = std::move(m_shown.answer);
		CFrame* frame = getFrame();
		if (!m_waiting.empty())
		{
			// The next request reuses the box with Yes focused and nothing pressed or hovered.
			m_shown = std::move(m_waiting.front());
			m_waiting.pop_front();
			m_focusYes = true;
			m_pressed = m_hover = -1;
			layout();
			invalid();
		}
		else
		{
			m_closed = true;
			if (frame)
			{
				invalid();
				// The earlier modal view comes back only if it is still a child of the frame.
				const bool restore = m_previousModal && frame->isChild(m_previousModal);
				frame->setModalView(restore ? m_previousModal : nullptr);
				// Keyboard focus stays only when a text edit holds the focus.
				if (frame->getPlatformFrame())
					frame->getPlatformFrame()->setKeyboardFocus(dynamic_cast<CTextEdit*>(frame->getFocusView()) != nullptr);
				if (removeNow)
					frame->removeView(this);
				else
				{
					// Removed once the event that answered it is handled.
					remember();
					// remember() before the deferred call is paired with forget() after the
					// removal inside it.
					frame->doAfterEventProcessing(
						[frame, this]()
						{
							frame->removeView(this);
							forget();
						});
				}
			}
		}
		if (answer)
			answer(yes);
	}

	// ---------------------------------------------------------------- layout and drawing

	void CMessageBox::layout()
	{
		CFrame* frame = getFrame();
		if (!frame)
			return;
		const CGraphicsTransform& t = frame->getTransform();
		// The zoom is read from m11 alone, 1 when not positive; m_area spans the whole frame in
		// child units, so an 800 pixel frame at zoom 2 gives 400.
		m_scale = t.m11 > 0 ? t.m11 : 1.0;
		const CCoord widthPx = frame->getWidth(), heightPx = frame->getHeight();
		m_area = CRect(0, 0, widthPx / m_scale, heightPx / m_scale);
		m_size = m_mouseableArea = m_area;

		// Sizes in window pixels: the text keeps a readable size at every zoom.
		CCoord fontPx = 12.0 + 8.0 * std::min(1.0, std::max(0.0, (m_scale - 0.25) / 0.75));
		// fontPx grows from 12 at zoom 0.25 to 20 at zoom 1 and stays in that range; zoom 0.625
		// gives 16.
		const bool question = m_shown.kind == Kind::YesNo;
		// Up to four tries: while the box is taller than the window less 4 and the font is above
		// 8, the font shrinks in proportion and layout runs again. The fourth try always keeps its
		// result, so the fields are always set.
		for (int attempt = 0; attempt < 4; ++attempt)
		{
			Measure normal(fontPx, kNormalFace);
			Measure bold(fontPx, kBoldFace);
			const CCoord padding = std::round(fontPx);
			// Text width lies between 8 and 34 font sizes, within the window less four paddings;
			// the 8 floor wins on very narrow windows.
			const CCoord maxText = std::max(8 * fontPx, std::min(widthPx - 4 * padding, 34 * fontPx));
			m_lines = breakLines(m_shown.text, maxText, normal);
			CCoord textWidth = bold.width(m_shown.title);
			for (const UTF8String& line : m_lines)
				textWidth = std::max(textWidth, normal.width(line));
			// At least six font sizes wide, or the bold "Yes" plus two font sizes.
			const CCoord buttonWidth = std::round(std::max(6 * fontPx, bold.width("Yes") + 2 * fontPx));
			const CCoord buttonHeight = std::round(2 * fontPx);
			const CCoord buttonsWidth = question ? 2 * buttonWidth + padding : buttonWidth;
			const CCoord lineHeight = std::round(1.4 * fontPx);
			const CCoord titleHeight = std::round(1.9 * fontPx);
			// The box stops just short of the window width; top is clamped at 0 when the box is
			// still too tall.
			const CCoord boxWidth = std::ceil(std::min(widthPx - 2, std::max(textWidth, buttonsWidth) + 2 * padding));
			const CCoord boxHeight = titleHeight + padding + m_lines.size() * lineHeight + padding + buttonHeight + padding;
			if (boxHeight > heightPx - 4 && fontPx > 8.0 && attempt < 3)
			{
				// A 500 pixel box in a 400 pixel window at font 20 retries at floor(20 × 396 /
				// 500) = 15.
				fontPx = std::max(8.0, std::floor(fontPx * (heightPx - 4) / boxHeight));
				continue;
			}
			const CCoord left = std::round((widthPx - boxWidth) / 2), top = std::max(0.0, std::round((heightPx - boxHeight) / 2));
			const CRect box(left, top, left + boxWidth, top + boxHeight);
			const CCoord buttonTop = box.bottom - padding - buttonHeight;
			// In a question index 0 is Yes and 1 is No; an OK box has one button, which counts as
			// yes.
			m_buttons.clear();
			CCoord right = box.right - padding;
			// Yes rightmost, then No, as the desktop's own questions place them.
			if (question)
			{
				m_buttons.push_back({CRect(right - buttonWidth, buttonTop, right, buttonTop + buttonHeight), "Yes", true});
				right -= buttonWidth + padding;
				m_buttons.push_back({CRect(right - buttonWidth, buttonTop, right, buttonTop + buttonHeight), "No", false});
			}
			else
				m_buttons.push_back({CRect(right - buttonWidth, buttonTop, right, buttonTop + buttonHeight), "OK", true});

			// Into the frame's child units.
			auto units = [this](CRect r) { return CRect(r.left / m_scale, r.top / m_scale, r.right / m_scale, r.bottom / m_scale); };
			m_box = units(box);
			m_titleBar = units(CRect(box.left, box.top, box.right, box.top + titleHeight));
			for (Button& b : m_buttons)
				b.rect = units(b.rect);
			// Font, line height and padding are stored in units too, so drawing under the frame's
			// transform turns them back into pixels.
			m_fontSize = fontPx / m_scale;
			m_lineHeight = lineHeight / m_scale;
			m_padding = padding / m_scale;
			break;
		}
	}

	// Lays out again when the zoom or frame size no longer match the last layout, then draws the
	// shade, the box with a one pixel edge, the title bar, the text lines and the buttons.
	void CMessageBox::draw(CDrawContext* context)
	{
		CFrame* frame = getFrame();
		if (frame &&
			(frame->getTransform().m11 != m_scale || frame->getWidth() / m_scale != m_area.getWidth() ||
				frame->getHeight() / m_scale != m_area.getHeight()))
			layout();
		// One window pixel in child units.
		const CCoord pixel = 1.0 / m_scale;
		CFontDesc normal("Arial", m_fontSize, kNormalFace);
		CFontDesc bold("Arial", m_fontSize, kBoldFace);
		context->setDrawMode(kAntiAliasing);

		// The panel behind is shaded: it takes no input while the box is open.
		context->setFillColor(ShadeColor);
		context->drawRect(m_area, kDrawFilled);

		context->setFillColor(BoxColor);
		context->setFrameColor(EdgeColor);
		context->setLineWidth(pixel);
		context->drawRect(m_box, kDrawFilledAndStroked);
		CRect title = m_titleBar;
		// Inset by a pixel so the box edge shows around the title bar; the title text then starts
		// one padding in.
		title.inset(pixel, pixel);
		context->setFillColor(TitleColor);
		context->drawRect(title, kDrawFilled);
		title.inset(m_padding - pixel, 0);
		context->setFont(&bold);
		context->setFontColor(kWhiteCColor);
		context->drawString(m_shown.title, title, kLeftText);

		context->setFont(&normal);
		// Each line gets a band one line height tall below the title, and drawString places its
		// baseline within it.
		CRect line(m_box.left + m_padding, m_titleBar.bottom + m_padding, m_box.right - m_padding, 0);
		for (const UTF8String& text : m_lines)
		{
			line.bottom = line.top + m_lineHeight;
			context->drawString(text, line, kLeftText);
			line.top = line.bottom;
		}

		context->setFont(&bold);
		for (size_t i = 0; i < m_buttons.size(); ++i)
		{
			const Button& b = m_buttons[i];
			// The focused button is light with black text; a button is lit when pressed, or
			// hovered while nothing is pressed, and lit buttons get a white two pixel edge.
			const bool focused = b.yes == m_focusYes;
			const bool lit = int(i) == m_pressed || (m_pressed < 0 && int(i) == m_hover);
			context->setFillColor(focused ? FocusColor : ButtonColor);
			context->setFrameColor(lit ? kWhiteCColor : EdgeColor);
			context->setLineWidth((lit ? 2 : 1) * pixel);
			context->drawRect(b.rect, kDrawFilledAndStroked);
			context->setFontColor(focused ? kBlackCColor : kWhiteCColor);
			context->drawString(b.label, b.rect, kCenterText);
		}
		setDirty(false);
	}

	// Back to window pixels, the units getBoxRect and getButtonRect report.
	CRect CMessageBox::toWindow(const CRect& r) const
	{
		return CRect(r.left * m_scale, r.top * m_scale, r.right * m_scale, r.bottom * m_scale);
	}

	CRect CMessageBox::getBoxRect() const
	{
		return toWindow(m_box);
	}

	CRect CMessageBox::getButtonRect(bool yes) const
	{
		for (const Button& b : m_buttons)
			if (b.yes == yes)
				return toWindow(b.rect);
		// Empty when no button has that answer, such as No on an OK box.
		return CRect();
	}

	// ---------------------------------------------------------------- input

	int CMessageBox::buttonAt(const CPoint& where) const
	{
		// Index into m_buttons of the button under where, or -1.
		for (size_t i = 0; i < m_buttons.size(); ++i)
			if (m_buttons[i].rect.pointInside(where))
				return int(i);
		return -1;
	}

	CMouseEventResult CMessageBox::onMouseDown(CPoint& where, const CButtonState& buttons)
	{
		// Clicks beside the box are swallowed: the panel behind waits for the answer.
		m_pressed = buttons.isLeftButton() ? buttonAt(where) : -1;
		// Only the left button presses a button, and pressing one also moves the focus to it.
		if (m_pressed >= 0)
			m_focusYes = m_buttons[size_t(m_pressed)].yes;
		invalid();
		return kMouseEventHandled;
	}

	CMouseEventResult CMessageBox::onMouseMoved(CPoint& where, const CButtonState& buttons)
	{
		// Repaints only when the hovered button changes.
		const int hover = buttonAt(where);
		if (hover != m_hover)
		{
			m_hover = hover;
			invalid();
		}
		return kMouseEventHandled;
	}

	CMouseEventResult CMessageBox::onMouseUp(CPoint& where, const CButtonState& buttons)
	{
		// Answers only when released over the button that was pressed; releasing elsewhere just
		// clears the press.
		const int pressed = m_pressed;
		m_pressed = -1;
		invalid();
		if (pressed >= 0 && buttonAt(where) == pressed)
			answer(m_buttons[size_t(pressed)].yes);
		return kMouseEventHandled;
	}

	int32_t CMessageBox::onKeyDown(KeyCode& key)
	{
		// Keys with Control, Alt or Command are left unhandled (-1).
		if (key.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE | MODIFIER_COMMAND))
			return -1;
		switch (key.virt)
		{
		// Return and Enter always answer yes, Escape no, Space the focused button (yes on an OK
		// box); Tab and the arrows swap the focus on a question and are consumed on any box.
		case VKEY_RETURN:
		case VKEY_ENTER: answer(true); return 1;
		case VKEY_ESCAPE: answer(false); return 1;
		case VKEY_SPACE: answer(m_focusYes || m_shown.kind == Kind::Ok); return 1;
		case VKEY_TAB:
		case VKEY_LEFT:
		case VKEY_RIGHT:
			if (m_shown.kind == Kind::YesNo)
			{
				m_focusYes = !m_focusYes;
				invalid();
			}
			return 1;
		default: break;
		}
		// A space reported only as a character answers like VKEY_SPACE.
		if (key.virt == 0 && key.character == ' ')
		{
			answer(m_focusYes || m_shown.kind == Kind::Ok);
			return 1;
		}
		return -1;
	}

	// Reports as handled the releases of the keys onKeyDown acts on, whatever the modifiers.
	int32_t CMessageBox::onKeyUp(KeyCode& key)
	{
		switch (key.virt)
		{
		case VKEY_RETURN:
		case VKEY_ENTER:
		case VKEY_ESCAPE:
		case VKEY_SPACE:
		case VKEY_TAB:
		case VKEY_LEFT:
		case VKEY_RIGHT: return 1;
		default: return -1;
		}
	}
}
