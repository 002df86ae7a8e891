/*
 * Declares the view and container classes behind cview.cpp, plus the mouse button state, event
 * result codes and mouse listener interface they share. A CView holds its rect in its parent's
 * child coordinates, flags that drive drawing and hit testing, a byte-map of custom attributes,
 * and listeners that see mouse events before the view's own handlers. CViewContainer adds an
 * ordered child list that it owns, a transform from child coordinates, and the child that captured
 * the last mouse-down. Parent and frame links are filled in by attached() and addView.
 */
#pragma once

// Views and containers: drawing, hit testing, mouse dispatch, invalidation.

#include <functional>
#include <map>
#include <vector>

#include "cgraphics.h"
#include "keycode.h"

namespace q7gui
{
	class CFrame;
	class CView;
	class CViewContainer;

	enum CButton
	{
		// Bit 0 is left unused. Buttons and modifiers share one word, and getButtonState and
		// getModifierState split it.
		kLButton = 1 << 1,
		kMButton = 1 << 2,
		kRButton = 1 << 3,
		kShift = 1 << 4,
		kControl = 1 << 5,
		kAlt = 1 << 6,
		kApple = 1 << 7,
		kButton4 = 1 << 8,
		kButton5 = 1 << 9,
		kDoubleClick = 1 << 10
	};

	class CButtonState
	{
	public:
		CButtonState(int32_t state = 0)
			: m_state(state)
		{
		}
		int32_t getButtonState() const { return m_state & (kLButton | kMButton | kRButton | kButton4 | kButton5); }
		int32_t getModifierState() const { return m_state & (kShift | kControl | kAlt | kApple); }
		// True only when the left button is the sole pressed button; modifiers do not matter. Left
		// plus right gives false.
		bool isLeftButton() const { return getButtonState() == kLButton; }
		bool isRightButton() const { return getButtonState() == kRButton; }
		bool isDoubleClick() const { return (m_state & kDoubleClick) != 0; }
		int32_t operator()() const { return m_state; }
		// True if any of the given bits is set, not all of them.
		bool operator&(int32_t bits) const { return (m_state & bits) != 0; }
		bool operator==(int32_t s) const { return m_state == s; }
		bool operator!=(int32_t s) const { return m_state != s; }
		operator int32_t() const { return m_state; }

	private:
		int32_t m_state;
	};

	enum CMouseEventResult
	{
		// Containers treat this code exactly like kMouseEventNotHandled: the event passes on to
		// the next handler.
		kMouseEventNotImplemented = 0,
		kMouseEventHandled,
		kMouseEventNotHandled,
		// A mouse-down with this result is not captured, so the view receives no moves or ups for
		// it.
		kMouseDownEventHandledButDontNeedMovedOrUpEvents,
		// Returned from a move, this releases the container's capture.
		kMouseMoveEventHandledButDontNeedMoreEvents
	};

	enum CMouseWheelAxis
	{
		kMouseWheelAxisX,
		kMouseWheelAxisY
	};

	enum CCursorType
	{
		kCursorDefault = 0,
		kCursorWait,
		kCursorHSize,
		kCursorVSize,
		kCursorSizeAll,
		kCursorNESWSize,
		kCursorNWSESize,
		kCursorCopy,
		kCursorNotAllowed,
		kCursorHand,
		kCursorIBeam
	};

	class IViewMouseListener
	{
	public:
		virtual ~IViewMouseListener() = default;
		virtual CMouseEventResult viewOnMouseDown(CView* view, CPoint pos, CButtonState buttons) = 0;
		virtual CMouseEventResult viewOnMouseUp(CView* view, CPoint pos, CButtonState buttons) = 0;
		virtual CMouseEventResult viewOnMouseMoved(CView* view, CPoint pos, CButtonState buttons) = 0;
		virtual CMouseEventResult viewOnMouseCancel(CView* view) = 0;
		virtual void viewOnMouseEntered(CView* view) = 0;
		virtual void viewOnMouseExited(CView* view) = 0;
		virtual void viewOnMouseEnabled(CView* view, bool state) = 0;
	};

	// A mouse listener that leaves every event to others; listeners override what they handle.
	class ViewMouseListenerAdapter : public IViewMouseListener
	{
	public:
		CMouseEventResult viewOnMouseDown(CView*, CPoint, CButtonState) override { return kMouseEventNotHandled; }
		CMouseEventResult viewOnMouseUp(CView*, CPoint, CButtonState) override { return kMouseEventNotHandled; }
		CMouseEventResult viewOnMouseMoved(CView*, CPoint, CButtonState) override { return kMouseEventNotHandled; }
		CMouseEventResult viewOnMouseCancel(CView*) override { return kMouseEventNotHandled; }
		void viewOnMouseEntered(CView*) override {}
		void viewOnMouseExited(CView*) override {}
		void viewOnMouseEnabled(CView*, bool) override {}
	};

	using CViewAttributeID = uint32_t;
	// The custom view name given by the UI description.
	constexpr CViewAttributeID kCViewCustomViewNameAttrID = 0x75696376; // 'uicv'
	constexpr CViewAttributeID kCViewTooltipAttribute = 0x63767474; // 'cvtt'

	class CView : public CBaseObject
	{
	public:
		explicit CView(const CRect& size);
		CView(const CView& other);
		~CView() override;

		// A copy with all settings but not attached; null for views that cannot be copied.
		virtual CBaseObject* newCopy() const { return new CView(*this); }

		// Drawing
		virtual void draw(CDrawContext* context);
		virtual void drawRect(CDrawContext* context, const CRect& updateRect);
		virtual bool isDirty() const { return m_dirty; }
		virtual void setDirty(bool state = true) { m_dirty = state; }
		// Marks the whole view for repainting.
		virtual void invalid() { invalidRect(m_size); }
		// `rect` in the coordinates of the parent (those of getViewSize).
		virtual void invalidRect(const CRect& rect);

		// Geometry
		const CRect& getViewSize() const { return m_size; }
		virtual void setViewSize(const CRect& rect, bool invalid = true);
		CCoord getWidth() const { return m_size.getWidth(); }
		CCoord getHeight() const { return m_size.getHeight(); }
		const CRect& getMouseableArea() const { return m_mouseableArea; }
		void setMouseableArea(const CRect& r) { m_mouseableArea = r; }
		// The default buttons value of -1 sets every bit. The test uses the mouseable area, not
		// the drawn rect.
		virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1) const { return m_mouseableArea.pointInside(where); }

		// The transform from this view's coordinates (those of getViewSize) to window pixels.
		CGraphicsTransform getGlobalTransform() const;
		// Uses the full ancestor transforms, unlike localToFrame, which only adds origins.
		CPoint& translateToGlobal(CPoint& p) const { return getGlobalTransform().transform(p); }
		CPoint& translateToLocal(CPoint& p) const { return getGlobalTransform().inverse().transform(p); }
		// Add or subtract the parents' origins only; transforms are ignored.
		CPoint& localToFrame(CPoint& p) const;
		CPoint& frameToLocal(CPoint& p) const;

		// State
		virtual void setVisible(bool state);
		bool isVisible() const { return m_visible; }
		virtual void setAlphaValue(float alpha);
		float getAlphaValue() const { return m_alpha; }
		virtual void setMouseEnabled(bool state);
		bool getMouseEnabled() const { return m_mouseEnabled; }
		virtual void setTransparency(bool state);
		bool getTransparency() const { return m_transparent; }
		virtual void setBackground(CBitmap* bitmap);
		CBitmap* getBackground() const { return m_background; }
		void setWantsFocus(bool state) { m_wantsFocus = state; }
		bool wantsFocus() const { return m_wantsFocus; }
		// The default does nothing on focus changes. Subclasses react to them here.
		virtual void takeFocus() {}
		virtual void looseFocus() {}
		void setTooltipText(const UTF8String& text);
		UTF8String getTooltipText() const;

		// Custom attributes: raw bytes by id.
		bool setAttribute(CViewAttributeID id, uint32_t size, const void* data);
		bool getAttributeSize(CViewAttributeID id, uint32_t& size) const;
		// The buffer must hold at least the stored size, which getAttributeSize reports.
		bool getAttribute(CViewAttributeID id, uint32_t size, void* data, uint32_t& outSize) const;
		bool removeAttribute(CViewAttributeID id);
		// Convenience for text attributes such as the custom view name.
		void setAttributeString(CViewAttributeID id, const UTF8String& text) { setAttribute(id, uint32_t(text.size()), text.data()); }
		bool getAttributeString(CViewAttributeID id, UTF8String& text) const;
		// Returns an empty string when the attribute is absent.
		UTF8String getCustomViewName() const
		{
			UTF8String s;
			getAttributeString(kCViewCustomViewNameAttrID, s);
			return s;
		}

		// Mouse (points in the coordinates of getViewSize)
		virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
		virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
		virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
		virtual CMouseEventResult onMouseCancel() { return kMouseEventNotImplemented; }
		virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
		virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) { return kMouseEventNotImplemented; }
		virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons)
		{
			return false;
		}
		// Keys: 1 handled, -1 not.
		virtual int32_t onKeyDown(KeyCode& key) { return -1; }
		virtual int32_t onKeyUp(KeyCode& key) { return -1; }

		void registerViewMouseListener(IViewMouseListener* listener);
		void unregisterViewMouseListener(IViewMouseListener* listener);
		// Listeners in order, last registered first; kMouseEventNotHandled when none took it.
		CMouseEventResult callMouseListener(int kind, CPoint pos, CButtonState buttons);
		void callMouseListenerEnteredExited(bool entered);
		enum
		{
			// Selects which listener callback callMouseListener invokes.
			kMouseDownListener,
			kMouseUpListener,
			kMouseMovedListener,
			kMouseCancelListener
		};

		// Tree
		CViewContainer* getParentView() const { return m_parent; }
		CFrame* getFrame() const { return m_frame; }
		bool isAttached() const { return m_attached; }
		virtual bool attached(CView* parent);
		virtual bool removed(CView* parent);
		// Used in place of dynamic_cast for tree walks. Containers override both forms to return
		// themselves.
		virtual CViewContainer* asViewContainer() { return nullptr; }
		virtual const CViewContainer* asViewContainer() const { return nullptr; }

	protected:
		friend class CViewContainer;

		CRect m_size;
		// Reset to m_size on every resize, so a custom area has to be set again after setViewSize.
		CRect m_mouseableArea;
		// Set by addView even while detached, and cleared by the container on removal.
		CViewContainer* m_parent = nullptr;
		CFrame* m_frame = nullptr;
		// Counted through remember and forget; each view holding the bitmap owns one reference.
		CBitmap* m_background = nullptr;
		float m_alpha = 1.0f;
		bool m_visible = true;
		bool m_mouseEnabled = true;
		bool m_transparent = false;
		bool m_wantsFocus = false;
		// Set by setBackground and similar setters, and cleared after drawing.
		bool m_dirty = false;
		// Guards attached and removed, so each runs only once per transition.
		bool m_attached = false;
		std::map<CViewAttributeID, std::vector<uint8_t>> m_attributes;
		std::vector<IViewMouseListener*> m_mouseListeners;
	};

	class CViewContainer : public CView
	{
	public:
		explicit CViewContainer(const CRect& size);
		CViewContainer(const CViewContainer& other);
		~CViewContainer() override;
		// Copies children through their own newCopy, which yields an unattached subtree.
		CBaseObject* newCopy() const override { return new CViewContainer(*this); }
		CViewContainer* asViewContainer() override { return this; }
		const CViewContainer* asViewContainer() const override { return this; }

		// The container takes over the caller's reference.
		virtual bool addView(CView* view);
		virtual bool addView(CView* view, CView* before);
		virtual bool removeView(CView* view, bool withForget = true);
		virtual bool removeAll(bool withForget = true);
		bool isChild(CView* view) const;
		uint32_t getNbViews() const { return uint32_t(m_children.size()); }
		// An out-of-range index returns nullptr instead of failing.
		CView* getView(uint32_t index) const { return index < m_children.size() ? m_children[index] : nullptr; }
		bool hasChildren() const { return !m_children.empty(); }
		// The order is both the paint order and, reversed, the hit-test order.
		const std::vector<CView*>& getChildren() const { return m_children; }

		void setBackgroundColor(const CColor& c);
		CColor getBackgroundColor() const { return m_backgroundColor; }
		void setBackgroundOffset(const CPoint& p) { m_backgroundOffset = p; }
		const CPoint& getBackgroundOffset() const { return m_backgroundOffset; }

		// Transform of the children's coordinates within this container (after its origin).
		virtual void setTransform(const CGraphicsTransform& t);
		const CGraphicsTransform& getTransform() const { return m_transform; }
		// From the children's coordinates to this view's (parent) coordinates.
		CGraphicsTransform getChildTransform() const;

		void drawRect(CDrawContext* context, const CRect& updateRect) override;
		virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
		void invalidRect(const CRect& rect) override;
		// `rect` in children coordinates.
		virtual void invalidChildRect(const CRect& rect);
		void setDirty(bool state = true) override;
		bool isDirty() const override;
		// Invalidates every visible dirty view below.
		void invalidateDirtyViews();

		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseCancel() override;
		bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons) override;

		// The topmost visible, mouse-enabled child under `where` (parent coordinates);
		// with `deep`, the deepest such view.
		CView* getViewAt(const CPoint& where, bool deep = false) const;
		CView* getMouseDownView() const { return m_mouseDownView; }
		void clearMouseDownView();

		bool attached(CView* parent) override;
		bool removed(CView* parent) override;

		void setAutosizingEnabled(bool) {}

	protected:
		CPoint toChildCoordinates(const CPoint& where) const;

		// Each entry holds one reference, released when removed with withForget or when the
		// container is destroyed.
		std::vector<CView*> m_children;
		// The default is fully transparent, so no color fill is drawn until this is set.
		CColor m_backgroundColor = kTransparentCColor;
		CPoint m_backgroundOffset;
		CGraphicsTransform m_transform;
		// The child that received a handled mouse-down. It is cleared on up, cancel, removal or
		// detach, and kept only in this container.
		CView* m_mouseDownView = nullptr;
	};
}
