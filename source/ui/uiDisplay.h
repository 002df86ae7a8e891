#pragma once

// The two-line, 16-character LCD: 32 cell views whose background is the glyph of the character
// shown, a backlight view switched with them, and the power-on and firmware sequences.

#include <functional>
#include <map>
#include <string>

#include "base/staticArray.h"
#include "toolkit/cview.h"
#include "toolkit/cvstguitimer.h"

class K1Editor;

class uiDisplay : public q7gui::ViewMouseListenerAdapter
{
public:
	static constexpr unsigned CellsPerLine = 16;
	using Line = StaticArray<q7gui::CView*, CellsPerLine>;

	explicit uiDisplay(K1Editor& editor);
	~uiDisplay() override;
	uiDisplay(const uiDisplay&) = delete;
	uiDisplay& operator=(const uiDisplay&) = delete;

	void setText(Line& cells, const std::string& text);
	void setText(const std::string& line1, const std::string& line2);
	void setTextShowCurrentSingle();
	void switchPower(bool on) const;
	void doStartupAnimation();
	void destroyTimer();

	// What the cells show, read back through the glyphs ("" while a cell has no glyph).
	std::string getShownText(unsigned line) const;
	bool isPowerOn() const;
	const q7gui::CVSTGUITimer* getTimer() const { return m_timer; }
	size_t getGlyphCount() const { return m_glyphs.size(); }

	q7gui::CMouseEventResult viewOnMouseDown(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;

private:
	// Drops the pending step and runs `step` once after `ms`.
	void startTimer(uint32_t ms, std::function<void()> step);

	K1Editor& m_editor;
	q7gui::CViewContainer* m_lines = nullptr;
	q7gui::CView* m_light = nullptr;
	q7gui::CVSTGUITimer* m_timer = nullptr;
	Line m_line1{};
	Line m_line2{};
	std::map<char, q7gui::CBitmap*> m_glyphs;
};
