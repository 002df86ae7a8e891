#include "x11platform.h"

#include "cfileselector.h"

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace q7gui
{
	namespace X11
	{
		class Frame;

		// The process's connection, opened by the first frame and kept until the library
		// is unloaded (closing and reopening it is what breaks other toolkits on reopen).
		class Connection
		{
		public:
			// Opens the connection on first use.
			static Connection* get();
			// The connection if a frame has opened it, else null (never connects).
			static Connection* existing();
			~Connection();

			xcb_connection_t* conn = nullptr;
			xcb_screen_t* screen = nullptr;
			xcb_atom_t xembedInfo = XCB_NONE;
			std::map<xcb_window_t, Frame*> frames;

			xkb_context* xkbContext = nullptr;
			xkb_keymap* keymap = nullptr;
			xkb_state* state = nullptr;
			xkb_state* plainState = nullptr;
			xcb_cursor_context_t* cursorContext = nullptr;
			std::map<int, xcb_cursor_t> cursors;

			xcb_cursor_t cursor(CCursorType type);

		private:
			bool open();
			void setupKeyboard();
		};

		class Frame : public IPlatformFrame
		{
		public:
			Frame(Connection* c, CFrame* frame, xcb_window_t parent, const CRect& size);
			~Frame() override;
			bool isValid() const { return m_window != 0; }

			bool setSize(const CRect& pixels) override;
			bool getSize(CRect& pixels) const override;
			void setCursor(CCursorType type) override;
			void setKeyboardFocus(bool state) override;
			void redraw() override;

			void handleEvent(xcb_generic_event_t* ev);
			xcb_window_t window() const { return m_window; }
			CFrame* frame() const { return m_frame; }

		private:
			void copyToWindow(const CRect& r);
			// Keyboard focus: see takeFocusForKeys.
			std::vector<xcb_window_t> ancestors(xcb_window_t window) const;
			xcb_window_t currentFocus() const;
			bool keysNeedFocus(xcb_window_t focus) const;
			void takeFocusForKeys();
			void giveBackFocus();
			void forwardKey(xcb_key_press_event_t event, bool press);
			void makeBackBuffer();
			CButtonState modifiers(uint16_t state) const;

			Connection* m_c;
			CFrame* m_frame;
			xcb_window_t m_window = 0;
			xcb_window_t m_parent = 0;
			xcb_gcontext_t m_gc = 0;
			uint8_t m_depth = 24;
			int m_width;
			int m_height;
			cairo_surface_t* m_back = nullptr;
			CCursorType m_cursor = kCursorDefault;
			uint32_t m_lastPressTime = 0;
			CPoint m_lastPress;
			uint8_t m_lastButton = 0;

			bool m_pointerInside = false;
			// A text field is being edited: the window keeps the keyboard until it is done.
			bool m_textFocus = false;
			// The focus as it was before the window took it, given back when the window is done.
			bool m_holdsFocus = false;
			xcb_window_t m_savedFocus = XCB_NONE;
			// Key presses left to the host, whose releases follow them there.
			bool m_forwarded[256] = {};
		};

		// ---------------------------------------------------------------- connection

		namespace
		{
			Connection* g_connection = nullptr;
		}

		Connection* Connection::get()
		{
			static Connection connection;
			static bool tried = false;
			if (!connection.conn && !tried)
			{
				tried = true;
				if (!connection.open())
					fprintf(stderr, "q7gui: cannot connect to the X display\n");
				else
					g_connection = &connection;
			}
			return connection.conn ? &connection : nullptr;
		}

		Connection* Connection::existing()
		{
			return g_connection;
		}

		bool Connection::open()
		{
			int screenIndex = 0;
			conn = xcb_connect(nullptr, &screenIndex);
			if (!conn || xcb_connection_has_error(conn))
			{
				if (conn)
					xcb_disconnect(conn);
				conn = nullptr;
				return false;
			}
			xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
			for (int i = 0; i < screenIndex && it.rem; ++i)
				xcb_screen_next(&it);
			screen = it.data;
			const char* name = "_XEMBED_INFO";
			xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(strlen(name)), name), nullptr);
			if (reply)
			{
				xembedInfo = reply->atom;
				free(reply);
			}
			setupKeyboard();
			if (xcb_cursor_context_new(conn, screen, &cursorContext) < 0)
				cursorContext = nullptr;
			return true;
		}

		void Connection::setupKeyboard()
		{
			if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
					XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
				return;
			xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
			const int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
			if (!xkbContext || device < 0)
				return;
			keymap = xkb_x11_keymap_new_from_device(xkbContext, conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
			if (!keymap)
				return;
			state = xkb_x11_state_new_from_device(keymap, conn, device);
			plainState = xkb_state_new(keymap);
		}

		Connection::~Connection()
		{
			if (!conn)
				return;
			for (auto& c : cursors)
				xcb_free_cursor(conn, c.second);
			if (cursorContext)
				xcb_cursor_context_free(cursorContext);
			if (state)
				xkb_state_unref(state);
			if (plainState)
				xkb_state_unref(plainState);
			if (keymap)
				xkb_keymap_unref(keymap);
			if (xkbContext)
				xkb_context_unref(xkbContext);
			xcb_disconnect(conn);
		}

		xcb_cursor_t Connection::cursor(CCursorType type)
		{
			if (!cursorContext)
				return XCB_NONE;
			auto it = cursors.find(type);
			if (it != cursors.end())
				return it->second;
			static const std::map<int, std::vector<const char*>> names = {{kCursorDefault, {"left_ptr", "default", "arrow"}},
				{kCursorWait, {"watch", "wait"}}, {kCursorHSize, {"sb_h_double_arrow", "ew-resize", "size_hor"}},
				{kCursorVSize, {"sb_v_double_arrow", "ns-resize", "size_ver"}}, {kCursorSizeAll, {"fleur", "move", "size_all"}},
				{kCursorNESWSize, {"bottom_left_corner", "size_bdiag", "nesw-resize"}},
				{kCursorNWSESize, {"bottom_right_corner", "size_fdiag", "nwse-resize"}}, {kCursorCopy, {"copy", "dnd-copy"}},
				{kCursorNotAllowed, {"not-allowed", "crossed_circle"}}, {kCursorHand, {"hand2", "pointer", "openhand"}},
				{kCursorIBeam, {"xterm", "text", "ibeam"}}};
			xcb_cursor_t id = XCB_NONE;
			auto n = names.find(type);
			if (n != names.end())
			{
				for (const char* name : n->second)
				{
					id = xcb_cursor_load_cursor(cursorContext, name);
					if (id != XCB_NONE)
						break;
				}
			}
			cursors[type] = id;
			return id;
		}

		// ---------------------------------------------------------------- frame window

		Frame::Frame(Connection* c, CFrame* frame, xcb_window_t parent, const CRect& size)
			: m_c(c)
			, m_frame(frame)
			, m_parent(parent)
			, m_width(std::max(1, int(size.getWidth())))
			, m_height(std::max(1, int(size.getHeight())))
		{
			xcb_connection_t* conn = c->conn;
			xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, parent), nullptr);
			if (!geometry)
				return;
			m_depth = geometry->depth;
			free(geometry);

			m_window = xcb_generate_id(conn);
			const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK;
			const uint32_t values[] = {XCB_BACK_PIXMAP_NONE,
				XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
					XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE |
					XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE};
			xcb_void_cookie_t cookie = xcb_create_window_checked(conn, XCB_COPY_FROM_PARENT, m_window, parent, 0, 0, uint16_t(m_width),
				uint16_t(m_height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
			if (xcb_generic_error_t* error = xcb_request_check(conn, cookie))
			{
				free(error);
				m_window = 0;
				return;
			}
			// Version 0, flags XEMBED_MAPPED: hosts that embed see the window as wanting to show.
			const uint32_t xembed[2] = {0, 1};
			xcb_change_property(conn, XCB_PROP_MODE_REPLACE, m_window, c->xembedInfo, c->xembedInfo, 32, 2, xembed);
			m_gc = xcb_generate_id(conn);
			xcb_create_gc(conn, m_gc, m_window, 0, nullptr);
			makeBackBuffer();
			c->frames[m_window] = this;
			// Mapped at once: hosts that only reparent never send an embedding message.
			xcb_map_window(conn, m_window);
			xcb_flush(conn);
		}

		Frame::~Frame()
		{
			if (m_window)
			{
				m_textFocus = false;
				giveBackFocus();
				m_c->frames.erase(m_window);
				xcb_free_gc(m_c->conn, m_gc);
				xcb_destroy_window(m_c->conn, m_window);
				xcb_flush(m_c->conn);
			}
			if (m_back)
				cairo_surface_destroy(m_back);
		}

		void Frame::makeBackBuffer()
		{
			if (m_back)
				cairo_surface_destroy(m_back);
			m_back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
		}

		bool Frame::setSize(const CRect& pixels)
		{
			m_width = std::max(1, int(std::lround(pixels.getWidth())));
			m_height = std::max(1, int(std::lround(pixels.getHeight())));
			const uint32_t values[] = {uint32_t(m_width), uint32_t(m_height)};
			xcb_configure_window(m_c->conn, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
			makeBackBuffer();
			xcb_flush(m_c->conn);
			return true;
		}

		bool Frame::getSize(CRect& pixels) const
		{
			pixels = CRect(0, 0, m_width, m_height);
			return true;
		}

		void Frame::setCursor(CCursorType type)
		{
			if (type == m_cursor)
				return;
			m_cursor = type;
			const uint32_t value = m_c->cursor(type);
			xcb_change_window_attributes(m_c->conn, m_window, XCB_CW_CURSOR, &value);
			xcb_flush(m_c->conn);
		}

		void Frame::setKeyboardFocus(bool state)
		{
			m_textFocus = state;
			if (state)
			{
				if (!m_holdsFocus)
				{
					m_savedFocus = currentFocus();
					m_holdsFocus = m_savedFocus != m_window;
				}
				xcb_set_input_focus(m_c->conn, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
				xcb_flush(m_c->conn);
			}
			else if (!(m_pointerInside && m_holdsFocus && keysNeedFocus(m_savedFocus)))
				giveBackFocus();
		}

		// Keys and the pointer. X sends key presses to the focus window, or to the window under
		// the pointer when that lies inside the focus window. Hosts that embed the panel keep
		// the focus on their top-level or, as GTK does, on a hidden window of their own beside
		// the panel: then no key would ever reach the panel. So while the pointer is over the
		// panel and the host's window has the focus somewhere the keys cannot reach the panel,
		// the panel's window takes the focus, and gives it back to the same window when the
		// pointer leaves; the keys the panel does not use are sent on to that window. The focus
		// is never taken from another program: only from a window inside the panel's top-level.

		std::vector<xcb_window_t> Frame::ancestors(xcb_window_t window) const
		{
			std::vector<xcb_window_t> out;
			for (int depth = 0; window != XCB_NONE && depth < 64; ++depth)
			{
				xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c->conn, xcb_query_tree(m_c->conn, window), nullptr);
				if (!tree)
					break;
				window = tree->parent;
				free(tree);
				if (window != XCB_NONE)
					out.push_back(window);
			}
			return out;
		}

		xcb_window_t Frame::currentFocus() const
		{
			xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_c->conn, xcb_get_input_focus(m_c->conn), nullptr);
			const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
			free(reply);
			return focus;
		}

		bool Frame::keysNeedFocus(xcb_window_t focus) const
		{
			// No focus, or focus following the pointer, or on a window around the panel: the
			// keys reach the panel's window already while the pointer is over it.
			if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == m_window)
				return false;
			const std::vector<xcb_window_t> mine = ancestors(m_window);
			if (std::find(mine.begin(), mine.end(), focus) != mine.end())
				return false;
			// The top-level is the ancestor just below the root.
			const std::vector<xcb_window_t> theirs = ancestors(focus);
			if (mine.size() < 2 || theirs.empty())
				return false;
			const xcb_window_t myTop = mine[mine.size() - 2];
			const xcb_window_t theirTop = theirs.size() >= 2 ? theirs[theirs.size() - 2] : focus;
			return myTop == theirTop;
		}

		void Frame::takeFocusForKeys()
		{
			if (m_holdsFocus)
				return;
			const xcb_window_t focus = currentFocus();
			if (!keysNeedFocus(focus))
				return;
			m_savedFocus = focus;
			m_holdsFocus = true;
			xcb_set_input_focus(m_c->conn, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
			xcb_flush(m_c->conn);
		}

		void Frame::giveBackFocus()
		{
			if (!m_holdsFocus)
				return;
			m_holdsFocus = false;
			// Only if the window still has it: the user may have moved the focus elsewhere since.
			if (currentFocus() == m_window)
				xcb_set_input_focus(m_c->conn, XCB_INPUT_FOCUS_PARENT, m_savedFocus, XCB_CURRENT_TIME);
			xcb_flush(m_c->conn);
		}

		void Frame::forwardKey(xcb_key_press_event_t event, bool press)
		{
			// To the window the focus was taken from; otherwise up the panel's ancestors as if
			// the panel's window did not listen to keys.
			const bool toSaved = m_holdsFocus && m_savedFocus != XCB_NONE && m_savedFocus != XCB_INPUT_FOCUS_POINTER_ROOT;
			const xcb_window_t target = toSaved ? m_savedFocus : m_parent;
			event.event = target;
			event.child = XCB_NONE;
			xcb_send_event(m_c->conn, toSaved ? 0 : 1, target, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
				reinterpret_cast<const char*>(&event));
			xcb_flush(m_c->conn);
		}

		void Frame::redraw()
		{
			// Views changed by this idle's timers and events show now, not one idle later.
			m_frame->invalidateDirtyViews();
			if (!m_frame->hasDirtyRegion())
				return;
			const std::vector<CRect> rects = m_frame->takeDirtyRegion();
			{
				CDrawContext context(m_back);
				for (const CRect& r : rects)
				{
					CRect pixels = r;
					pixels.makeIntegral();
					pixels.bound(CRect(0, 0, m_width, m_height));
					if (pixels.isEmpty())
						continue;
					m_frame->drawFramePart(context, pixels);
				}
			}
			cairo_surface_flush(m_back);
			for (const CRect& r : rects)
				copyToWindow(r);
			xcb_flush(m_c->conn);
		}

		void Frame::copyToWindow(const CRect& rect)
		{
			CRect r = rect;
			r.makeIntegral();
			r.bound(CRect(0, 0, m_width, m_height));
			if (r.isEmpty())
				return;
			const int x = int(r.left), y = int(r.top), w = int(r.getWidth()), h = int(r.getHeight());
			const int stride = cairo_image_surface_get_stride(m_back);
			const unsigned char* data = cairo_image_surface_get_data(m_back);
			// Rows per request within the server's maximum request length.
			const size_t maxBytes = size_t(xcb_get_maximum_request_length(m_c->conn)) * 4 - 64;
			const int rowsPerRequest = std::max(1, int(maxBytes / (size_t(w) * 4)));
			std::vector<uint8_t> chunk;
			for (int row = 0; row < h; row += rowsPerRequest)
			{
				const int rows = std::min(rowsPerRequest, h - row);
				chunk.resize(size_t(w) * 4 * size_t(rows));
				for (int k = 0; k < rows; ++k)
					memcpy(chunk.data() + size_t(k) * w * 4, data + size_t(y + row + k) * stride + size_t(x) * 4, size_t(w) * 4);
				xcb_put_image(m_c->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(w), uint16_t(rows), int16_t(x),
					int16_t(y + row), 0, m_depth, uint32_t(chunk.size()), chunk.data());
			}
		}

		CButtonState Frame::modifiers(uint16_t state) const
		{
			int32_t b = 0;
			if (state & XCB_MOD_MASK_SHIFT)
				b |= kShift;
			if (state & XCB_MOD_MASK_CONTROL)
				b |= kControl;
			if (state & (XCB_MOD_MASK_1 | XCB_MOD_MASK_5))
				b |= kAlt;
			return b;
		}

		namespace
		{
			// The buttons that drag (the wheel's are only ever clicked).
			constexpr uint16_t kAnyButtonMask = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;

			unsigned char virtualKey(xkb_keysym_t sym)
			{
				switch (sym)
				{
				case XKB_KEY_BackSpace: return VKEY_BACK;
				case XKB_KEY_Tab:
				case XKB_KEY_ISO_Left_Tab: return VKEY_TAB;
				case XKB_KEY_Clear: return VKEY_CLEAR;
				case XKB_KEY_Return: return VKEY_RETURN;
				case XKB_KEY_Pause: return VKEY_PAUSE;
				case XKB_KEY_Escape: return VKEY_ESCAPE;
				case XKB_KEY_space: return VKEY_SPACE;
				case XKB_KEY_End:
				case XKB_KEY_KP_End: return VKEY_END;
				case XKB_KEY_Home:
				case XKB_KEY_KP_Home: return VKEY_HOME;
				case XKB_KEY_Left:
				case XKB_KEY_KP_Left: return VKEY_LEFT;
				case XKB_KEY_Up:
				case XKB_KEY_KP_Up: return VKEY_UP;
				case XKB_KEY_Right:
				case XKB_KEY_KP_Right: return VKEY_RIGHT;
				case XKB_KEY_Down:
				case XKB_KEY_KP_Down: return VKEY_DOWN;
				case XKB_KEY_Page_Up:
				case XKB_KEY_KP_Page_Up: return VKEY_PAGEUP;
				case XKB_KEY_Page_Down:
				case XKB_KEY_KP_Page_Down: return VKEY_PAGEDOWN;
				case XKB_KEY_Select: return VKEY_SELECT;
				case XKB_KEY_Print: return VKEY_PRINT;
				case XKB_KEY_KP_Enter: return VKEY_ENTER;
				case XKB_KEY_Insert:
				case XKB_KEY_KP_Insert: return VKEY_INSERT;
				case XKB_KEY_Delete:
				case XKB_KEY_KP_Delete: return VKEY_DELETE;
				case XKB_KEY_Help: return VKEY_HELP;
				case XKB_KEY_KP_Multiply: return VKEY_MULTIPLY;
				case XKB_KEY_KP_Add: return VKEY_ADD;
				case XKB_KEY_KP_Separator: return VKEY_SEPARATOR;
				case XKB_KEY_KP_Subtract: return VKEY_SUBTRACT;
				case XKB_KEY_KP_Decimal: return VKEY_DECIMAL;
				case XKB_KEY_KP_Divide: return VKEY_DIVIDE;
				case XKB_KEY_Num_Lock: return VKEY_NUMLOCK;
				case XKB_KEY_Scroll_Lock: return VKEY_SCROLL;
				case XKB_KEY_Shift_L:
				case XKB_KEY_Shift_R: return VKEY_SHIFT;
				case XKB_KEY_Control_L:
				case XKB_KEY_Control_R: return VKEY_CONTROL;
				case XKB_KEY_Alt_L:
				case XKB_KEY_Alt_R: return VKEY_ALT;
				default: break;
				}
				if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
					return static_cast<unsigned char>(VKEY_F1 + (sym - XKB_KEY_F1));
				return 0;
			}
		}

		void Frame::handleEvent(xcb_generic_event_t* ev)
		{
			switch (ev->response_type & 0x7f)
			{
			case XCB_EXPOSE:
			{
				auto* e = reinterpret_cast<xcb_expose_event_t*>(ev);
				m_frame->invalidPixels(CRect(e->x, e->y, e->x + e->width, e->y + e->height));
				break;
			}
			case XCB_BUTTON_PRESS:
			{
				auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
				const CPoint where(e->event_x, e->event_y);
				if (e->detail >= 4 && e->detail <= 7)
				{
					const bool vertical = e->detail <= 5;
					const float distance = (e->detail == 4 || e->detail == 6) ? 1.0f : -1.0f;
					m_frame->platformOnWheel(
						where, vertical ? kMouseWheelAxisY : kMouseWheelAxisX, vertical ? distance : -distance, modifiers(e->state));
					break;
				}
				int32_t buttons = modifiers(e->state);
				buttons |= e->detail == 1 ? kLButton : e->detail == 2 ? kMButton : e->detail == 3 ? kRButton : 0;
				if (e->detail == m_lastButton && e->time - m_lastPressTime < 250 && std::abs(where.x - m_lastPress.x) <= 5 &&
					std::abs(where.y - m_lastPress.y) <= 5)
					buttons |= kDoubleClick;
				m_lastButton = e->detail;
				m_lastPressTime = e->time;
				m_lastPress = where;
				// No grab of our own: X keeps sending a drag's motion and release to the window
				// that got the press (its implicit grab), wherever the pointer goes, and ends
				// that grab by itself when the last button is up or the window goes away.
				m_frame->platformOnMouseDown(where, buttons);
				break;
			}
			case XCB_BUTTON_RELEASE:
			{
				auto* e = reinterpret_cast<xcb_button_release_event_t*>(ev);
				if (e->detail >= 4 && e->detail <= 7)
					break;
				int32_t buttons = modifiers(e->state);
				buttons |= e->detail == 1 ? kLButton : e->detail == 2 ? kMButton : e->detail == 3 ? kRButton : 0;
				m_frame->platformOnMouseUp(CPoint(e->event_x, e->event_y), buttons);
				break;
			}
			case XCB_MOTION_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
				int32_t buttons = modifiers(e->state);
				if (e->state & XCB_BUTTON_MASK_1)
					buttons |= kLButton;
				if (e->state & XCB_BUTTON_MASK_2)
					buttons |= kMButton;
				if (e->state & XCB_BUTTON_MASK_3)
					buttons |= kRButton;
				// A drag whose buttons are up without a release reaching us (the window was
				// hidden meanwhile) is over.
				if (m_frame->isMouseCaptured() && !(e->state & kAnyButtonMask))
					m_frame->platformOnMouseCancel();
				m_frame->platformOnMouseMoved(CPoint(e->event_x, e->event_y), buttons);
				break;
			}
			case XCB_LEAVE_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(ev);
				if (e->mode == XCB_NOTIFY_MODE_NORMAL && !m_frame->isMouseCaptured())
					m_frame->platformOnMouseExited();
				if (e->mode != XCB_NOTIFY_MODE_GRAB && e->detail != XCB_NOTIFY_DETAIL_INFERIOR)
				{
					m_pointerInside = false;
					if (!m_textFocus)
						giveBackFocus();
				}
				break;
			}
			case XCB_FOCUS_OUT:
			{
				auto* e = reinterpret_cast<xcb_focus_out_event_t*>(ev);
				if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB)
					break;
				if (m_holdsFocus && !m_textFocus)
				{
					// Taken from the panel by someone else: theirs now, and not taken back.
					if (currentFocus() != m_window)
						m_holdsFocus = false;
				}
				else if (m_pointerInside && !m_textFocus)
					// The host moved its focus while the pointer is over the panel.
					takeFocusForKeys();
				break;
			}
			case XCB_UNMAP_NOTIFY:
				// Hidden by the host mid-drag: X ends the grab, the release goes elsewhere.
				if (m_frame->isMouseCaptured())
					m_frame->platformOnMouseCancel();
				break;
			case XCB_ENTER_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(ev);
				if (m_frame->isMouseCaptured() && !(e->state & kAnyButtonMask))
					m_frame->platformOnMouseCancel();
				const uint32_t value = m_c->cursor(m_cursor);
				xcb_change_window_attributes(m_c->conn, m_window, XCB_CW_CURSOR, &value);
				if (e->mode != XCB_NOTIFY_MODE_GRAB)
				{
					m_pointerInside = true;
					takeFocusForKeys();
				}
				break;
			}
			case XCB_KEY_PRESS:
			case XCB_KEY_RELEASE:
			{
				auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
				if (!m_c->state)
					break;
				const uint32_t mods = e->state & 0xff;
				xkb_state_update_mask(m_c->state, mods & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0,
					mods & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0, 0, (e->state >> 13) & 3);
				KeyCode key{};
				if (e->state & XCB_MOD_MASK_SHIFT)
					key.modifier |= MODIFIER_SHIFT;
				if (e->state & XCB_MOD_MASK_CONTROL)
					key.modifier |= MODIFIER_CONTROL;
				if (e->state & (XCB_MOD_MASK_1 | XCB_MOD_MASK_5))
					key.modifier |= MODIFIER_ALTERNATE;
				const xkb_keysym_t plain = xkb_state_key_get_one_sym(m_c->plainState, e->detail);
				key.virt = virtualKey(plain);
				if (!key.virt)
					key.character = int32_t(xkb_keysym_to_utf32(plain));
				if ((ev->response_type & 0x7f) == XCB_KEY_PRESS)
				{
					char text[16] = {0};
					xkb_state_key_get_utf8(m_c->state, e->detail, text, sizeof text);
					const bool used = m_frame->platformOnKeyDown(key, text) == 1;
					m_forwarded[e->detail] = !used;
					if (!used)
						forwardKey(*e, true);
				}
				else
				{
					const bool used = m_frame->platformOnKeyUp(key) == 1;
					if (!used && m_forwarded[e->detail])
						forwardKey(*e, false);
					m_forwarded[e->detail] = false;
				}
				break;
			}
			default: break;
			}
		}

		// ---------------------------------------------------------------- run loop

		RunLoop& RunLoop::instance()
		{
			static RunLoop loop;
			return loop;
		}

		int RunLoop::processEvents()
		{
			Connection* c = Connection::existing();
			if (!c || c->frames.empty())
				return 0;
			if (xcb_connection_has_error(c->conn))
				return 0;
			std::vector<xcb_generic_event_t*> events;
			while (xcb_generic_event_t* ev = xcb_poll_for_event(c->conn))
				events.push_back(ev);
			int dispatched = 0;
			for (size_t i = 0; i < events.size(); ++i)
			{
				xcb_generic_event_t* ev = events[i];
				const uint8_t type = ev->response_type & 0x7f;
				// Of a run of motions in one window only the last one counts.
				if (type == XCB_MOTION_NOTIFY && i + 1 < events.size() && (events[i + 1]->response_type & 0x7f) == XCB_MOTION_NOTIFY &&
					reinterpret_cast<xcb_motion_notify_event_t*>(events[i + 1])->event ==
						reinterpret_cast<xcb_motion_notify_event_t*>(ev)->event)
				{
					free(ev);
					continue;
				}
				xcb_window_t window = 0;
				switch (type)
				{
				case XCB_EXPOSE: window = reinterpret_cast<xcb_expose_event_t*>(ev)->window; break;
				case XCB_FOCUS_IN:
				case XCB_FOCUS_OUT: window = reinterpret_cast<xcb_focus_out_event_t*>(ev)->event; break;
				case XCB_UNMAP_NOTIFY: window = reinterpret_cast<xcb_unmap_notify_event_t*>(ev)->window; break;
				case XCB_BUTTON_PRESS:
				case XCB_BUTTON_RELEASE:
				case XCB_MOTION_NOTIFY:
				case XCB_KEY_PRESS:
				case XCB_KEY_RELEASE:
				case XCB_ENTER_NOTIFY:
				case XCB_LEAVE_NOTIFY: window = reinterpret_cast<xcb_button_press_event_t*>(ev)->event; break;
				default: break;
				}
				auto it = c->frames.find(window);
				if (it != c->frames.end())
				{
					// The frame may close while handling; keep it alive for the call.
					CFrame* frame = it->second->frame();
					frame->remember();
					it->second->handleEvent(ev);
					frame->forget();
					++dispatched;
				}
				free(ev);
			}
			// What handling the events asked of the server (cursors, focus) goes out now, not
			// with the next painting, which may be long in coming.
			xcb_flush(c->conn);
			return dispatched;
		}

		void RunLoop::redrawFrames()
		{
			Connection* c = Connection::existing();
			if (!c)
				return;
			std::vector<Frame*> frames;
			for (auto& f : c->frames)
				frames.push_back(f.second);
			for (Frame* f : frames)
				f->redraw();
		}

		void RunLoop::idle()
		{
			q7gui::RunLoop::instance().processTimers();
			CNewFileSelector::processPending();
			processEvents();
			redrawFrames();
		}

		bool isDisplayAvailable()
		{
			return Connection::get() != nullptr;
		}

		uint32_t getFrameWindow(CFrame* frame)
		{
			auto* f = dynamic_cast<Frame*>(frame ? frame->getPlatformFrame() : nullptr);
			return f ? f->window() : 0;
		}
	}

	bool CFrame::open(void* parent, PlatformType type, IPlatformFrameConfig* config)
	{
		if (!parent || m_platform)
			return false;
		X11::Connection* c = X11::Connection::get();
		if (!c)
			return false;
		auto platform = std::make_unique<X11::Frame>(c, this, xcb_window_t(reinterpret_cast<uintptr_t>(parent)), m_size);
		if (!platform->isValid())
			return false;
		m_platform = std::move(platform);
		invalid();
		// Painted at once, so the host never shows an empty rectangle; the round trip makes
		// sure the server has drawn it before the host's call returns.
		m_platform->redraw();
		free(xcb_get_input_focus_reply(c->conn, xcb_get_input_focus(c->conn), nullptr));
		return true;
	}
}
