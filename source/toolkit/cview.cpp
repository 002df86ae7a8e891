/*
 * Implements a tree of rectangular views in which each container owns its children, draws them,
 * forwards repaint requests upward and routes mouse input downward. A container keeps children in
 * paint order. Drawing walks the vector front to back, so later children land on top, while hit
 * testing walks it back to front so the topmost child is asked first. The child that takes a
 * mouse-down is stored as the container's mouse-down view and gets the following moves, the up or
 * the cancel. attached() and removed() spread frame membership through the subtree. Invalidation
 * reaches the frame only while a view is attached and visible.
 */
#include "cview.h"

#include <algorithm>
#include <cstring>

#include "cframe.h"

namespace q7gui
{
	CView::CView(const CRect& size)
		: m_size(size)
		, m_mouseableArea(size)
	{
	}

	CView::CView(const CView& o)
		: CBaseObject(o)
		, m_size(o.m_size)
		, m_mouseableArea(o.m_mouseableArea)
		, m_background(o.m_background)
		, m_alpha(o.m_alpha)
		, m_visible(o.m_visible)
		, m_mouseEnabled(o.m_mouseEnabled)
		, m_transparent(o.m_transparent)
		, m_wantsFocus(o.m_wantsFocus)
		, m_attributes(o.m_attributes)
	{
		// The copy holds the same bitmap, so it takes its own reference for the destructor to
		// release.
		if (m_background)
			m_background->remember();
	}

	CView::~CView()
	{
		if (m_background)
			m_background->forget();
	}

	void CView::draw(CDrawContext* context)
	{
		if (m_background)
			context->drawBitmap(m_background, m_size);
		// Clears the dirty flag, so a later repaint pass does not draw this view again until
		// something marks it.
		setDirty(false);
	}

	void CView::drawRect(CDrawContext* context, const CRect& updateRect)
	{
		draw(context);
		setDirty(false);
	}

	void CView::invalidRect(const CRect& rect)
	{
		// Detached or hidden views do nothing. The rect is passed on unchanged because it is
		// already in the parent's child coordinates.
		if (m_attached && m_visible && m_parent)
			m_parent->invalidChildRect(rect);
	}

	void CView::setViewSize(const CRect& rect, bool inv)
	{
		if (rect == m_size)
			return;
		// Invalidates both the old and the new bounds, so the area the view leaves is repainted as
		// well.
		if (inv)
			invalid();
		const CPoint delta = rect.getTopLeft() - m_size.getTopLeft();
		m_size = rect;
		// The mouseable area follows the view.
		m_mouseableArea = rect;
		(void)delta;
		if (inv)
			invalid();
	}

	CGraphicsTransform CView::getGlobalTransform() const
	{
		CGraphicsTransform t;
		// Prepends each ancestor's child transform, nearest first. For example, parents at (10,0)
		// and (0,5) with identity transforms give a total offset of (10,5).
		for (const CViewContainer* p = m_parent; p; p = p->getParentView())
			t = p->getChildTransform() * t;
		return t;
	}

	CPoint& CView::localToFrame(CPoint& p) const
	{
		// Stops at the container that has no parent, so the root's own origin is never added.
		for (const CViewContainer* c = m_parent; c && c->getParentView(); c = c->getParentView())
			p.offset(c->getViewSize().getTopLeft());
		return p;
	}

	CPoint& CView::frameToLocal(CPoint& p) const
	{
		for (const CViewContainer* c = m_parent; c && c->getParentView(); c = c->getParentView())
			p -= c->getViewSize().getTopLeft();
		return p;
	}

	void CView::setVisible(bool state)
	{
		if (state == m_visible)
			return;
		// The order matters because invalidRect ignores hidden views. When showing, the flag is
		// set first; when hiding, the area is invalidated while the view still counts as visible.
		if (state)
		{
			m_visible = true;
			invalid();
		}
		else
		{
			invalid();
			m_visible = false;
		}
	}

	void CView::setAlphaValue(float alpha)
	{
		// Clamps to 0..1, so 1.5 becomes 1 and -0.2 becomes 0. An equal value neither repaints nor
		// notifies.
		alpha = std::min(1.0f, std::max(0.0f, alpha));
		if (alpha == m_alpha)
			return;
		m_alpha = alpha;
		invalid();
	}

	void CView::setMouseEnabled(bool state)
	{
		if (state == m_mouseEnabled)
			return;
		m_mouseEnabled = state;
		// Listeners are notified last-registered first, the same order that callMouseListener
		// uses.
		for (auto it = m_mouseListeners.rbegin(); it != m_mouseListeners.rend(); ++it)
			(*it)->viewOnMouseEnabled(this, state);
	}

	void CView::setTransparency(bool state)
	{
		if (state == m_transparent)
			return;
		m_transparent = state;
		invalid();
	}

	void CView::setBackground(CBitmap* bitmap)
	{
		if (bitmap == m_background)
			return;
		// Takes the new reference before releasing the old one. Only the dirty flag is set;
		// nothing is invalidated here.
		if (bitmap)
			bitmap->remember();
		if (m_background)
			m_background->forget();
		m_background = bitmap;
		setDirty(true);
	}

	void CView::setTooltipText(const UTF8String& text)
	{
		// An empty text removes the entry, so getTooltipText returns an empty string whether the
		// tip was cleared or never set.
		if (text.empty())
			removeAttribute(kCViewTooltipAttribute);
		else
			setAttributeString(kCViewTooltipAttribute, text);
	}

	UTF8String CView::getTooltipText() const
	{
		UTF8String s;
		getAttributeString(kCViewTooltipAttribute, s);
		return s;
	}

	bool CView::setAttribute(CViewAttributeID id, uint32_t size, const void* data)
	{
		const auto* p = static_cast<const uint8_t*>(data);
		// Replaces any previous bytes for the id. A size of 0 stores an empty entry that still
		// exists.
		m_attributes[id].assign(p, p + size);
		return true;
	}

	bool CView::getAttributeSize(CViewAttributeID id, uint32_t& size) const
	{
		auto it = m_attributes.find(id);
		if (it == m_attributes.end())
			return false;
		size = uint32_t(it->second.size());
		return true;
	}

	bool CView::getAttribute(CViewAttributeID id, uint32_t size, void* data, uint32_t& outSize) const
	{
		auto it = m_attributes.find(id);
		// Fails when the buffer is too small, leaving outSize untouched. For example, 4 stored
		// bytes with size 2 return false.
		if (it == m_attributes.end() || size < it->second.size())
			return false;
		outSize = uint32_t(it->second.size());
		// An empty entry succeeds with outSize 0 and copies nothing.
		if (outSize)
			memcpy(data, it->second.data(), outSize);
		return true;
	}

	bool CView::removeAttribute(CViewAttributeID id)
	{
		return m_attributes.erase(id) != 0;
	}

	bool CView::getAttributeString(CViewAttributeID id, UTF8String& text) const
	{
		auto it = m_attributes.find(id);
		if (it == m_attributes.end())
			return false;
		text.assign(it->second.begin(), it->second.end());
		return true;
	}

	void CView::registerViewMouseListener(IViewMouseListener* listener)
	{
		// Null pointers and duplicates are ignored, so each listener is called at most once per
		// event.
		if (listener && std::find(m_mouseListeners.begin(), m_mouseListeners.end(), listener) == m_mouseListeners.end())
			m_mouseListeners.push_back(listener);
	}

	void CView::unregisterViewMouseListener(IViewMouseListener* listener)
	{
		m_mouseListeners.erase(std::remove(m_mouseListeners.begin(), m_mouseListeners.end(), listener), m_mouseListeners.end());
	}

	CMouseEventResult CView::callMouseListener(int kind, CPoint pos, CButtonState buttons)
	{
		// A copy: a listener may unregister itself.
		const auto listeners = m_mouseListeners;
		for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
		{
			CMouseEventResult r = kMouseEventNotHandled;
			switch (kind)
			{
			case kMouseDownListener: r = (*it)->viewOnMouseDown(this, pos, buttons); break;
			case kMouseUpListener: r = (*it)->viewOnMouseUp(this, pos, buttons); break;
			case kMouseMovedListener: r = (*it)->viewOnMouseMoved(this, pos, buttons); break;
			case kMouseCancelListener: r = (*it)->viewOnMouseCancel(this); break;
			}
			// kMouseEventNotImplemented counts as "not handled". Any other result from one
			// listener stops the loop and is returned.
			if (r != kMouseEventNotHandled && r != kMouseEventNotImplemented)
				return r;
		}
		return kMouseEventNotHandled;
	}

	void CView::callMouseListenerEnteredExited(bool entered)
	{
		const auto listeners = m_mouseListeners;
		for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
		{
			if (entered)
				(*it)->viewOnMouseEntered(this);
			else
				(*it)->viewOnMouseExited(this);
		}
	}

	bool CView::attached(CView* parent)
	{
		if (m_attached)
			return false;
		// The parent is recorded only if it is a container. The frame is taken from the parent, so
		// the parent must be attached first for a frame to reach this view.
		m_parent = parent ? parent->asViewContainer() : nullptr;
		m_frame = parent ? parent->getFrame() : nullptr;
		m_attached = true;
		return true;
	}

	bool CView::removed(CView* parent)
	{
		if (!m_attached)
			return false;
		// Only the frame link and the attached flag are cleared. The parent pointer stays, because
		// the container clears it after this call.
		if (m_frame)
			m_frame->onViewRemoved(this);
		m_attached = false;
		m_frame = nullptr;
		return true;
	}

	// ---------------------------------------------------------------- container

	CViewContainer::CViewContainer(const CRect& size)
		: CView(size)
	{
	}

	CViewContainer::CViewContainer(const CViewContainer& o)
		: CView(o)
		, m_backgroundColor(o.m_backgroundColor)
		, m_backgroundOffset(o.m_backgroundOffset)
		, m_transform(o.m_transform)
	{
		// Children are deep-copied through newCopy in the same order. A child that yields null, or
		// an object that is not a CView, is skipped.
		for (CView* child : o.m_children)
		{
			if (CView* copy = dynamic_cast<CView*>(child->newCopy()))
				addView(copy);
		}
	}

	CViewContainer::~CViewContainer()
	{
		// Releases every child's reference.
		removeAll(true);
	}

	bool CViewContainer::addView(CView* view)
	{
		return addView(view, nullptr);
	}

	bool CViewContainer::addView(CView* view, CView* before)
	{
		if (!view || isChild(view))
			return false;
		// A null or unknown `before` makes find return end(), so the view is appended on top.
		auto pos = std::find(m_children.begin(), m_children.end(), before);
		m_children.insert(pos, view);
		// Parent pointer even while detached, so a tree built first can be attached later.
		view->m_parent = this;
		// A view added to an attached container is attached at once and repainted. Otherwise
		// attachment waits for this container's attached().
		if (m_attached)
		{
			view->attached(this);
			view->invalid();
		}
		return true;
	}

	bool CViewContainer::removeView(CView* view, bool withForget)
	{
		auto it = std::find(m_children.begin(), m_children.end(), view);
		if (it == m_children.end())
			return false;
		// The view is invalidated while it is still a child and still attached, so the area it
		// covered gets repainted.
		view->invalid();
		// Dropping the capture here stops later mouse moves or ups from reaching a view that is no
		// longer in the tree.
		if (m_mouseDownView == view)
			m_mouseDownView = nullptr;
		m_children.erase(it);
		if (view->isAttached())
			view->removed(this);
		view->m_parent = nullptr;
		if (withForget)
			view->forget();
		return true;
	}

	bool CViewContainer::removeAll(bool withForget)
	{
		m_mouseDownView = nullptr;
		// Children are removed from the top of the paint order down. Unlike removeView, nothing is
		// invalidated.
		while (!m_children.empty())
		{
			CView* v = m_children.back();
			m_children.pop_back();
			if (v->isAttached())
				v->removed(this);
			v->m_parent = nullptr;
			if (withForget)
				v->forget();
		}
		return true;
	}

	bool CViewContainer::isChild(CView* view) const
	{
		return std::find(m_children.begin(), m_children.end(), view) != m_children.end();
	}

	void CViewContainer::setBackgroundColor(const CColor& c)
	{
		if (c == m_backgroundColor)
			return;
		m_backgroundColor = c;
		setDirty(true);
	}

	void CViewContainer::setTransform(const CGraphicsTransform& t)
	{
		if (t == m_transform)
			return;
		m_transform = t;
		invalid();
	}

	CGraphicsTransform CViewContainer::getChildTransform() const
	{
		// The container's origin is combined with m_transform. With an identity m_transform and an
		// origin at (10,20), a child point (5,5) maps to (15,25) in this view's coordinates.
		return CGraphicsTransform(1, 0, 0, 1, m_size.left, m_size.top) * m_transform;
	}

	CPoint CViewContainer::toChildCoordinates(const CPoint& where) const
	{
		CPoint p = where;
		return getChildTransform().inverse().transform(p);
	}

	void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
	{
		const CRect area(0, 0, m_size.getWidth(), m_size.getHeight());
		if (m_background)
		{
			// The bitmap is drawn at its own size from the container's origin, using
			// m_backgroundOffset, and is not scaled to the container.
			CRect dest(0, 0, m_background->getWidth(), m_background->getHeight());
			context->drawBitmap(m_background, dest, m_backgroundOffset);
		}
		else if (!m_transparent || m_backgroundColor.alpha < 255)
		{
			// No fill is drawn for a fully transparent color. A transparent container with an
			// opaque color also skips the fill, because of the condition above.
			if (m_backgroundColor.alpha > 0)
			{
				context->setFillColor(m_backgroundColor);
				CRect inner = area;
				m_transform.inverse().transform(inner);
				CRect r = rect;
				r.bound(inner);
				context->drawRect(r, kDrawFilled);
			}
		}
	}

	void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
	{
		const CGraphicsTransform childTransform = getChildTransform();
		// The scoped Transform applies the child transform to the context for the rest of this
		// call, so drawing below uses the children's coordinates.
		CDrawContext::Transform transform(*context, childTransform);
		CRect local = updateRect;
		childTransform.inverse().transform(local);
		CRect area(0, 0, m_size.getWidth(), m_size.getHeight());
		m_transform.inverse().transform(area);
		// The update rect, converted into child coordinates, is clipped to the container's own
		// area. If nothing overlaps, neither the background nor the children are drawn.
		local.bound(area);
		if (local.isEmpty())
			return;

		context->saveGlobalState();
		context->setClipRect(local);
		drawBackgroundRect(context, local);
		const float alpha = context->getGlobalAlpha();
		// Children are painted in vector order, so later children cover earlier ones.
		for (CView* child : m_children)
		{
			if (!child->isVisible())
				continue;
			CRect r = child->getViewSize();
			if (!r.rectOverlap(local))
				continue;
			r.bound(local);
			context->saveGlobalState();
			context->setClipRect(r);
			// Alpha multiplies down the tree. A context alpha of 0.5 and a child alpha of 0.4 give
			// 0.2.
			context->setGlobalAlpha(alpha * child->getAlphaValue());
			child->drawRect(context, r);
			// Saving and restoring per child keeps one child's clip and alpha from leaking into
			// its siblings.
			context->restoreGlobalState();
		}
		context->restoreGlobalState();
		CView::setDirty(false);
	}

	void CViewContainer::invalidRect(const CRect& rect)
	{
		CView::invalidRect(rect);
	}

	void CViewContainer::invalidChildRect(const CRect& rect)
	{
		if (!m_visible || !m_attached)
			return;
		CRect r = rect;
		// Maps the child-coordinate rect into this view's coordinates and clips it to m_size. For
		// example, with the origin at (10,10), an identity m_transform and a size of
		// (10,10,110,110), the rect (90,90,120,120) becomes (100,100,110,110).
		getChildTransform().transform(r);
		r.bound(m_size);
		if (!r.isEmpty())
			CView::invalidRect(r);
	}

	void CViewContainer::setDirty(bool state)
	{
		CView::setDirty(state);
		// Only clearing spreads to the children. Setting the flag marks this container alone.
		if (!state)
		{
			for (CView* child : m_children)
				child->setDirty(false);
		}
	}

	bool CViewContainer::isDirty() const
	{
		if (CView::isDirty())
			return true;
		for (CView* child : m_children)
		{
			// Hidden children are ignored, so a dirty hidden view does not trigger a repaint.
			if (child->isVisible() && child->isDirty())
				return true;
		}
		return false;
	}

	void CViewContainer::invalidateDirtyViews()
	{
		if (!m_visible)
			return;
		// A dirty container repaints itself whole, which already covers its children, so the walk
		// stops here.
		if (CView::isDirty())
		{
			invalid();
			return;
		}
		for (CView* child : m_children)
		{
			if (!child->isVisible())
				continue;
			if (CViewContainer* c = child->asViewContainer())
				c->invalidateDirtyViews();
			else if (child->isDirty())
				child->invalid();
		}
	}

	CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
	{
		const CPoint p = toChildCoordinates(where);
		for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
		{
			CView* child = *it;
			// Children that are hidden, have the mouse disabled, or miss the hit test are skipped,
			// and the next child below is tried.
			if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(p, buttons))
				continue;
			CFrame* frame = getFrame();
			// The frame may take a modified click first. The event then ends here and nothing is
			// captured.
			if (frame && frame->onControlModifierClick(child, buttons))
				return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
			CPoint p2 = p;
			// Listeners get the first chance. The child's own handler runs only if none of them
			// took the event.
			CMouseEventResult r = child->callMouseListener(kMouseDownListener, p2, buttons);
			if (r == kMouseEventNotHandled || r == kMouseEventNotImplemented)
				r = child->onMouseDown(p2, buttons);
			if (r != kMouseEventNotHandled && r != kMouseEventNotImplemented)
			{
				// Only a plain kMouseEventHandled captures the child for moves and ups.
				// kMouseDownEventHandledButDontNeedMovedOrUpEvents captures nothing.
				if (r == kMouseEventHandled)
					m_mouseDownView = child;
				// Focus goes to the child only if it wants focus and is still in this frame, since
				// a handler may have detached it.
				if (frame && child->wantsFocus() && child->getFrame() == frame)
					frame->setFocusView(child);
				return r;
			}
			// A non-transparent child that declined the click still blocks the children below it.
			// A transparent one lets the click fall through.
			if (!child->getTransparency())
				return kMouseEventNotHandled;
		}
		return kMouseEventNotHandled;
	}

	CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
	{
		CView* view = m_mouseDownView;
		if (!view)
			return kMouseEventNotHandled;
		// The extra reference keeps the view alive if a handler removes it from this container,
		// because removeView forgets it by default.
		view->remember();
		CPoint p = toChildCoordinates(where);
		CMouseEventResult r = view->callMouseListener(kMouseUpListener, p, buttons);
		if (r == kMouseEventNotHandled || r == kMouseEventNotImplemented)
			r = view->onMouseUp(p, buttons);
		m_mouseDownView = nullptr;
		view->forget();
		return r;
	}

	CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
	{
		CView* view = m_mouseDownView;
		if (!view)
			return kMouseEventNotHandled;
		view->remember();
		CPoint p = toChildCoordinates(where);
		CMouseEventResult r = view->callMouseListener(kMouseMovedListener, p, buttons);
		if (r == kMouseEventNotHandled || r == kMouseEventNotImplemented)
			r = view->onMouseMoved(p, buttons);
		// The capture is released when the move was not handled or was handled but needs no more
		// events. It is released only if a handler did not already change it.
		if (r == kMouseEventNotHandled || r == kMouseMoveEventHandledButDontNeedMoreEvents)
		{
			if (m_mouseDownView == view)
				m_mouseDownView = nullptr;
		}
		view->forget();
		return r;
	}

	CMouseEventResult CViewContainer::onMouseCancel()
	{
		CView* view = m_mouseDownView;
		if (!view)
			return kMouseEventNotHandled;
		// The capture is cleared before the calls, so a handler that starts new mouse handling is
		// not undone afterwards.
		m_mouseDownView = nullptr;
		view->remember();
		CMouseEventResult r = view->callMouseListener(kMouseCancelListener, CPoint(), 0);
		if (r == kMouseEventNotHandled || r == kMouseEventNotImplemented)
			r = view->onMouseCancel();
		view->forget();
		return r;
	}

	void CViewContainer::clearMouseDownView()
	{
		if (m_mouseDownView)
		{
			// The capture is cleared down the chain of captured containers, not just at this
			// level.
			if (CViewContainer* c = m_mouseDownView->asViewContainer())
				c->clearMouseDownView();
		}
		m_mouseDownView = nullptr;
	}

	bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons)
	{
		const CPoint p = toChildCoordinates(where);
		for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
		{
			CView* child = *it;
			if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(p, buttons))
				continue;
			// Wheel events go through the same hit and transparency rules as mouse-down, but set
			// no capture and call no listeners.
			if (child->onWheel(p, axis, distance, buttons))
				return true;
			if (!child->getTransparency())
				return false;
		}
		return false;
	}

	CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const
	{
		const CPoint p = toChildCoordinates(where);
		for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
		{
			CView* child = *it;
			if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(p))
				continue;
			if (deep)
			{
				if (const CViewContainer* c = child->asViewContainer())
				{
					// If a hit container has no hit view of its own under the point, the container
					// itself is returned.
					if (CView* v = c->getViewAt(p, true))
						return v;
				}
			}
			return child;
		}
		return nullptr;
	}

	bool CViewContainer::attached(CView* parent)
	{
		// An already attached container returns false and leaves its children alone.
		if (!CView::attached(parent))
			return false;
		for (CView* child : m_children)
		{
			// Parent pointers are set again before each child is attached, because CView::attached
			// reads them through the argument.
			child->m_parent = this;
			child->attached(this);
		}
		return true;
	}

	bool CViewContainer::removed(CView* parent)
	{
		if (!m_attached)
			return false;
		m_mouseDownView = nullptr;
		// Children are detached before this container. The frame therefore hears about the
		// children's removal first, and while they go this container still has its frame link.
		for (CView* child : m_children)
			child->removed(this);
		return CView::removed(parent);
	}
}
