#include "uiDisplay.h"

#include "k1Editor.h"

uiDisplay::uiDisplay(K1Editor& editor) : m_editor(editor) {}

uiDisplay::~uiDisplay() { destroyTimer(); }

void uiDisplay::setText(Line& cells, const std::string& text) {}

void uiDisplay::setText(const std::string& line1, const std::string& line2) {}

void uiDisplay::setTextShowCurrentSingle() {}

void uiDisplay::switchPower(bool on) const {}

void uiDisplay::doStartupAnimation() {}

void uiDisplay::destroyTimer()
{
	if (m_timer)
	{
		m_timer->stop();
		m_timer->forget();
		m_timer = nullptr;
	}
}

q7gui::CMouseEventResult uiDisplay::viewOnMouseDown(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState)
{
	return q7gui::kMouseEventNotHandled;
}
