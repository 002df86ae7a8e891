#pragma once

// The source-mix pad: a throttle dragged inside a circle; its vertical position is the mix of
// sources 1 and 2, its horizontal position the mix of sources 3 and 4.

#include "toolkit/cview.h"

class K1Editor;

class uiSourceMix : public q7gui::ViewMouseListenerAdapter
{
public:
	explicit uiSourceMix(K1Editor& editor);
	~uiSourceMix() override;
	uiSourceMix(const uiSourceMix&) = delete;
	uiSourceMix& operator=(const uiSourceMix&) = delete;

	void resetToCenter(bool send);
	void limitBounds() const;
	void updateMixValuesFromView();
	void onSourceMixParametersChanged();

	q7gui::CMouseEventResult viewOnMouseDown(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;
	q7gui::CMouseEventResult viewOnMouseMoved(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;
	// Ends a drag; leaves the event to others.
	q7gui::CMouseEventResult viewOnMouseUp(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;

	q7gui::CView* getThrottle() const { return m_throttle; }
	q7gui::CViewContainer* getArea() const { return m_area; }
	double getRadius() const { return m_radius; }
	q7gui::CPoint getCenter() const { return q7gui::CPoint(m_centerX, m_centerY); }

private:
	// Places the throttle's origin (area coordinates), keeping its size.
	void moveThrottle(double x, double y) const;

	K1Editor& m_editor;
	q7gui::CPoint m_pointer;
	bool m_dragging = false;
	q7gui::CViewContainer* m_area = nullptr;
	q7gui::CView* m_throttle = nullptr;
	double m_throttleWidth = 0.0;
	double m_throttleHeight = 0.0;
	double m_fullScaleX = 0.0;
	double m_fullScaleY = 0.0;
	double m_mix34 = 0.5;
	double m_mix12 = 0.5;
	double m_centerX = 0.0;
	double m_centerY = 0.0;
	double m_radius = 0.0;
	double m_radiusSquared = 0.0;
};
