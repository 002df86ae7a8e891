/*
 * Hosts a VST plug-in's editor in an X window through xcb, can save that window as a PNG, and
 * rewrites the editor size kept in a plug-in's bank chunk. runGui loads and opens the plug-in,
 * optionally patches its chunk through setEditorSizeInChunk so the editor opens at a chosen size,
 * creates a window of the editor's size and passes its id to effEditOpen, then idles the editor on
 * a fixed period while polling X events. The plug-in can resize the window through the host's size
 * handler. For a screenshot, savePng copies the window's pixels into a cairo surface under the
 * output's temporary name, and PendingOutputs then commits it.
 */
#include "guiHost.h"

#include "inputs.h"
#include "outputFiles.h"
#include "pluginHost.h"
#include "supervisor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#ifdef VSTHOST_GUI
#include <cairo.h>
#include <xcb/xcb.h>
#endif

namespace vsthost
{

	namespace
	{

		// Reads the four bytes at `at` as a little-endian unsigned 32-bit value; the caller makes
		// sure at + 3 lies inside b.
		uint32_t readU32(const std::string& b, size_t at)
		{
			return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
				uint32_t(uint8_t(b[at + 3])) << 24;
		}

		// Overwrites b[at..at+3] in place with v, lowest byte first; b must already be that long.
		void writeU32(std::string& b, size_t at, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
				b[at + i] = char(uint8_t(v >> (8 * i)));
		}

	} // namespace

	// Each size read from the chunk is checked against its length before use, so a chunk of
	// another layout returns false with nothing written. Example: a config size of 12 and 3
	// parameters put the count at 20, the custom size at 36 (it must be 20) and the record at 40,
	// whose first word must be 1; left and top at 44 and 48 become 0, right and bottom at 52 and
	// 56 take width and height, and the chunk needs at least 60 bytes.
	bool setEditorSizeInChunk(std::string& chunk, int width, int height)
	{
		// version, config size, config, parameter count, parameters, custom size, custom record
		if (chunk.size() < 8 || readU32(chunk, 0) != 2)
			return false;
		size_t at = 8 + size_t(readU32(chunk, 4));
		if (at + 4 > chunk.size())
			return false;
		const size_t parameters = readU32(chunk, at);
		// Each parameter takes four bytes, so a larger count cannot fit; refusing it here also
		// keeps 4 * parameters small enough that the sum below cannot wrap.
		if (parameters > chunk.size() / 4)
			return false;
		at += 4 + 4 * parameters;
		// There must be room for the 4-byte custom size and the 20-byte record, the size word must
		// be 20 and the record's first word 1.
		if (at + 4 + 20 > chunk.size() || readU32(chunk, at) != 20 || readU32(chunk, at + 4) != 1)
			return false;
		const size_t record = at + 4;
		// Left and top are zeroed, so right and bottom alone give the editor's width and height.
		writeU32(chunk, record + 4, 0);
		writeU32(chunk, record + 8, 0);
		writeU32(chunk, record + 12, uint32_t(width));
		writeU32(chunk, record + 16, uint32_t(height));
		return true;
	}

#ifndef VSTHOST_GUI

	bool guiAvailable()
	{
		return false;
	}

	int runGui(const GuiOptions&, std::FILE*)
	{
		// A gui command on a build without X11 fails with the usage status rather than the plug-in
		// status.
		std::fprintf(messages(), "vsthost: this build of vsthost has no X11 support, so it cannot open editors\n");
		return kExitUsage;
	}

#else

	bool guiAvailable()
	{
		return true;
	}

	namespace
	{

		double now()
		{
			// Monotonic time, unaffected by clock changes; it times the editor's opening and paces
			// the idle loop.
			timespec ts;
			clock_gettime(CLOCK_MONOTONIC, &ts);
			return ts.tv_sec + ts.tv_nsec * 1e-9;
		}

		xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
		{
			xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
			// A failed request gives a null reply, which becomes XCB_ATOM_NONE; std::free accepts
			// the null pointer.
			const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
			std::free(r);
			return atom;
		}

		// The window's pixels (children included) as a PNG written beside `path` (NAME.part).
		bool savePng(xcb_connection_t* c, xcb_window_t window, const std::string& path, std::string& error)
		{
			xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
			if (!g)
			{
				error = "cannot read the window's size";
				return false;
			}
			const int w = g->width, h = g->height, depth = g->depth;
			std::free(g);
			// Z_PIXMAP with an all-ones plane mask asks for whole pixels of every plane over the
			// full window.
			xcb_get_image_reply_t* img =
				xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
			if (!img)
			{
				error = "cannot read the window's pixels";
				return false;
			}
			const int length = xcb_get_image_data_length(img);
			// The copy below takes four bytes per pixel, so a depth under 24 or a reply shorter
			// than w * h * 4 bytes is refused before any memcpy.
			if (depth < 24 || length < w * h * 4)
			{
				std::free(img);
				error = "the display's pixel format is not 24-bit colour in 32-bit pixels";
				return false;
			}
			// 32-bit pixels with blue in the lowest byte: cairo's RGB24 on a little-endian machine.
			cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
			const uint8_t* src = xcb_get_image_data(img);
			// The server's rows may carry padding; the reply length over the row count gives the
			// source row pitch, while cairo's own stride is used for the destination.
			const int srcStride = length / h;
			uint8_t* dst = cairo_image_surface_get_data(s);
			const int dstStride = cairo_image_surface_get_stride(s);
			// cairo's image memory is written directly, so the surface is flushed first and marked
			// dirty afterwards.
			cairo_surface_flush(s);
			for (int y = 0; y < h; ++y)
				std::memcpy(dst + y * dstStride, src + y * srcStride, size_t(w) * 4);
			cairo_surface_mark_dirty(s);
			std::free(img);
			// The PNG goes to the temporary name only; the caller's commit moves it to path once
			// everything has succeeded.
			const std::string part = partPath(path);
			const cairo_status_t status = cairo_surface_write_to_png(s, part.c_str());
			cairo_surface_destroy(s);
			if (status != CAIRO_STATUS_SUCCESS)
			{
				error = "cannot write " + part + ": " + cairo_status_to_string(status);
				return false;
			}
			return true;
		}

	} // namespace

	int runGui(const GuiOptions& o, std::FILE* report)
	{
		int screenIndex = 0;
		xcb_connection_t* c = xcb_connect(nullptr, &screenIndex);
		if (!c || xcb_connection_has_error(c))
		{
			const char* display = std::getenv("DISPLAY");
			std::fprintf(messages(), "vsthost: cannot open the X display %s\n", display && *display ? display : "(DISPLAY is not set)");
			if (c)
				xcb_disconnect(c);
			return kExitUsage;
		}
		xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
		// Steps to the screen xcb_connect named, stopping early if the setup lists fewer screens.
		for (int i = 0; i < screenIndex && it.rem; ++i)
			xcb_screen_next(&it);
		xcb_screen_t* screen = it.data;

		PluginHost host;
		std::string error;
		if (!host.load(o.plugin, error))
		{
			xcb_disconnect(c);
			std::fprintf(messages(), "vsthost: %s\n", error.c_str());
			return kExitPlugin;
		}
		host.dispatch(effOpen);
		host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.f);
		host.dispatch(effSetBlockSize, 0, 512);
		if (!(host.effect()->flags & effFlagsHasEditor))
		{
			host.close();
			xcb_disconnect(c);
			std::fprintf(messages(), "vsthost: %s has no editor\n", o.plugin.c_str());
			return kExitPlugin;
		}

		// Zoom works by rewriting the editor size in the bank chunk and handing it back before the
		// editor's rect is asked for; zoom 0.5 gives 1280 x 720. A chunk of another layout, or an
		// effSetChunk answer of 0, ends the run with the plug-in status.
		if (o.zoom > 0)
		{
			void* data = nullptr;
			const VstIntPtr size = host.dispatch(effGetChunk, 0, 0, &data);
			std::string chunk = size > 0 && data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
			if (!setEditorSizeInChunk(chunk, int(std::lround(2560 * o.zoom)), int(std::lround(1440 * o.zoom))) ||
				host.dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), chunk.data()) == 0)
			{
				host.close();
				xcb_disconnect(c);
				std::fprintf(messages(), "vsthost: --zoom: the plug-in's state holds no editor size in the Q7r layout\n");
				return kExitPlugin;
			}
		}

		ERect* rect = nullptr;
		host.dispatch(effEditGetRect, 0, 0, &rect);
		int width = rect ? rect->right - rect->left : 0;
		int height = rect ? rect->bottom - rect->top : 0;
		// A null rect or a size of zero or less falls back to 640 x 360, so a window is always
		// created.
		if (width <= 0 || height <= 0)
		{
			width = 640;
			height = 360;
		}

		const xcb_window_t window = xcb_generate_id(c);
		const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
		xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
			XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
		const std::string title = "vsthost: " + host.queryString(effGetEffectName);
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()), title.data());
		// With WM_DELETE_WINDOW listed in WM_PROTOCOLS, closing the window arrives as a client
		// message, which the loop below turns into `closed`.
		const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
		const xcb_atom_t deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
		xcb_map_window(c, window);
		xcb_flush(c);

		// Sizes outside 1..32767 are refused with false. The handler captures c and window by
		// reference, so it is removed before either goes away.
		host.setSizeWindowHandler(
			[&](int w, int h)
			{
				if (w <= 0 || h <= 0 || w > 32767 || h > 32767)
					return false;
				const uint32_t size[] = {uint32_t(w), uint32_t(h)};
				xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
				xcb_flush(c);
				return true;
			});

		const double opening = now();
		host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window)));
		const double opened = now();
		std::fprintf(report, "editor:          opened at %d x %d in %.0f ms\n", width, height, (opened - opening) * 1000);

		// About 30 idle calls a second, until the time is up or the window is closed.
		const double seconds = o.seconds >= 0 ? o.seconds : (o.screenshot.empty() ? -1 : 4.0);
		const double period = 1.0 / 30;
		double next = now();
		bool closed = false;
		while (!closed)
		{
			host.dispatch(effEditIdle);
			heartbeat();
			while (xcb_generic_event_t* e = xcb_poll_for_event(c))
			{
				// Masking with 0x7f drops the bit X sets on events sent by another client, so a
				// window manager's close message still matches.
				if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
					reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[0] == deleteWindow)
					closed = true;
				std::free(e);
			}
			// A broken connection ends the loop instead of idling without a display.
			if (xcb_connection_has_error(c))
				break;
			if (seconds >= 0 && now() - opened >= seconds)
				break;
			// Each deadline is one period after the previous one, so small delays do not add up;
			// after a late call next restarts from now, so no burst of idle calls follows.
			next += period;
			const double wait = next - now();
			if (wait > 0)
				usleep(useconds_t(wait * 1e6));
			else
				next = now();
		}

		int status = kExitOk;
		if (!o.screenshot.empty())
		{
			// One more idle call lets the editor draw its latest state; the GetInputFocus round
			// trip makes the server finish every earlier request before the pixels are read.
			host.dispatch(effEditIdle);
			xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
			std::free(sync);
			PendingOutputs outputs;
			outputs.add(o.screenshot);
			if (savePng(c, window, o.screenshot, error) && outputs.commit(error))
			{
				std::fprintf(report, "screenshot:      %s\n", o.screenshot.c_str());
			}
			else
			{
				outputs.discard();
				std::fprintf(messages(), "vsthost: --screenshot: %s\n", error.c_str());
				status = kExitUsage;
			}
		}

		// The editor closes while its window still exists, and the size handler is cleared before
		// the plug-in is closed.
		host.dispatch(effEditClose);
		host.setSizeWindowHandler(nullptr);
		host.close();
		xcb_destroy_window(c, window);
		xcb_disconnect(c);
		return status;
	}

#endif

} // namespace vsthost
