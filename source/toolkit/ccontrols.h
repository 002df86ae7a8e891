/*
 * Declares the control layer of the toolkit: CControl adds a float value with a range, a default
 * and a wheel step to a view, and reports to one main listener plus a list of sub-listeners. The
 * concrete controls build on it: CKickButton and the knobs (CKnobBase, CAnimKnob) edit the value
 * by pointer, wheel or key, and CParamDisplay draws it as text. CTextLabel and CTextEdit show and
 * edit free text on top of CParamDisplay, and COptionMenu uses the value as the index of its
 * current CMenuItem. The option menu opens its list inside the frame and reports pre- and
 * post-popup events to its own listener list.
 */
#pragma once

// Controls: the value-carrying views and their listeners.

#include <functional>

#include "cview.h"
#include "cvstguitimer.h"

namespace q7gui
{
	// Forward declared because IControlListener's methods take a CControl pointer before the class
	// is defined.
	class CControl;
	// Forward declared so CMenuItem can hold a submenu pointer before COptionMenu is declared.
	class COptionMenu;

	// Only valueChanged must be implemented; every other notification has an empty default body,
	// and controlModifierClicked returns 0, so a listener overrides just the ones it needs.
	class IControlListener
	{
	public:
		virtual ~IControlListener() = default;
		virtual void valueChanged(CControl* control) = 0;
		// A non-zero answer takes the click (no editing follows).
		virtual int32_t controlModifierClicked(CControl* control, CButtonState button) { return 0; }
		virtual void controlBeginEdit(CControl* control) {}
		virtual void controlEndEdit(CControl* control) {}
		virtual void controlTagWillChange(CControl* control) {}
		virtual void controlTagDidChange(CControl* control) {}
	};

	// A view with a value that stays within getMin()..getMax(), a default value for resets and a
	// step for wheel turns, reported to a single main listener and any number of registered
	// sub-listeners.
	class CControl : public CView
	{
	public:
		CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr);
		CControl(const CControl& other);

		// Clamped to [min, max]; listeners are not told.
		virtual void setValue(float value);
		float getValue() const { return m_value; }
		virtual void setValueNormalized(float value);
		float getValueNormalized() const;
		virtual void setMin(float v) { m_min = v; }
		virtual float getMin() const { return m_min; }
		virtual void setMax(float v) { m_max = v; }
		virtual float getMax() const { return m_max; }
		// Goes through the virtual getters, so subclasses that override them change the range too:
		// an option menu with 4 entries has range 3 − 0 = 3.
		float getRange() const { return getMax() - getMin(); }
		void setDefaultValue(float v) { m_default = v; }
		float getDefaultValue() const { return m_default; }
		void setWheelInc(float v) { m_wheelInc = v; }
		float getWheelInc() const { return m_wheelInc; }
		void bounceValue();

		// Tells the listener, then the sub-listeners.
		virtual void valueChanged();
		virtual void beginEdit();
		virtual void endEdit();
		// m_editing is an integer tested for being above zero, so it works as a nesting count
		// rather than a plain flag.
		bool isEditing() const { return m_editing > 0; }

		// Replaces only the main listener; the sub-listeners registered through
		// registerControlListener are kept in a separate list.
		void setListener(IControlListener* l) { m_listener = l; }
		IControlListener* getListener() const { return m_listener; }
		void registerControlListener(IControlListener* l);
		void unregisterControlListener(IControlListener* l);
		void setTag(int32_t tag);
		int32_t getTag() const { return m_tag; }

		// Dirty while the value differs from the one last drawn.
		bool isDirty() const override;
		void setDirty(bool state = true) override;

		// A left click with exactly Control sets the default value; true when it did.
		bool checkDefaultValue(CButtonState buttons);
		static int32_t mapVstKeyModifier(int32_t vstModifier);

	protected:
		// The main listener; the constructor's default leaves it null.
		IControlListener* m_listener;
		std::vector<IControlListener*> m_subListeners;
		int32_t m_tag;
		// The two start unequal (0 and 1), so a new control's value already differs from the "last
		// drawn" value that isDirty compares against.
		float m_value = 0.0f;
		float m_oldValue = 1.0f;
		float m_min = 0.0f;
		float m_max = 1.0f;
		// The middle of the default 0..1 range.
		float m_default = 0.5f;
		float m_wheelInc = 0.1f;
		int32_t m_editing = 0;
	};

	// A button that reports 1 when released over it, then 0.
	class CKickButton : public CControl
	{
	public:
		CKickButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr,
			const CPoint& offset = CPoint());
		CKickButton(const CRect& size, IControlListener* listener, int32_t tag, CCoord heightOfOneImage, CBitmap* background,
			const CPoint& offset = CPoint());
		CBaseObject* newCopy() const override { return new CKickButton(*this); }

		void setHeightOfOneImage(CCoord h) { m_heightOfOneImage = h; }
		// The view's height unless set.
		CCoord getHeightOfOneImage() const { return m_heightOfOneImage > 0 ? m_heightOfOneImage : m_size.getHeight(); }
		void setBackOffset(const CPoint& p) { m_offset = p; }

		void draw(CDrawContext* context) override;
		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseCancel() override;
		int32_t onKeyDown(KeyCode& key) override;
		int32_t onKeyUp(KeyCode& key) override;

	private:
		CPoint m_offset;
		CCoord m_heightOfOneImage = 0;
		// Private state carried from onKeyDown to onKeyUp.
		bool m_keyPressed = false;
	};

	enum CKnobMode
	{
		kCircularMode = 0,
		kRelativCircularMode,
		kLinearMode
	};

	class CKnobBase : public CControl
	{
	public:
		CKnobBase(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background);

		void setStartAngle(float deg) { m_startAngle = deg; }
		float getStartAngle() const { return m_startAngle; }
		void setRangeAngle(float deg) { m_rangeAngle = deg; }
		float getRangeAngle() const { return m_rangeAngle; }
		// Divides the linear drag speed while Shift is held.
		void setZoomFactor(float f) { m_zoomFactor = f; }
		float getZoomFactor() const { return m_zoomFactor; }
		void setInsetValue(CCoord v) { m_insetValue = v; }
		CCoord getInsetValue() const { return m_insetValue; }

		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseCancel() override;
		bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons) override;
		int32_t onKeyDown(KeyCode& key) override;

		// The normalised value a pointer position gives in circular mode.
		float valueFromPoint(const CPoint& where) const;

	protected:
		// Together with the 270-degree range the sweep runs from 135 to 405 degrees, which is 45
		// degrees after a full turn, leaving a 90-degree gap.
		float m_startAngle = 135.0f;
		float m_rangeAngle = 270.0f;
		// With the default 1.5, a Shift-drag moves the value at 1 / 1.5, about two thirds of the
		// normal linear speed.
		float m_zoomFactor = 1.5f;
		// The default inset is 3.
		CCoord m_insetValue = 3;

	private:
		// Ends the edit gesture of wheel turns 500 ms after the last notch.
		SharedPointer<CVSTGUITimer> m_wheelTimer;
		bool m_dragging = false;
		bool m_linear = false;
		bool m_fine = false;
		CPoint m_firstPoint;
		float m_startValue = 0.0f;
		float m_entryValue = 0.0f;
		float m_coef = 0.0f;
		float m_lastNormalized = 0.0f;
	};

	// A knob drawn from a filmstrip: frame = truncate(normalised × (frames − 1)).
	class CAnimKnob : public CKnobBase
	{
	public:
		CAnimKnob(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr,
			const CPoint& offset = CPoint());
		CBaseObject* newCopy() const override { return new CAnimKnob(*this); }

		void setHeightOfOneImage(CCoord h) { m_heightOfOneImage = h; }
		CCoord getHeightOfOneImage() const { return m_heightOfOneImage > 0 ? m_heightOfOneImage : m_size.getHeight(); }
		void setNumSubPixmaps(int32_t n) { m_subPixmaps = n; }
		// Not a plain getter like the others: the count is computed out of line, even though
		// m_subPixmaps itself starts at 0.
		int32_t getNumSubPixmaps() const;
		void setInverseBitmap(bool b) { m_inverse = b; }
		bool getInverseBitmap() const { return m_inverse; }
		void setBackground(CBitmap* bitmap) override;

		// The filmstrip frame the current value shows.
		int32_t getFrameIndex() const;
		void draw(CDrawContext* context) override;

	private:
		CPoint m_offset;
		CCoord m_heightOfOneImage = 0;
		// With 31 frames, a normalised value of 0.5 picks frame truncate(0.5 × 30) = 15, and 1.0
		// picks the last frame, 30.
		int32_t m_subPixmaps = 0;
		bool m_inverse = false;
	};

	// Text of a value: background, frame and aligned text.
	class CParamDisplay : public CControl
	{
	public:
		// Single bits, so styles combine with |. They fill bits 0 to 7, and COptionMenu's own
		// styles start at bit 8, so both sets fit in the same m_style without clashing.
		enum Style
		{
			k3DIn = 1 << 0,
			k3DOut = 1 << 1,
			kShadowText = 1 << 2,
			kNoTextStyle = 1 << 3,
			kNoDrawStyle = 1 << 4,
			kNoFrame = 1 << 5,
			kRoundRectStyle = 1 << 6,
			kDoubleClickStyle = 1 << 7
		};

		CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
		CParamDisplay(const CParamDisplay& other);
		~CParamDisplay() override;
		CBaseObject* newCopy() const override { return new CParamDisplay(*this); }

		void setFont(CFontRef font);
		CFontRef getFont() const { return m_font; }
		void setFontColor(const CColor& c);
		CColor getFontColor() const { return m_fontColor; }
		void setBackColor(const CColor& c);
		CColor getBackColor() const { return m_backColor; }
		void setFrameColor(const CColor& c);
		CColor getFrameColor() const { return m_frameColor; }
		void setShadowColor(const CColor& c);
		CColor getShadowColor() const { return m_shadowColor; }
		void setHoriAlign(CHoriTxtAlign a);
		CHoriTxtAlign getHoriAlign() const { return m_horiAlign; }
		void setTextInset(const CPoint& p);
		CPoint getTextInset() const { return m_textInset; }
		void setShadowTextOffset(const CPoint& p) { m_shadowOffset = p; }
		void setStyle(int32_t style);
		int32_t getStyle() const { return m_style; }
		void setFrameWidth(CCoord w) { m_frameWidth = w; }
		void setRoundRectRadius(CCoord r) { m_roundRadius = r; }
		void setTextRotation(double deg) { m_rotation = deg; }
		void setPrecision(uint8_t p) { m_precision = p; }
		void setAntialias(bool b) { m_antialias = b; }
		void setBackOffset(const CPoint& p) { m_backOffset = p; }
		using ValueToStringFunction = std::function<bool(float value, std::string& text, CParamDisplay*)>;
		void setValueToStringFunction(ValueToStringFunction f) { m_valueToString = std::move(f); }

		void draw(CDrawContext* context) override;

	protected:
		void drawBack(CDrawContext* context, CBitmap* background = nullptr);
		void drawPlatformText(CDrawContext* context, const UTF8String& text, const CRect& rect, float alpha = 1.0f);
		// Virtual so subclasses supply their own text; COptionMenu overrides it.
		virtual UTF8String getDisplayText() const;

		CFontRef m_font;
		CColor m_fontColor = kWhiteCColor;
		CColor m_backColor = kBlackCColor;
		CColor m_frameColor = kBlackCColor;
		CColor m_shadowColor = kRedCColor;
		CHoriTxtAlign m_horiAlign = kCenterText;
		CPoint m_textInset;
		CPoint m_shadowOffset = CPoint(1, 1);
		CPoint m_backOffset;
		// Has no initializer here; it is given by the constructor's style argument.
		int32_t m_style;
		CCoord m_frameWidth = 1;
		CCoord m_roundRadius = 6;
		double m_rotation = 0;
		// Digits after the decimal point, 2 by default.
		uint8_t m_precision = 2;
		bool m_antialias = true;
		ValueToStringFunction m_valueToString;
	};

	class CTextLabel : public CParamDisplay
	{
	public:
		enum TextTruncateMode
		{
			kTruncateNone = 0,
			kTruncateHead,
			kTruncateTail
		};

		CTextLabel(const CRect& size, const UTF8String& text = "", CBitmap* background = nullptr, int32_t style = 0);
		CBaseObject* newCopy() const override { return new CTextLabel(*this); }

		// Equal text changes nothing.
		virtual void setText(const UTF8String& text);
		const UTF8String& getText() const { return m_text; }
		void setTextTruncateMode(TextTruncateMode mode);
		TextTruncateMode getTextTruncateMode() const { return m_truncateMode; }
		// The text as drawn after truncation.
		const UTF8String& getTruncatedText() const { return m_truncated; }
		void setViewSize(const CRect& rect, bool invalid = true) override;

		void draw(CDrawContext* context) override;

	protected:
		void calculateTruncatedText();

		UTF8String m_text;
		UTF8String m_truncated;
		TextTruncateMode m_truncateMode = kTruncateNone;
	};

	// A label that can be edited in place: click to edit, Return commits, Escape restores.
	class CTextEdit : public CTextLabel
	{
	public:
		CTextEdit(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, const UTF8String& text = "",
			CBitmap* background = nullptr, int32_t style = 0);
		~CTextEdit() override;
		CBaseObject* newCopy() const override { return new CTextEdit(*this); }

		void setText(const UTF8String& text) override;
		void setImmediateTextChange(bool state) { m_immediate = state; }
		bool getImmediateTextChange() const { return m_immediate; }
		void setSecureStyle(bool state) { m_secure = state; }
		bool getSecureStyle() const { return m_secure; }
		void setPlaceholderString(const UTF8String& s) { m_placeholder = s; }
		const UTF8String& getPlaceholderString() const { return m_placeholder; }

		// Hides CControl::isEditing, which is not virtual. Called on a CTextEdit it reports the
		// text-editing flag, but called through a CControl pointer it still reports the
		// edit-gesture count.
		bool isEditing() const { return m_editingText; }
		// While editing: the text, the selection [start, end) in bytes and the caret.
		const UTF8String& getEditText() const { return m_edit; }
		// The anchor and the caret may lie in either order, so min and max put them in order:
		// anchor 5 and caret 2 give the selection [2, 5), and equal values give an empty
		// selection.
		size_t getSelectionStart() const { return std::min(m_anchor, m_caret); }
		size_t getSelectionEnd() const { return std::max(m_anchor, m_caret); }
		size_t getCaret() const { return m_caret; }

		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
		int32_t onKeyDown(KeyCode& key) override;
		int32_t onKeyUp(KeyCode& key) override;
		void takeFocus() override;
		void looseFocus() override;
		void draw(CDrawContext* context) override;

		// The process's clipboard text, shared by every field.
		static UTF8String& clipboard();

	private:
		void commit();
		void editChanged();
		void replaceSelection(const UTF8String& s);

		bool m_immediate = false;
		bool m_secure = false;
		bool m_editingText = false;
		bool m_cancelled = false;
		UTF8String m_placeholder;
		UTF8String m_edit;
		UTF8String m_before;
		size_t m_caret = 0;
		size_t m_anchor = 0;
		bool m_caretOn = true;
		SharedPointer<CVSTGUITimer> m_blink;
	};

	class CMenuItem : public CBaseObject
	{
	public:
		// Separate bits that combine freely; an item can be, for example, both checked and
		// disabled.
		enum Flags
		{
			kNoFlags = 0,
			kDisabled = 1 << 0,
			kTitle = 1 << 1,
			kChecked = 1 << 2,
			kSeparator = 1 << 3
		};

		CMenuItem(const UTF8String& title, const UTF8String& keycode = "", int32_t keyModifiers = 0, CBitmap* icon = nullptr,
			int32_t flags = kNoFlags);
		CMenuItem(const UTF8String& title, COptionMenu* submenu, CBitmap* icon = nullptr);
		CMenuItem(const UTF8String& title, int32_t tag);
		~CMenuItem() override;

		const UTF8String& getTitle() const { return m_title; }
		void setTitle(const UTF8String& t) { m_title = t; }
		int32_t getTag() const { return m_tag; }
		void setTag(int32_t t) { m_tag = t; }
		COptionMenu* getSubmenu() const { return m_submenu; }
		void setSubmenu(COptionMenu* menu);
		bool isEnabled() const { return !(m_flags & kDisabled); }
		bool isChecked() const { return (m_flags & kChecked) != 0; }
		bool isTitle() const { return (m_flags & kTitle) != 0; }
		bool isSeparator() const { return (m_flags & kSeparator) != 0; }
		// Each setter sets or clears only its own bit: flags kDisabled | kChecked (5) become
		// kChecked (4) after setEnabled(true).
		void setEnabled(bool state) { m_flags = state ? (m_flags & ~kDisabled) : (m_flags | kDisabled); }
		void setChecked(bool state) { m_flags = state ? (m_flags | kChecked) : (m_flags & ~kChecked); }
		void setIsTitle(bool state) { m_flags = state ? (m_flags | kTitle) : (m_flags & ~kTitle); }
		void setIsSeparator(bool state) { m_flags = state ? (m_flags | kSeparator) : (m_flags & ~kSeparator); }
		// Can be chosen: not a title, separator, disabled entry or submenu.
		bool isChoosable() const { return isEnabled() && !isTitle() && !isSeparator() && !m_submenu; }

	private:
		UTF8String m_title;
		int32_t m_flags = kNoFlags;
		int32_t m_tag = -1;
		COptionMenu* m_submenu = nullptr;
	};

	// Both methods are pure, so a menu listener must handle both the pre-popup and the post-popup
	// event.
	class IOptionMenuListener
	{
	public:
		virtual ~IOptionMenuListener() = default;
		virtual void onOptionMenuPrePopup(COptionMenu* menu) = 0;
		virtual void onOptionMenuPostPopup(COptionMenu* menu) = 0;
	};

	class MenuPopup;

	// A menu whose value is the index of its current entry; the list opens inside the frame.
	class COptionMenu : public CParamDisplay
	{
	public:
		// Starts at bit 8, above CParamDisplay's styles in bits 0 to 7, so menu and display styles
		// share one style word.
		enum Style
		{
			kPopupStyle = 1 << 8,
			kCheckStyle = 1 << 9,
			kMultipleCheckStyle = 1 << 10
		};

		COptionMenu(const CRect& size = CRect(), IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr,
			CBitmap* bgWhenClick = nullptr, int32_t style = 0);
		COptionMenu(const COptionMenu& other);
		~COptionMenu() override;
		CBaseObject* newCopy() const override { return new COptionMenu(*this); }

		// Entries: the menu takes over the caller's reference to `item`.
		CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
		CMenuItem* addEntry(COptionMenu* submenu, const UTF8String& title);
		CMenuItem* addEntry(const UTF8String& title, int32_t index = -1, int32_t itemFlags = CMenuItem::kNoFlags);
		CMenuItem* addSeparator(int32_t index = -1);
		bool removeEntry(int32_t index);
		bool removeAllEntry();
		CMenuItem* getEntry(int32_t index) const;
		int32_t getNbEntries() const { return int32_t(m_items.size()); }
		CMenuItem* getCurrent() const { return getEntry(getCurrentIndex()); }
		// The countSeparator flag chooses whether separator rows count toward the index.
		int32_t getCurrentIndex(bool countSeparator = true) const;
		bool setCurrent(int32_t index, bool countSeparator = true);
		COptionMenu* getSubMenu(int32_t index) const;
		const std::vector<CMenuItem*>& getItems() const { return m_items; }

		// The (sub)menu and row of the last choice; null and -1 when nothing was chosen.
		COptionMenu* getLastItemMenu(int32_t& idxInMenu) const;
		int32_t getLastResult() const { return m_lastResult; }

		void registerOptionMenuListener(IOptionMenuListener* l);
		void unregisterOptionMenuListener(IOptionMenuListener* l);

		// Index values; out-of-range indexes are ignored.
		void setValue(float value) override;
		// The range always follows the entry count and setMin/setMax are ignored: 5 entries give
		// 0..4, and an empty menu gives 0..0 rather than 0..−1.
		float getMin() const override { return 0.0f; }
		float getMax() const override { return float(std::max(0, getNbEntries() - 1)); }
		void setMin(float) override {}
		void setMax(float) override {}

		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
		int32_t onKeyDown(KeyCode& key) override;
		void draw(CDrawContext* context) override;

		// Opens the list (inside the frame); false without a frame.
		bool popup();
		// Open exactly while m_popup is non-null.
		bool isPopupOpen() const { return m_popup != nullptr; }
		// While open: the rectangle of `row` in the list at `level` (0 = this menu, 1 = its
		// open submenu, ...), in window pixels; empty when there is no such row.
		CRect getOpenRowRect(int32_t level, int32_t row) const;

		// Used by the list.
		void beforePopup();
		void afterPopup();
		void resetLastResult();
		void setLastResult(COptionMenu* menu, int32_t index);
		void popupClosed(COptionMenu* chosenMenu, int32_t chosenIndex);

	protected:
		UTF8String getDisplayText() const override;

	private:
		std::vector<CMenuItem*> m_items;
		std::vector<IOptionMenuListener*> m_menuListeners;
		// Kept apart from the normal background inherited from the display.
		CBitmap* m_bgWhenClick = nullptr;
		COptionMenu* m_lastMenu = nullptr;
		int32_t m_lastResult = -1;
		MenuPopup* m_popup = nullptr;
	};
}
