#include "uiSourceMix.h"

#include "k1Editor.h"

uiSourceMix::uiSourceMix(K1Editor& editor) : m_editor(editor) {}

uiSourceMix::~uiSourceMix() = default;

void uiSourceMix::resetToCenter(bool send) {}
void uiSourceMix::limitBounds() const {}
void uiSourceMix::updateMixValuesFromView() {}
void uiSourceMix::onSourceMixParametersChanged() {}

q7gui::CMouseEventResult uiSourceMix::viewOnMouseDown(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState)
{
	return q7gui::kMouseEventNotHandled;
}

q7gui::CMouseEventResult uiSourceMix::viewOnMouseMoved(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState)
{
	return q7gui::kMouseEventNotHandled;
}
