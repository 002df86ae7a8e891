/*
 * Implements the root container that the window system talks to. Mouse, wheel and key events go to
 * the modal view when there is one, else to the view under the mouse or along the focus chain.
 * After each event, the callbacks queued with doAfterEventProcessing run. Zoom is kept as a pure
 * scale transform, and the frame is resized only after the editor agrees. Repaint requests become
 * a short list of dirty rectangles in window pixels: the platform takes them with takeDirtyRegion
 * and paints each through drawFramePart, which also draws the tooltip posted by the hover timer.
 * The focus, modal, hover and tooltip views are raw pointers that onViewRemoved and close clear.
 */
#include "cframe.h"

#include <cairo.h>
#include <cmath>

#include "ccontrols.h"
#include "cfileselector.h"
#include "cmessagebox.h"

namespace q7gui
{
	namespace
	{
		// Dirty rectangles are merged once there are more than this many.
		constexpr size_t kMaxDirtyRects = 16;
	}

	CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor)
		: CViewContainer(size)
		, m_editor(editor)
	{
		// The frame is the root: its views are attached as soon as they are added.
		m_frame = this;
		m_attached = true;
		// The frame's rectangle always sits at the origin, so m_size is also the bounds in window
		// pixels that invalidPixels and drawTooltip clip against.
		m_size.moveTo(0, 0);
		m_mouseableArea = m_size;
	}

	CFrame::~CFrame()
	{
		// The timer and the view pointers are dropped before removeAll(true), so no tooltip
		// callback or stale focus, modal or hover pointer outlives the children.
		m_tooltipTimer = nullptr;
		m_focusView = nullptr;
		m_modalView = nullptr;
		m_hoverView = nullptr;
		removeAll(true);
		m_platform.reset();
	}

	void CFrame::close()
	{
		// The boxes still open are answered "No" while every view is there, and the file
		// choosers opened over the panel end with it.
		CMessageBox::closeAll(this);
		CNewFileSelector::closeDialogsOf(this);
		m_keyboardHook = nullptr;
		m_tooltipTimer = nullptr;
		// Reset while m_platform still exists: setCursor reaches the window only through the
		// platform, which is released a few steps below.
		setCursor(kCursorDefault);
		m_focusView = nullptr;
		m_modalView = nullptr;
		m_hoverView = nullptr;
		removeAll(true);
		m_platform.reset();
		forget();
	}

	void CFrame::setPlatformFrame(std::unique_ptr<IPlatformFrame> platform)
	{
		m_platform = std::move(platform);
	}

	int32_t CFrame::getKnobMode() const
	{
		// A missing editor or a negative answer (-1, "let the knob choose") becomes 0, circular;
		// for example 2 stays 2 and -1 gives 0.
		const int32_t mode = m_editor ? m_editor->getKnobMode() : -1;
		return mode < 0 ? 0 : mode;
	}

	void CFrame::setTransform(const CGraphicsTransform& t)
	{
		// Skipping an equal transform avoids repainting the whole frame for nothing.
		if (t == m_transform)
			return;
		m_transform = t;
		invalid();
	}

	bool CFrame::setZoom(double zoom)
	{
		// Written as !(zoom > 0) so that NaN is rejected as well as zero and negative values.
		if (!(zoom > 0.0))
			return false;
		const CGraphicsTransform oldTransform = m_transform;
		const double oldScale = m_transform.m11 != 0.0 ? m_transform.m11 : 1.0;
		// Recovers the unzoomed size by dividing by the current scale. Example: 400x300 at scale
		// 1.5 is 266.67x200, so zoom 2 asks for round(533.33) x 400 = 533x400.
		const double origWidth = m_size.getWidth() / oldScale;
		const double origHeight = m_size.getHeight() / oldScale;
		m_transform = CGraphicsTransform().scale(zoom, zoom);
		// setSize also returns false when the rounded size equals the current one, so such a zoom
		// keeps the old transform and m_zoom.
		if (!setSize(std::round(origWidth * zoom), std::round(origHeight * zoom)))
		{
			m_transform = oldTransform;
			return false;
		}
		m_zoom = zoom;
		invalid();
		return true;
	}

	bool CFrame::setSize(CCoord width, CCoord height)
	{
		if (width == m_size.getWidth() && height == m_size.getHeight())
			return false;
		const CRect newSize(0, 0, width, height);
		// The editor is asked first and can refuse. Only then are the platform window and the
		// stored size changed.
		if (m_editor && !m_editor->beforeSizeChange(newSize, m_size))
			return false;
		if (m_platform)
			m_platform->setSize(newSize);
		m_size = newSize;
		m_mouseableArea = newSize;
		invalid();
		return true;
	}

	bool CFrame::getSize(CRect& size) const
	{
		// The platform's own size is preferred; otherwise the stored size is used, so the call
		// always reports true.
		if (m_platform && m_platform->getSize(size))
			return true;
		size = m_size;
		return true;
	}

	void CFrame::setViewSize(const CRect& rect, bool inv)
	{
		CRect r = rect;
		// Any position in `rect` is dropped, because the frame stays at the origin.
		r.moveTo(0, 0);
		m_size = r;
		m_mouseableArea = r;
		if (inv)
			invalid();
	}

	void CFrame::setFocusView(CView* view)
	{
		if (view == m_focusView)
			return;
		CView* old = m_focusView;
		m_focusView = view;
		// The old view loses focus before the new one takes it. The test below skips takeFocus
		// when looseFocus has already moved the focus elsewhere.
		if (old)
			old->looseFocus();
		if (m_focusView == view && view)
			view->takeFocus();
		// Only text fields take the keyboard from the host, so its own keys (the transport's
		// space bar) keep working while other controls have the focus.
		const bool wasText = dynamic_cast<CTextEdit*>(old) != nullptr;
		const bool isText = dynamic_cast<CTextEdit*>(m_focusView) != nullptr;
		// Keyboard focus is switched only when the focus crosses between a text field and a
		// non-text view, as the comment above explains.
		if (m_platform && wasText != isText)
			m_platform->setKeyboardFocus(isText);
	}

	bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse)
	{
		std::vector<CView*> order;
		std::function<void(CViewContainer*)> collect = [&](CViewContainer* c)
		{
			for (CView* v : c->getChildren())
			{
				// A hidden or mouse-disabled container is skipped before the recursion, so none of
				// its children can take focus either.
				if (!v->isVisible() || !v->getMouseEnabled())
					continue;
				if (v->wantsFocus())
					order.push_back(v);
				if (CViewContainer* cc = v->asViewContainer())
					collect(cc);
			}
		};
		collect(this);
		if (order.empty())
			return false;
		auto it = std::find(order.begin(), order.end(), oldFocus);
		size_t index;
		if (it == order.end())
			index = reverse ? order.size() - 1 : 0;
		else
		{
			const size_t i = size_t(it - order.begin());
			// Wraps around. With three candidates, forward from index 2 gives 0 and reverse from 0
			// gives 2. A focus that is not in the list starts at the first candidate, or at the
			// last when reversing.
			index = reverse ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
		}
		setFocusView(order[index]);
		return true;
	}

	void CFrame::setModalView(CView* view)
	{
		// Switching away from an open modal view clears the mouse-down view, so a drag begun in
		// the old one does not go on.
		if (m_modalView && m_modalView != view)
			clearMouseDownView();
		m_modalView = view;
	}

	void CFrame::setCursor(CCursorType type)
	{
		m_cursor = type;
		if (m_platform)
			m_platform->setCursor(type);
	}

	void CFrame::enableTooltips(bool state, uint32_t delayTimeInMs)
	{
		m_tooltipsEnabled = state;
		m_tooltipDelay = delayTimeInMs;
		if (!state)
			hideTooltip();
	}

	void CFrame::runAfterEvent()
	{
		while (!m_afterEvent.empty())
		{
			// The queue is moved out before its calls run, so callbacks that queue more work do
			// not invalidate the loop. That new work runs in the next pass. clear() puts the
			// moved-from vector into a known empty state.
			auto pending = std::move(m_afterEvent);
			m_afterEvent.clear();
			for (auto& f : pending)
				f();
		}
	}

	void CFrame::idle()
	{
		// Queued callbacks run before the dirty views are collected, so changes they make are
		// painted in this idle.
		runAfterEvent();
		invalidateDirtyViews();
	}

	bool CFrame::onControlModifierClick(CView* view, const CButtonState& buttons)
	{
		auto* control = dynamic_cast<CControl*>(view);
		if (!control || !control->getListener())
			return false;
		// Only a click with a modifier key or the right button is offered to the listener; a
		// nonzero answer means it was used.
		if (!(buttons & (kShift | kControl | kAlt | kApple | kRButton)))
			return false;
		return control->getListener()->controlModifierClicked(control, buttons) != 0;
	}

	void CFrame::onViewRemoved(CView* view)
	{
		if (m_focusView == view)
			m_focusView = nullptr;
		if (m_modalView == view)
			m_modalView = nullptr;
		if (m_hoverView == view)
			m_hoverView = nullptr;
		if (m_tooltipView == view)
			hideTooltip();
	}

	// ---------------------------------------------------------------- events

	CMouseEventResult CFrame::platformOnMouseDown(CPoint where, CButtonState buttons)
	{
		hideTooltip();
		m_lastMouse = where;
		CMouseEventResult r = kMouseEventNotHandled;
		if (m_modalView)
		{
			CPoint p = toChildCoordinates(where);
			// The modal view gets the point in child coordinates. It becomes the mouse-down view
			// only if it handled the click and is still modal afterwards, since its handler may
			// have closed it.
			r = m_modalView->onMouseDown(p, buttons);
			if (r == kMouseEventHandled && m_modalView)
				m_mouseDownView = m_modalView;
		}
		else
		{
			// A click elsewhere ends text editing first.
			if (m_focusView && dynamic_cast<CTextEdit*>(m_focusView) && getViewAt(where, true) != m_focusView)
				setFocusView(nullptr);
			r = CViewContainer::onMouseDown(where, buttons);
		}
		runAfterEvent();
		return r;
	}

	CMouseEventResult CFrame::platformOnMouseUp(CPoint where, CButtonState buttons)
	{
		m_lastMouse = where;
		CMouseEventResult r = CViewContainer::onMouseUp(where, buttons);
		// The callbacks run before the hover update, so hover is computed on the views as those
		// callbacks left them.
		runAfterEvent();
		updateHover(where, buttons);
		return r;
	}

	CMouseEventResult CFrame::platformOnMouseMoved(CPoint where, CButtonState buttons)
	{
		CMouseEventResult r = kMouseEventNotHandled;
		// During a drag the container routes moves to the mouse-down view. A modal view gets the
		// remaining moves, and only with no modal view does hover tracking run.
		if (m_mouseDownView)
			r = CViewContainer::onMouseMoved(where, buttons);
		else if (m_modalView)
		{
			CPoint p = toChildCoordinates(where);
			r = m_modalView->onMouseMoved(p, buttons);
		}
		else
			updateHover(where, buttons);
		// Updated after updateHover, which compares the new position with this previous one to
		// decide whether the pointer moved.
		m_lastMouse = where;
		runAfterEvent();
		return r;
	}

	void CFrame::platformOnMouseExited()
	{
		hideTooltip();
		if (m_hoverView)
		{
			CPoint p;
			m_hoverView->callMouseListenerEnteredExited(false);
			m_hoverView->onMouseExited(p, 0);
			m_hoverView = nullptr;
		}
		setCursor(kCursorDefault);
	}

	void CFrame::platformOnMouseCancel()
	{
		// Only a drag under way can be cancelled; otherwise the call does nothing.
		if (!m_mouseDownView)
			return;
		onMouseCancel();
		runAfterEvent();
	}

	bool CFrame::platformOnWheel(CPoint where, CMouseWheelAxis axis, float distance, CButtonState buttons)
	{
		hideTooltip();
		bool r = false;
		// The wheel is ignored while a modal view is open, but queued callbacks still run.
		if (!m_modalView)
			r = CViewContainer::onWheel(where, axis, distance, buttons);
		runAfterEvent();
		return r;
	}

	void CFrame::updateHover(const CPoint& where, CButtonState buttons)
	{
		CView* view = getViewAt(where, true);
		if (view != m_hoverView)
		{
			CPoint p = where;
			if (m_hoverView)
			{
				m_hoverView->callMouseListenerEnteredExited(false);
				m_hoverView->onMouseExited(p, buttons);
			}
			m_hoverView = view;
			if (view)
			{
				view->callMouseListenerEnteredExited(true);
				view->onMouseEntered(p, buttons);
			}
			hideTooltip();
		}
		if (!m_tooltipsEnabled || !view)
			return;
		const UTF8String text = view->getTooltipText();
		if (text.empty())
			return;
		// The pointer counts as moved only beyond 2 pixels on either axis. From (10,10) to (11,12)
		// it has not, so a pending timer or a shown tooltip is left alone.
		const bool moved = std::abs(where.x - m_lastMouse.x) > 2 || std::abs(where.y - m_lastMouse.y) > 2;
		if (m_tooltipTimer && !moved)
			return;
		if (!m_tooltipText.empty() && !moved)
			return;
		hideTooltip();
		m_tooltipView = view;
		const CPoint at = where;
		m_tooltipTimer = nullptr;
		// The text and position are captured by value, so the tooltip shows what was under the
		// pointer when the timer started. stop() inside the callback makes it fire once.
		auto* timer = new CVSTGUITimer(
			[this, text, at](CVSTGUITimer* t)
			{
				t->stop();
				m_tooltipText = text;
				m_tooltipPos = at;
				invalid();
			},
			m_tooltipDelay, true);
		// The frame keeps the timer through m_tooltipTimer before forget() drops the creation
		// reference; setting that member to null in hideTooltip ends it.
		m_tooltipTimer = timer;
		timer->forget();
	}

	void CFrame::hideTooltip()
	{
		m_tooltipTimer = nullptr;
		m_tooltipView = nullptr;
		// A repaint is requested only when a tooltip was actually on screen.
		if (!m_tooltipText.empty())
		{
			m_tooltipText.clear();
			invalid();
		}
	}

	int32_t CFrame::platformOnKeyDown(KeyCode& key, const UTF8String& text)
	{
		// The key's text is available through getCurrentKeyText only while this key is dispatched,
		// then cleared.
		m_keyText = text;
		// The hook is not consulted while a modal view is open. A key the hook uses reports 1
		// without reaching onKeyDown.
		const int32_t r = !m_modalView && m_keyboardHook && m_keyboardHook(key) ? 1 : onKeyDown(key);
		m_keyText.clear();
		runAfterEvent();
		return r;
	}

	int32_t CFrame::platformOnKeyUp(KeyCode& key)
	{
		const int32_t r = onKeyUp(key);
		runAfterEvent();
		return r;
	}

	int32_t CFrame::onKeyDown(KeyCode& key)
	{
		if (m_modalView)
			return m_modalView->onKeyDown(key);
		// The focus view and then its parents, up to but excluding the frame, are offered the key;
		// mouse-disabled ones are skipped.
		for (CView* v = m_focusView; v && v != this; v = v->getParentView())
		{
			if (!v->getMouseEnabled())
				continue;
			if (v->onKeyDown(key) == 1)
				return 1;
		}
		// Tab with Shift or no modifier moves the focus, Shift reversing. Ctrl+Tab falls through
		// and returns -1.
		if (key.virt == VKEY_TAB && (key.modifier & ~MODIFIER_SHIFT) == 0)
			return advanceNextFocusView(m_focusView, (key.modifier & MODIFIER_SHIFT) != 0) ? 1 : -1;
		return -1;
	}

	int32_t CFrame::onKeyUp(KeyCode& key)
	{
		if (m_modalView)
			return m_modalView->onKeyUp(key);
		for (CView* v = m_focusView; v && v != this; v = v->getParentView())
		{
			if (v->getMouseEnabled() && v->onKeyUp(key) == 1)
				return 1;
		}
		return -1;
	}

	// ---------------------------------------------------------------- painting

	void CFrame::invalidChildRect(const CRect& rect)
	{
		CRect r = rect;
		// Child coordinates are scaled by the zoom transform into window pixels.
		m_transform.transform(r);
		invalidPixels(r);
	}

	void CFrame::invalidPixels(const CRect& pixels)
	{
		CRect r = pixels;
		// Rounded outward and clipped to the frame; a rectangle that is empty after clipping adds
		// nothing.
		r.makeIntegral();
		r.bound(m_size);
		if (r.isEmpty())
			return;
		for (CRect& d : m_dirty)
		{
			// Merged into the first overlapping rectangle only, so the grown rectangle may now
			// overlap others in the list.
			if (d.rectOverlap(r))
			{
				d.unite(r);
				return;
			}
		}
		m_dirty.push_back(r);
		// The 17th separate rectangle collapses the whole list into its bounding box.
		if (m_dirty.size() > kMaxDirtyRects)
		{
			CRect all = m_dirty.front();
			for (const CRect& d : m_dirty)
				all.unite(d);
			m_dirty.assign(1, all);
		}
	}

	void CFrame::invalid()
	{
		// The whole frame replaces any partial rectangles.
		m_dirty.assign(1, m_size);
	}

	std::vector<CRect> CFrame::takeDirtyRegion()
	{
		std::vector<CRect> out;
		// Swapping hands the list to the caller and leaves the frame with no dirty region.
		out.swap(m_dirty);
		return out;
	}

	void CFrame::drawFramePart(CDrawContext& context, const CRect& pixels)
	{
		context.setBitmapInterpolationQuality(m_quality);
		// Clipped to the part being painted and cleared first, so the views and then the tooltip
		// are drawn over a fresh background.
		context.setBaseClip(pixels);
		context.clearRect(pixels);
		drawRect(&context, pixels);
		if (!m_tooltipText.empty())
			drawTooltip(context);
	}

	void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
	{
		CViewContainer::drawRect(context, updateRect);
	}

	void CFrame::drawTooltip(CDrawContext& context)
	{
		// Drawn in window pixels, so it reads the same at every zoom.
		CFontDesc font("Arial", 12);
		context.saveGlobalState();
		context.setFont(&font);
		const CCoord w = context.getStringWidth(m_tooltipText) + 12;
		// Placed 20 pixels below the pointer, 20 pixels high, with 6 pixels of padding on each
		// side of the text.
		CRect r(m_tooltipPos.x, m_tooltipPos.y + 20, m_tooltipPos.x + w, m_tooltipPos.y + 40);
		if (r.right > m_size.right)
			r.offset(m_size.right - r.right, 0);
		if (r.bottom > m_size.bottom)
			r.offset(0, -60);
		// Finally pushed back to non-negative coordinates when the frame is too small for either
		// shift.
		r.offset(std::max(0.0, -r.left), std::max(0.0, -r.top));
		context.setFillColor(CColor(255, 255, 225, 255));
		context.setFrameColor(CColor(60, 60, 60, 255));
		context.drawRect(r, kDrawFilledAndStroked);
		context.setFontColor(kBlackCColor);
		context.drawString(m_tooltipText, r, kCenterText);
		context.restoreGlobalState();
	}
}
