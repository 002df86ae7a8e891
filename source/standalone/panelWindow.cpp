/*
 * Gives the program its own X window for the panel through xcb and ties it to the instrument's
 * plugin. open makes the window at the size stored in the instrument's panel record, then builds
 * the K1Editor inside it and registers it with the plugin; close undoes this in reverse order.
 * idle is called over and over from the main loop: it runs the panel host's idle step, drains the
 * window's events and notes a close request or a lost display. Sizes flow both ways:
 * beforeSizeChange resizes the window to the panel's zoom, and onSizeChanged writes the panel's
 * rect back to the record kept with the state.
 */
#include "panelWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/ccontrols.h"
#include "toolkit/threadhandoff.h"
#include "toolkit/x11platform.h"
#include "jackInstrument.h"
#include "ui/k1Editor.h"

namespace standalone
{
	namespace
	{
		// Sends the request and waits for the reply; on failure the atom is XCB_ATOM_NONE. xcb
		// allocates the reply with malloc, hence free.
		xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
		{
			xcb_intern_atom_reply_t* r =
				xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
			const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
			std::free(r);
			return atom;
		}

		// Replaces a property with `size` 8-bit items. The size is passed in, not found with
		// strlen, so a text holding NULs, like WM_CLASS, goes out whole.
		void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const char* text, size_t size)
		{
			xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(size), text);
		}

		// Rounds to the nearest pixel, so a rect 399.6 wide gives a 400-pixel window rather than
		// 399.
		int pixels(double v)
		{
			return static_cast<int>(std::lround(v));
		}
	}

	PanelWindow::PanelWindow(JackInstrument& instrument)
		: m_instrument(instrument)
	{
	}

	PanelWindow::~PanelWindow()
	{
		// close checks each part, so it also tidies a window that failed halfway through open.
		close();
	}

	bool PanelWindow::open(std::string& error)
	{
		int screenIndex = 0;
		m_connection = xcb_connect(nullptr, &screenIndex);
		// The toolkit's own display check must pass as well as this connection, since the panel's
		// frame runs on the toolkit's side.
		if (!m_connection || xcb_connection_has_error(m_connection) || !q7gui::X11::isDisplayAvailable())
		{
			const char* display = std::getenv("DISPLAY");
			error = std::string("cannot open the X display ") + (display && *display ? display : "(DISPLAY is not set)");
			// close disconnects the failed connection: an xcb connection must be disconnected even
			// when it has an error.
			close();
			return false;
		}
		xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
		// Walks to the screen xcb_connect picked from DISPLAY, e.g. screen 1 for :0.1, and stops
		// early if the setup lists fewer screens.
		for (int i = 0; i < screenIndex && it.rem; ++i)
			xcb_screen_next(&it);
		const xcb_screen_t* screen = it.data;

		const k1lib::panelRecord::Rect stored = m_instrument.panelRecord().get();
		// At least 1 pixel each way, since X refuses a window of zero size.
		const int width = std::max(1, pixels(stored.right - stored.left));
		const int height = std::max(1, pixels(stored.bottom - stored.top));

		m_window = xcb_generate_id(m_connection);
		// xcb takes values in the order of their mask bits: the background pixel first, then the
		// event mask.
		const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
		xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, static_cast<uint16_t>(width),
			static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
			values);
		setText(m_connection, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, Title, std::strlen(Title));
		// Window managers read the UTF-8 title from _NET_WM_NAME and older ones from WM_NAME, so
		// both are set.
		setText(m_connection, m_window, internAtom(m_connection, "_NET_WM_NAME"), internAtom(m_connection, "UTF8_STRING"), Title,
			std::strlen(Title));
		static const char wmClass[] = "q7r\0Q7r"; // instance and class, each ending in a NUL
		// sizeof counts the final NUL, so both strings go out terminated.
		setText(m_connection, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass, sizeof(wmClass));
		m_deleteWindow = internAtom(m_connection, "WM_DELETE_WINDOW");
		// With WM_DELETE_WINDOW listed in WM_PROTOCOLS, the window manager sends a client message
		// when the user closes the window, instead of cutting the connection; idle watches for
		// that message.
		xcb_change_property(
			m_connection, XCB_PROP_MODE_REPLACE, m_window, internAtom(m_connection, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &m_deleteWindow);
		setFixedSize(width, height);
		// Mapped only after the size hints are set, so the window manager sees the fixed size when
		// it first places the window.
		xcb_map_window(m_connection, m_window);
		xcb_flush(m_connection);

		// the panel's frame is served by the toolkit's run loop, on its own connection
		q7gui::GuiThread::setCurrent();
		q7gui::X11::FrameConfig config;
		config.runLoop = getRunLoop();
		const q7gui::CRect requested(stored.left, stored.top, stored.right, stored.bottom);
		// The window id is passed as the native parent handle; this object serves as both the
		// panel host and the editor listener.
		m_panel = std::make_unique<K1Editor>(m_instrument.plugin(), reinterpret_cast<void*>(static_cast<uintptr_t>(m_window)), this, this,
			requested, q7gui::PlatformType::kDefaultNative, &config);
		frame = m_panel->getFrame();
		knobMode = q7gui::kLinearMode;
		// Records the rect the editor actually took, which may differ from the one requested.
		onSizeChanged();
		// Registered last, once the panel is fully built, so plugin reports reach only a complete
		// panel.
		m_instrument.plugin().setEditor(m_panel.get());
		return true;
	}

	void PanelWindow::close()
	{
		if (m_panel)
		{
			// detached first: no report reaches a panel being destroyed
			m_instrument.plugin().setEditor(nullptr);
			// Stores the panel's last rect in the record before the panel is destroyed, so the
			// next open starts at this size.
			onSizeChanged();
			m_panel.reset();
			frame = nullptr;
		}
		if (m_connection)
		{
			if (m_window)
				xcb_destroy_window(m_connection, m_window);
			xcb_disconnect(m_connection);
		}
		// Reset even when there was no connection, so a second close does nothing.
		m_connection = nullptr;
		m_window = 0;
	}

	void PanelWindow::idle()
	{
		// When idlePanel returns false, the window's events are left for a later call.
		if (!m_connection || !idlePanel())
			return;
		while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection))
		{
			// The mask clears the bit X sets on events sent by another client, which is how the
			// window manager's WM_DELETE_WINDOW message arrives.
			if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
				reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[0] == m_deleteWindow)
				m_closeRequested = true;
			std::free(e);
		}
		if (xcb_connection_has_error(m_connection))
			m_closeRequested = true; // the display went away
		m_instrument.plugin().flushLog();
	}

	void PanelWindow::showHandedChanges()
	{
		if (!m_panel)
			return;
		// The plugin's notices are delivered before the panel processes its notifications, so what
		// was handed over shows in the same pass.
		m_instrument.plugin().deliverEditorNotices();
		m_panel->processNotifications();
	}

	bool PanelWindow::beforeSizeChange(const q7gui::CRect& newSize, const q7gui::CRect&)
	{
		// the window follows the panel's zoom
		const int width = pixels(newSize.getWidth());
		const int height = pixels(newSize.getHeight());
		// A size of zero or less, or over 32767, would not survive the 16-bit size casts;
		// returning false keeps the old size.
		if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
			return false;
		if (m_connection && m_window)
		{
			// The fixed-size hints change before the resize request, so the window manager is not
			// holding the window at the old size.
			setFixedSize(width, height);
			const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
			xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
			xcb_flush(m_connection);
		}
		return true;
	}

	void PanelWindow::changeParameter(k1lib::EParam param, float value)
	{
		m_instrument.plugin().setParameter(param, value);
	}

	void PanelWindow::onSizeChanged()
	{
		q7gui::CRect r;
		if (m_panel && m_panel->getRect(r))
			m_instrument.panelRecord().set(
				{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)});
	}

	// The panel sets its size through its zoom control; the window manager is asked to keep the
	// window at that size (WM_NORMAL_HINTS with equal minimum and maximum).
	void PanelWindow::setFixedSize(int width, int height)
	{
		// These flags mark the minimum and maximum size fields of WM_SIZE_HINTS as set.
		constexpr uint32_t MinSize = 1u << 4;
		constexpr uint32_t MaxSize = 1u << 5;
		uint32_t hints[18] = {};
		hints[0] = MinSize | MaxSize;
		// Fields 5 and 6 are the minimum width and height, 7 and 8 the maximum; equal values pin
		// the size.
		hints[5] = hints[7] = static_cast<uint32_t>(width);
		hints[6] = hints[8] = static_cast<uint32_t>(height);
		xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
	}
}
