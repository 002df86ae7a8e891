#pragma once

// Keeps the text of a two-level menu (coarse pitch, waveform): while closed the menu shows the
// current value as its entry 0; while open that entry is gone, so only the groups are listed.

#include <string>

#include "toolkit/ccontrols.h"

class K1Editor;

class uiMultilevelOptionMenu : public q7gui::IOptionMenuListener
{
public:
	uiMultilevelOptionMenu(K1Editor& editor, q7gui::COptionMenu* menu);
	~uiMultilevelOptionMenu() override;
	uiMultilevelOptionMenu(const uiMultilevelOptionMenu&) = delete;
	uiMultilevelOptionMenu& operator=(const uiMultilevelOptionMenu&) = delete;

	void onOptionMenuPrePopup(q7gui::COptionMenu* menu) override;
	void onOptionMenuPostPopup(q7gui::COptionMenu* menu) override;

	void setTitle(const std::string& text);
	const std::string& getTitle() const { return m_title; }
	bool hasTitleEntry() const { return m_hasTitleEntry; }
	q7gui::COptionMenu* getMenu() const { return m_menu; }

private:
	K1Editor& m_editor;
	q7gui::COptionMenu* m_menu;
	std::string m_title;
	bool m_hasTitleEntry = false;
};
