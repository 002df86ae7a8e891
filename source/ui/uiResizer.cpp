/*
 * Turns drags on the resize grip into editor zoom changes. A press records the pointer in global
 * coordinates together with the zoom at that moment, and each move scales that zoom by how much
 * farther from the global origin the pointer now is.
 */
#include "uiResizer.h"

#include <cmath>

#include "k1Editor.h"

using namespace q7gui;

namespace
{
	double distanceFromOrigin(const CPoint& p)
	{
		return std::sqrt(p.x * p.x + p.y * p.y);
	}
}

uiResizer::uiResizer(K1Editor& editor)
	: m_editor(editor)
{
	m_grip = m_editor.initView<CView>("resizeHandle");
	if (m_grip)
		m_grip->registerViewMouseListener(this);
}

uiResizer::~uiResizer()
{
	if (m_grip)
		m_grip->unregisterViewMouseListener(this);
}

CMouseEventResult uiResizer::viewOnMouseDown(CView* view, CPoint where, CButtonState buttons)
{
	if (!buttons.isLeftButton())
		return kMouseEventNotHandled;
	m_dragging = true;
	m_pressPoint = where;
	view->translateToGlobal(m_pressPoint);
	m_zoomAtPress = m_editor.getZoom();
	return kMouseEventHandled;
}

CMouseEventResult uiResizer::viewOnMouseMoved(CView* view, CPoint where, CButtonState buttons)
{
	if (!m_dragging || !buttons.isLeftButton())
		return kMouseEventNotHandled;
	CPoint p = where;
	view->translateToGlobal(p);
	const double pressDistance = distanceFromOrigin(m_pressPoint);
	if (pressDistance > 0.0)
		m_editor.changeZoom(distanceFromOrigin(p) * m_zoomAtPress / pressDistance);
	return kMouseEventHandled;
}

CMouseEventResult uiResizer::viewOnMouseUp(CView*, CPoint, CButtonState)
{
	m_dragging = false;
	return kMouseEventNotHandled;
}

CMouseEventResult uiResizer::viewOnMouseCancel(CView*)
{
	m_dragging = false;
	return kMouseEventNotHandled;
}
