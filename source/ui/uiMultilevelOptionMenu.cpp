/*
 * Shows the current value of a two-level menu as a title entry at index 0 while the menu is
 * closed. The entry is removed before the menu opens, so only the groups are listed, and it is
 * inserted again with the stored title after the menu closes.
 */
#include "uiMultilevelOptionMenu.h"

uiMultilevelOptionMenu::uiMultilevelOptionMenu(K1Editor& editor, q7gui::COptionMenu* menu)
	: m_editor(editor)
	, m_menu(menu)
{
	if (m_menu)
		m_menu->registerOptionMenuListener(this);
}

uiMultilevelOptionMenu::~uiMultilevelOptionMenu()
{
	if (m_menu)
		m_menu->unregisterOptionMenuListener(this);
}

void uiMultilevelOptionMenu::setTitle(const std::string& text)
{
	m_title = text;
	if (!m_menu)
		return;
	if (m_hasTitleEntry)
	{
		if (q7gui::CMenuItem* entry = m_menu->getEntry(0))
			entry->setTitle(text);
	}
	else
	{
		m_menu->addEntry(new q7gui::CMenuItem(text, "", 0, nullptr, q7gui::CMenuItem::kNoFlags), 0);
		m_hasTitleEntry = true;
	}
	m_menu->setCurrent(0);
	m_menu->invalid();
}

void uiMultilevelOptionMenu::onOptionMenuPrePopup(q7gui::COptionMenu* menu)
{
	if (m_hasTitleEntry && m_menu)
	{
		m_menu->removeEntry(0);
		m_hasTitleEntry = false;
	}
}

void uiMultilevelOptionMenu::onOptionMenuPostPopup(q7gui::COptionMenu* menu)
{
	setTitle(m_title);
}
