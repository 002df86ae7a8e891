#pragma once

// The frame: the root container shown in the host's window, with its zoom, focus, keys,
// mouse dispatch, tooltips and the region waiting to be repainted.

#include <functional>
#include <memory>

#include "cview.h"
#include "cvstguitimer.h"

namespace q7gui
{
	class CFrame;

	// What the frame needs of the editor that owns it.
	class VSTGUIEditorInterface
	{
	public:
		virtual ~VSTGUIEditorInterface() = default;
		virtual void doIdleStuff() {}
		// 0 circular, 1 relative circular, 2 linear; -1 lets the knob choose (circular).
		virtual int32_t getKnobMode() const { return -1; }
		virtual void beginEdit(int32_t index) {}
		virtual void endEdit(int32_t index) {}
		// Asked before the frame changes size; false refuses the change.
		virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) { return true; }
		virtual CFrame* getFrame() const { return frame; }
		void setFrame(CFrame* f) { frame = f; }

	protected:
		CFrame* frame = nullptr;
	};

	enum class PlatformType : int32_t
	{
		kHWND,
		kWindowRef,
		kNSView,
		kUIView,
		kHIView,
		kX11EmbedWindowID,
		kDefaultNative = -1
	};

	class IPlatformFrameConfig
	{
	public:
		virtual ~IPlatformFrameConfig() = default;
	};

	// The window system's side of a frame.
	class IPlatformFrame
	{
	public:
		virtual ~IPlatformFrame() = default;
		// New window size in pixels; false when it could not be applied.
		virtual bool setSize(const CRect& pixels) = 0;
		virtual bool getSize(CRect& pixels) const = 0;
		virtual void setCursor(CCursorType type) {}
		// Keyboard input to the frame's window (true) or back to the host's (false).
		virtual void setKeyboardFocus(bool state) {}
		// Paints what is dirty now (called from idle).
		virtual void redraw() {}
	};

	class CFrame : public CViewContainer
	{
	public:
		CFrame(const CRect& size, VSTGUIEditorInterface* editor);
		~CFrame() override;

		// Opens the frame's window as a child of `parent` (an X11 window id); false when
		// parent is null or the frame is already open.
		bool open(void* parent, PlatformType type = PlatformType::kDefaultNative, IPlatformFrameConfig* config = nullptr);
		// Removes every view, closes the window and drops the creator's reference.
		void close();
		bool isOpen() const { return m_platform != nullptr; }
		IPlatformFrame* getPlatformFrame() const { return m_platform.get(); }
		// For tests and for platforms living elsewhere.
		void setPlatformFrame(std::unique_ptr<IPlatformFrame> platform);

		VSTGUIEditorInterface* getEditor() const { return m_editor; }
		int32_t getKnobMode() const;

		// Zoom: scales the children; the frame's size follows (rounded to pixels).
		bool setZoom(double zoom);
		double getZoom() const { return m_zoom; }
		void setTransform(const CGraphicsTransform& t) override;
		// New size in pixels; false when unchanged or refused by the editor.
		bool setSize(CCoord width, CCoord height);
		bool getSize(CRect& size) const;
		void setViewSize(const CRect& rect, bool invalid = true) override;

		void setBitmapInterpolationQuality(BitmapInterpolationQuality q) { m_quality = q; }
		BitmapInterpolationQuality getBitmapInterpolationQuality() const { return m_quality; }

		// Focus, modal view, cursor
		void setFocusView(CView* view);
		CView* getFocusView() const { return m_focusView; }
		bool advanceNextFocusView(CView* oldFocus, bool reverse = false);
		void setModalView(CView* view);
		CView* getModalView() const { return m_modalView; }
		void setCursor(CCursorType type);
		void enableTooltips(bool state, uint32_t delayTimeInMs = 1000);
		bool tooltipsEnabled() const { return m_tooltipsEnabled; }
		// The tooltip being shown, empty when none.
		const UTF8String& getShownTooltip() const { return m_tooltipText; }

		// Runs `f` when the event being handled is done (or at the next idle).
		void doAfterEventProcessing(std::function<void()> f) { m_afterEvent.push_back(std::move(f)); }

		// Idle: repaint requests for every visible view whose content changed.
		void idle();

		// Entry points of the window system; positions in window pixels.
		CMouseEventResult platformOnMouseDown(CPoint where, CButtonState buttons);
		CMouseEventResult platformOnMouseUp(CPoint where, CButtonState buttons);
		CMouseEventResult platformOnMouseMoved(CPoint where, CButtonState buttons);
		void platformOnMouseExited();
		// The window system ended a drag without a release (the window was hidden meanwhile).
		void platformOnMouseCancel();
		bool platformOnWheel(CPoint where, CMouseWheelAxis axis, float distance, CButtonState buttons);
		// `text` is what the key types with the current modifiers (may be empty).
		int32_t platformOnKeyDown(KeyCode& key, const UTF8String& text = "");
		int32_t platformOnKeyUp(KeyCode& key);
		// Whether a mouse drag is under way (the platform keeps the pointer meanwhile).
		bool isMouseCaptured() const { return m_mouseDownView != nullptr; }

		// Offered every key press the window system delivers before the focus view gets it
		// (not while a modal view is open); true when it used the key. Keys the host forwards
		// through the editor (onKeyDown below) do not pass here: the editor offers those itself.
		using KeyboardHook = std::function<bool(const KeyCode& key)>;
		void setKeyboardHook(KeyboardHook hook) { m_keyboardHook = std::move(hook); }

		// Keys as the editor forwards them from the host.
		int32_t onKeyDown(KeyCode& key) override;
		int32_t onKeyUp(KeyCode& key) override;
		// The text of the key being handled: what a text field inserts.
		const UTF8String& getCurrentKeyText() const { return m_keyText; }

		// Repainting: the dirty region in window pixels.
		void invalidChildRect(const CRect& rect) override;
		void invalid() override;
		// Adds a rectangle in window pixels (exposed by the window system).
		void invalidPixels(const CRect& pixels);
		bool hasDirtyRegion() const { return !m_dirty.empty(); }
		std::vector<CRect> takeDirtyRegion();
		// Draws the part `pixels` of the frame into `context` (whose origin is the window's).
		void drawFramePart(CDrawContext& context, const CRect& pixels);
		void drawRect(CDrawContext* context, const CRect& updateRect) override;

		// Helpers for views
		bool onControlModifierClick(CView* view, const CButtonState& buttons);
		void onViewRemoved(CView* view);

	private:
		void runAfterEvent();
		void updateHover(const CPoint& where, CButtonState buttons);
		void hideTooltip();
		void drawTooltip(CDrawContext& context);

		VSTGUIEditorInterface* m_editor;
		std::unique_ptr<IPlatformFrame> m_platform;
		double m_zoom = 1.0;
		BitmapInterpolationQuality m_quality = BitmapInterpolationQuality::kDefault;
		CView* m_focusView = nullptr;
		CView* m_modalView = nullptr;
		CView* m_hoverView = nullptr;
		std::vector<std::function<void()>> m_afterEvent;
		std::vector<CRect> m_dirty;
		UTF8String m_keyText;
		KeyboardHook m_keyboardHook;
		CCursorType m_cursor = kCursorDefault;

		bool m_tooltipsEnabled = false;
		uint32_t m_tooltipDelay = 1000;
		SharedPointer<CVSTGUITimer> m_tooltipTimer;
		UTF8String m_tooltipText;
		CPoint m_tooltipPos;
		CPoint m_lastMouse;
		CView* m_tooltipView = nullptr;
	};
}
