#pragma once

// The grip in the panel's bottom-right corner: dragging it zooms the panel about its top-left
// corner so that the grip stays under the pointer.

#include "toolkit/cview.h"

class K1Editor;

class uiResizer : public q7gui::ViewMouseListenerAdapter
{
public:
	explicit uiResizer(K1Editor& editor);
	~uiResizer() override;
	uiResizer(const uiResizer&) = delete;
	uiResizer& operator=(const uiResizer&) = delete;

	q7gui::CMouseEventResult viewOnMouseDown(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;
	q7gui::CMouseEventResult viewOnMouseMoved(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;
	q7gui::CMouseEventResult viewOnMouseUp(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState) override;
	q7gui::CMouseEventResult viewOnMouseCancel(q7gui::CView*) override;

	q7gui::CView* getGrip() const { return m_grip; }

private:
	K1Editor& m_editor;
	q7gui::CView* m_grip = nullptr;
	bool m_dragging = false;
	q7gui::CPoint m_pressPoint;
	double m_zoomAtPress = 0.5;
};
