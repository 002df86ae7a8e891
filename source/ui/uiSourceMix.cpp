/*
 * Keeps a throttle view inside a round area and converts its position to the two source-mix
 * parameters and back. The constructor reads the throttle's described position as full scale,
 * centres the throttle, and derives the circle from that centred position. A drag moves the
 * throttle under the pointer, clamps it with limitBounds and sends both values. A right click
 * sends the centre. onSourceMixParametersChanged places the throttle from the plug-in without
 * sending.
 */
#include "uiSourceMix.h"

#include <cmath>

#include "k1Editor.h"
#include "k1lib/facade/plugin.h"

using namespace q7gui;

uiSourceMix::uiSourceMix(K1Editor& editor)
	: m_editor(editor)
{
	m_area = editor.initView<CViewContainer>("throttleArea");
	m_throttle = editor.initView<CView>("throttle");
	if (!m_area || !m_throttle)
		return;

	// The description places the throttle at the far corner: its origin there is full scale.
	const CRect& r = m_throttle->getViewSize();
	m_throttleWidth = r.getWidth();
	m_throttleHeight = r.getHeight();
	// A mix is the origin divided by these values. With an area 200 wide and a throttle 20 wide
	// placed at left 180, m_fullScaleX is 180, so a left of 90 gives 0.5.
	m_fullScaleX = r.left;
	m_fullScaleY = r.top;

	m_throttle->registerViewMouseListener(this);
	resetToCenter(false);

	const CRect& centred = m_throttle->getViewSize();
	m_centerX = centred.left + m_throttleWidth / 2.0;
	m_centerY = centred.top + m_throttleHeight / 2.0;
	// In the example above the centre x is 90 + 10 = 100 and the radius is 200 / 2 - 10 = 90. The
	// throttle's edge can reach the area's edge but no further.
	m_radius = m_area->getWidth() / 2.0 - m_throttleWidth / 2.0;
	m_radiusSquared = m_radius * m_radius;

	onSourceMixParametersChanged();
}

uiSourceMix::~uiSourceMix()
{
	if (m_throttle)
		m_throttle->unregisterViewMouseListener(this);
}

void uiSourceMix::moveThrottle(double x, double y) const
{
	m_throttle->setViewSize(CRect(x, y, x + m_throttleWidth, y + m_throttleHeight));
}

void uiSourceMix::resetToCenter(bool send)
{
	if (!m_throttle)
		return;
	moveThrottle(m_fullScaleX / 2.0, m_fullScaleY / 2.0);
	m_area->invalid();
	if (send)
		updateMixValuesFromView();
}

void uiSourceMix::limitBounds() const
{
	if (!m_throttle)
		return;
	const CRect& r = m_throttle->getViewSize();
	const double dx = r.left + m_throttleWidth / 2.0 - m_centerX;
	const double dy = r.top + m_throttleHeight / 2.0 - m_centerY;
	const double distanceSquared = dx * dx + dy * dy;
	// Outside the circle the offset keeps its direction and is scaled to the radius. A radius of
	// 90 and an offset of (90, 90) give a distance near 127.3, a scale near 0.707 and a new offset
	// near (63.6, 63.6).
	if (distanceSquared <= m_radiusSquared)
		return;
	const double scale = m_radius / std::sqrt(distanceSquared);
	moveThrottle(m_centerX + dx * scale - m_throttleWidth / 2.0, m_centerY + dy * scale - m_throttleHeight / 2.0);
}

void uiSourceMix::updateMixValuesFromView()
{
	if (!m_throttle)
		return;
	const CRect& r = m_throttle->getViewSize();
	m_mix34 = r.left / m_fullScaleX;
	m_mix12 = r.top / m_fullScaleY;
	m_editor.setParameterFromUi(k1lib::Param_SourceMix12, static_cast<float>(m_mix12));
	m_editor.setParameterFromUi(k1lib::Param_SourceMix34, static_cast<float>(m_mix34));
}

void uiSourceMix::onSourceMixParametersChanged()
{
	if (!m_throttle)
		return;
	const k1lib::Plugin& plugin = m_editor.getPlugin();
	moveThrottle(
		plugin.getParameter(k1lib::Param_SourceMix34) * m_fullScaleX, plugin.getParameter(k1lib::Param_SourceMix12) * m_fullScaleY);
	// Parameters of 1 and 1 put the throttle at the full-scale corner, outside the circle. The
	// clamp moves only the view and sends nothing, so the parameters keep their values.
	limitBounds();
	m_area->invalid();
}

CMouseEventResult uiSourceMix::viewOnMouseDown(CView* view, CPoint where, CButtonState buttons)
{
	if (buttons.isLeftButton())
	{
		m_dragging = true;
		m_pointer = view->translateToGlobal(where);
		return kMouseEventHandled;
	}
	if (buttons.isRightButton())
	{
		m_dragging = false;
		resetToCenter(true);
		return kMouseEventHandled;
	}
	return kMouseEventNotHandled;
}

CMouseEventResult uiSourceMix::viewOnMouseMoved(CView* view, CPoint where, CButtonState buttons)
{
	if (!m_dragging || !buttons.isLeftButton() || !m_throttle)
		return kMouseEventNotHandled;

	const CGraphicsTransform toFrame = view->getGlobalTransform();
	m_pointer = toFrame.transform(where);

	// The throttle centred on the pointer, in frame (window) pixels, then back.
	const double zoom = m_editor.getZoom();
	CRect r = m_throttle->getViewSize();
	toFrame.transform(r);
	// Sizes are in view units and the pointer is in frame pixels, so the half size is zoomed. At
	// zoom 2, a throttle 20 wide centred on x 300 starts at 280.
	const double left = m_pointer.x - zoom * m_throttleWidth / 2.0;
	const double top = m_pointer.y - zoom * m_throttleHeight / 2.0;
	r = CRect(left, top, left + r.getWidth(), top + r.getHeight());
	m_throttle->getGlobalTransform().inverse().transform(r);
	moveThrottle(r.left, r.top);

	limitBounds();
	updateMixValuesFromView();
	m_area->invalid();
	return kMouseEventHandled;
}

CMouseEventResult uiSourceMix::viewOnMouseUp(CView*, CPoint, CButtonState)
{
	m_dragging = false;
	return kMouseEventNotHandled;
}
