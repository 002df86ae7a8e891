// The plug-in's own editor on a real X server, opened the way a host opens it: the built
// plug-in is loaded with dlopen, a host-like window is made, and the editor is opened, idled,
// resized and closed through the plug-in's dispatcher only.
//
//   test_editor_xvfb PLUGIN.so OUTDIR [--vsthost PATH]  the panel, its picture, clicks and drags;
//                                                      with vsthost, its gui command too
//   test_editor_xvfb PLUGIN.so OUTDIR --cycles N       opens and closes the editor N times
//   test_editor_xvfb PLUGIN.so OUTDIR --automation S   S seconds of automation and audio on two
//                                                      other threads while the editor is open
//   test_editor_xvfb PLUGIN.so OUTDIR --echoes         a host that, like Ardour, takes the
//                                                      plug-in's MIDI only inside processReplacing:
//                                                      200 panel edits and two requests
//
// Exits 77 (skipped) when Xvfb or xdotool is missing.

#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <iterator>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/engineTestUtil.h"
#include "toolkit/cframe.h"
#include "toolkit/cvstguitimer.h"
#include "toolkit/render.h"
#include "k1lib/log/logging.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/facade/stateChunk.h"
#include "vst/aeffect.h"
#include "ui/k1Editor.h"
#include "xvfbSession.h"

using namespace xvfbtest;

// Fontconfig keeps a few bytes of its configuration unreachable after loading it once per
// process; sanitizer builds should not count that system library's leak.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

// Allocations made by the audio thread inside the plug-in (its host callbacks excluded) are
// counted in the plain build; the sanitizers bring their own allocator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define Q7R_COUNT_ALLOCATIONS 1
namespace
{
	thread_local bool t_counting = false;
	std::atomic<long> g_allocations{0};
	void countAllocation()
	{
		if (t_counting)
			g_allocations.fetch_add(1, std::memory_order_relaxed);
	}
}
#include "countingAllocator.h"
#else
namespace
{
	thread_local bool t_counting = false;
}
#endif

namespace
{
	// The host: what the plug-in asked of it, and the window it resizes on request.
	struct Host
	{
		std::mutex lock;
		std::vector<std::pair<int32_t, float>> automations;
		std::vector<std::vector<uint8_t>> sysex;
		std::vector<std::pair<int, int>> sizeRequests;
		XvfbSession* x = nullptr;
		xcb_window_t window = 0;
		// Like Ardour: MIDI from the plug-in is kept only while the host's audio thread is inside
		// processReplacing; the rest is dropped (and counted here).
		bool onlyWhileProcessing = false;
		long droppedOutside = 0;
	};
	Host g_host;
	thread_local bool t_processing = false;

	intptr_t hostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
	{
		// The host's own time is not the plug-in's.
		const bool counting = t_counting;
		t_counting = false;
		struct Restore
		{
			bool value;
			~Restore() { t_counting = value; }
		} restore{counting};
		switch (opcode)
		{
		case audioMasterVersion: return 2400;
		case audioMasterAutomate:
		{
			std::lock_guard<std::mutex> l(g_host.lock);
			g_host.automations.emplace_back(index, opt);
			return 0;
		}
		case audioMasterProcessEvents:
		{
			std::lock_guard<std::mutex> l(g_host.lock);
			if (g_host.onlyWhileProcessing && !t_processing)
			{
				++g_host.droppedOutside;
				return 0;
			}
			const auto* events = static_cast<const VstEvents*>(ptr);
			for (int32_t i = 0; events && i < events->numEvents; ++i)
				if (events->events[i]->type == kVstSysExType)
				{
					const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(events->events[i]);
					const auto* b = reinterpret_cast<const uint8_t*>(s->sysexDump);
					g_host.sysex.emplace_back(b, b + s->dumpBytes);
				}
			return 1;
		}
		case audioMasterCanDo: return ptr && strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? 1 : 0;
		case audioMasterSizeWindow:
		{
			std::lock_guard<std::mutex> l(g_host.lock);
			g_host.sizeRequests.emplace_back(int(index), int(value));
			if (g_host.x && g_host.window)
				g_host.x->resizeWindow(g_host.window, int(index), int(value));
			return 1;
		}
		default: return 0;
		}
	}

	struct Plugin
	{
		void* library = nullptr;
		AEffect* effect = nullptr;

		bool load(const std::string& path)
		{
			library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
			auto entry = library ? reinterpret_cast<VstPluginEntryProc>(dlsym(library, "VSTPluginMain")) : nullptr;
			effect = entry ? entry(&hostCallback) : nullptr;
			if (!effect)
				return false;
			call(effSetSampleRate, 0, 0, nullptr, 44100.0f);
			call(effSetBlockSize, 0, 256);
			call(effOpen);
			call(effMainsChanged, 0, 1);
			return true;
		}
		~Plugin()
		{
			if (effect)
				call(effClose);
			if (library)
				dlclose(library);
		}
		intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) const
		{
			return effect->dispatcher(effect, opcode, index, value, ptr, opt);
		}
		struct Size
		{
			int w, h;
		};
		Size rect() const
		{
			ERect* r = nullptr;
			call(effEditGetRect, 0, 0, &r);
			return r ? Size{r->right - r->left, r->bottom - r->top} : Size{0, 0};
		}
	};

	// Idle as a host does, about 30 times a second.
	void idleFor(const Plugin& p, int ms)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		while (std::chrono::steady_clock::now() < end)
		{
			p.call(effEditIdle);
			std::this_thread::sleep_for(std::chrono::milliseconds(33));
		}
	}

	// The same panel drawn offscreen in this process, at the same zoom and after the same time
	// on a virtual clock: the picture the window must show.
	struct Reference
	{
		enginetest::QuietHost host;
		std::unique_ptr<k1lib::Plugin> plugin = std::make_unique<k1lib::Plugin>(&host);
		std::unique_ptr<K1Editor> editor;
		uint64_t clock = 0;

		explicit Reference(const q7gui::CRect& rect)
		{
			q7gui::RunLoop::instance().setClock([this] { return clock; });
			editor = std::make_unique<K1Editor>(*plugin, nullptr, nullptr, nullptr, rect);
		}
		~Reference()
		{
			editor.reset();
			q7gui::RunLoop::instance().setClock(nullptr);
		}
		void advance(uint64_t ms)
		{
			for (uint64_t t = 0; t < ms; t += 10)
			{
				clock += 10;
				q7gui::RunLoop::instance().processTimers();
			}
		}
		cairo_surface_t* draw() const
		{
			q7gui::CFrame* frame = editor->getFrame();
			const q7gui::CRect size = frame->getViewSize();
			cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(size.getWidth()), int(size.getHeight()));
			{
				q7gui::CDrawContext context(s);
				frame->drawFramePart(context, size);
			}
			cairo_surface_flush(s);
			return s;
		}
		// The centre of a view in window pixels.
		q7gui::CPoint centre(const std::string& name) const
		{
			q7gui::CView* v = editor->initView<q7gui::CView>(name);
			q7gui::CPoint c = v ? v->getViewSize().getCenter() : q7gui::CPoint();
			if (v)
				v->translateToGlobal(c);
			return c;
		}
	};

	// Mean channel difference and the share of pixels that differ by more than 32 in a channel.
	std::pair<double, double> compare(cairo_surface_t* a, cairo_surface_t* b, const std::string& diffPath)
	{
		const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
		if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
			return {255.0, 1.0};
		cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
		const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b), sd = cairo_image_surface_get_stride(diff);
		const uint8_t* pa = cairo_image_surface_get_data(a);
		const uint8_t* pb = cairo_image_surface_get_data(b);
		uint8_t* pd = cairo_image_surface_get_data(diff);
		double sum = 0;
		long far = 0;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
			{
				int worst = 0;
				for (int c = 0; c < 3; ++c)
				{
					const int d = std::abs(int(pa[y * sa + 4 * x + c]) - int(pb[y * sb + 4 * x + c]));
					sum += d;
					worst = std::max(worst, d);
					pd[y * sd + 4 * x + c] = uint8_t(std::min(255, d * 4));
				}
				far += worst > 32;
			}
		cairo_surface_mark_dirty(diff);
		q7gui::writePng(diff, diffPath);
		cairo_surface_destroy(diff);
		return {sum / (3.0 * w * h), double(far) / (double(w) * h)};
	}

	int32_t paramIndex(k1lib::EParam p)
	{
		return int32_t(p);
	}

	float automationOf(k1lib::EParam p, size_t from)
	{
		std::lock_guard<std::mutex> l(g_host.lock);
		for (size_t i = g_host.automations.size(); i > from; --i)
			if (g_host.automations[i - 1].first == paramIndex(p))
				return g_host.automations[i - 1].second;
		return -1.0f;
	}

	size_t automationCount()
	{
		std::lock_guard<std::mutex> l(g_host.lock);
		return g_host.automations.size();
	}

	std::string xy(double v)
	{
		return std::to_string(int(std::lround(v)));
	}

	// Before the host's first idle call the window already shows the panel as it is drawn
	// offscreen at the same moment: at its zoom, the play page only, the LCD still dark.
	void checkFirstFrame(XvfbSession& x, xcb_window_t window, int w, int h, const std::string& path)
	{
		cairo_surface_t* first = x.grab(window, w, h);
		q7gui::writePng(first, path + ".png");
		Reference atOpening(q7gui::CRect(0, 0, w, h));
		cairo_surface_t* expected = atOpening.draw();
		const auto [mean, share] = compare(first, expected, path + "_diff.png");
		char text[200];
		snprintf(text, sizeof text,
			"at %d x %d, before the first idle the window shows the offscreen panel (mean difference %.2f, %.3f%% of pixels "
			"differ)",
			w, h, mean, share * 100);
		check(mean < 2.0 && share < 0.005, text);
		cairo_surface_destroy(expected);
		cairo_surface_destroy(first);
	}

	// Whether a panel button shows its green (active) picture, read beside its caption.
	bool isGreen(cairo_surface_t* shot, const q7gui::CPoint& button)
	{
		const q7gui::CColor c = q7gui::getPixel(shot, int(button.x), int(button.y - 10));
		return c.green > c.red + 40 && c.green > c.blue + 20;
	}

	// The key presses that reach `window` on the host's connection: (keycode, sent by a client).
	std::vector<std::pair<uint8_t, bool>> keyPressesFor(xcb_connection_t* c, xcb_window_t window)
	{
		std::vector<std::pair<uint8_t, bool>> keys;
		while (xcb_generic_event_t* e = xcb_poll_for_event(c))
		{
			if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
			{
				auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
				if (k->event == window)
					keys.emplace_back(k->detail, (e->response_type & 0x80) != 0);
			}
			free(e);
		}
		return keys;
	}

	uint8_t keycodeOf(xcb_connection_t* c, xcb_keysym_t sym)
	{
		const xcb_setup_t* setup = xcb_get_setup(c);
		const uint8_t first = setup->min_keycode, count = uint8_t(setup->max_keycode - first + 1);
		xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
		uint8_t found = 0;
		if (map)
		{
			const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
			for (int k = 0; k < count && !found; ++k)
				for (int i = 0; i < map->keysyms_per_keycode; ++i)
					if (syms[k * map->keysyms_per_keycode + i] == sym)
						found = uint8_t(first + k);
			free(map);
		}
		return found;
	}

	// A host that keeps the keyboard focus on a hidden window of its own beside the panel (as
	// GTK's windows do), and does not forward keys: typed over the panel, the page keys act on
	// it and stay with it; other keys go on to the host's window; the host gets its focus back
	// when the pointer leaves. Then the host-forwarded keys (effEditKeyDown).
	template <typename MoveTo>
	void keysTest(const Plugin& p, XvfbSession& x, const std::string& xdotool, xcb_window_t window, const Reference& reference, int w,
		int h, MoveTo moveTo)
	{
		xcb_connection_t* c = x.host();
		// The user comes from elsewhere in the host's window.
		moveTo(w + 50.0, h + 50.0);
		idleFor(p, 100);
		const xcb_window_t focusWindow = xcb_generate_id(c);
		const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
		xcb_create_window(
			c, 0, focusWindow, window, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
		xcb_map_window(c, focusWindow);
		xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, focusWindow, XCB_CURRENT_TIME);
		free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
		keyPressesFor(c, focusWindow);

		const q7gui::CPoint edit = reference.centre("btModeEdit"), play = reference.centre("btModePlay");
		const q7gui::CPoint source2 = reference.centre("btEditSourceB");
		auto shows = [&](const q7gui::CPoint& button)
		{
			cairo_surface_t* shot = x.grab(window, w, h);
			const bool green = isGreen(shot, button);
			cairo_surface_destroy(shot);
			return green;
		};
		check(shows(play) && !shows(edit), "the play page is shown");

		// The pointer over the panel, away from its controls.
		moveTo(w * 0.6, h * 0.05);
		idleFor(p, 150);
		run({xdotool, "key", "2"});
		idleFor(p, 150);
		check(shows(edit) && shows(source2), "key 2 typed over the panel shows the edit page of source 2");
		check(keyPressesFor(c, focusWindow).empty(), "the panel's key does not reach the host as well");
		run({xdotool, "key", "x"});
		idleFor(p, 150);
		const auto passed = keyPressesFor(c, focusWindow);
		check(passed.size() == 1 && passed[0].first == keycodeOf(c, 'x'), "a key the panel does not use goes on to the host's window");

		moveTo(w + 50.0, h + 50.0);
		idleFor(p, 150);
		xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
		check(focus && focus->focus == focusWindow, "the host's window has the focus back once the pointer leaves the panel");
		free(focus);
		run({xdotool, "key", "p"});
		idleFor(p, 150);
		check(shows(edit), "with the pointer elsewhere the panel takes no key");
		check(keyPressesFor(c, focusWindow).size() == 1, "the host gets it");

		// Forwarded by the host: used keys answer 1, others 0 (left to the host).
		const intptr_t used = p.call(effEditKeyDown, 'p', 0, nullptr, 0.0f);
		idleFor(p, 100);
		check(used == 1 && shows(play) && !shows(edit), "the host's key P shows the play page and is reported used");
		check(p.call(effEditKeyDown, 'x', 0, nullptr, 0.0f) == 0, "the host's key X is left to the host");
		check(p.call(effEditKeyDown, 'p', 0, nullptr, 0.0f) == 0, "P on the play page changes nothing and is left to the host");
		idleFor(p, 100);
		xcb_destroy_window(c, focusWindow);
		xcb_flush(c);
	}

	int panelTest(const Plugin& p, XvfbSession& x, const std::string& xdotool, const std::string& outDir)
	{
		const auto size = p.rect();
		check(size.w == 1024 && size.h == 576, "the editor asks for 1024 x 576 before it opens");
		const xcb_window_t window = x.createWindow(size.w, size.h);
		g_host.x = &x;
		g_host.window = window;

		const auto opening = std::chrono::steady_clock::now();
		check(p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) == 1, "effEditOpen succeeds");
		const double openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();
		printf("opening the editor took %.0f ms (first in this process)\n", openMs);
		const xcb_window_t child = x.firstChild(window);
		check(child != 0 && x.isViewable(child), "the panel is a viewable child of the host window");

		checkFirstFrame(x, window, size.w, size.h, outDir + "/editor_xvfb_first");
		const auto idling = std::chrono::steady_clock::now();
		p.call(effEditIdle);
		printf("the first idle call took %.0f ms\n",
			std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - idling).count());

		// After the LCD's start-up sequence (one second dark, two seconds of greeting).
		idleFor(p, 3500);
		cairo_surface_t* shot = x.grab(window, size.w, size.h);
		q7gui::writePng(shot, outDir + "/editor_xvfb.png");
		Reference reference(q7gui::CRect(0, 0, size.w, size.h));
		reference.advance(3500);
		cairo_surface_t* expected = reference.draw();
		q7gui::writePng(expected, outDir + "/editor_offscreen.png");
		const auto [mean, share] = compare(shot, expected, outDir + "/editor_diff.png");
		char text[160];
		snprintf(
			text, sizeof text, "the window shows the offscreen picture (mean difference %.2f, %.3f%% of pixels differ)", mean, share * 100);
		check(mean < 2.0 && share < 0.005, text);
		cairo_surface_destroy(expected);
		cairo_surface_destroy(shot);

		// xdotool's --sync waits for the pointer to move, so a move to where it is is skipped.
		std::string lastX, lastY;
		auto moveTo = [&](double px, double py)
		{
			if (xy(px) == lastX && xy(py) == lastY)
				return;
			lastX = xy(px);
			lastY = xy(py);
			run({xdotool, "mousemove", "--sync", lastX, lastY});
		};
		auto click = [&](const q7gui::CPoint& c)
		{
			moveTo(c.x, c.y);
			run({xdotool, "click", "1"});
			idleFor(p, 150);
		};

		// A mute button: automation to the host, the parameter in the plug-in, the picture red.
		size_t before = automationCount();
		const q7gui::CPoint mute = reference.centre("Param_SourceS2Mute");
		click(mute);
		check(automationOf(k1lib::Param_SourceS2Mute, before) == 1.0f, "clicking mute 2 automates S2 Mute to 1");
		check(p.effect->getParameter(p.effect, paramIndex(k1lib::Param_SourceS2Mute)) == 1.0f, "the plug-in has S2 muted");
		shot = x.grab(window, size.w, size.h);
		const q7gui::CColor muted = q7gui::getPixel(shot, int(mute.x), int(mute.y - 10));
		check(muted.red > muted.green + 40, "the button turned red");
		cairo_surface_destroy(shot);
		click(mute);
		check(automationOf(k1lib::Param_SourceS2Mute, before) == 0.0f, "a second click unmutes");

		keysTest(p, x, xdotool, window, reference, size.w, size.h, moveTo);

		// The edit page of source 1, then a knob dragged upwards in linear mode.
		click(reference.centre("btModeEdit"));
		click(reference.centre("btEditSourceA"));
		const float level = p.effect->getParameter(p.effect, paramIndex(k1lib::Param_SourceS1EnvLevel));
		p.effect->setParameter(p.effect, paramIndex(k1lib::Param_SourceS1EnvLevel), 0.25f);
		idleFor(p, 100);
		before = automationCount();
		size_t sysexBefore;
		{
			std::lock_guard<std::mutex> l(g_host.lock);
			sysexBefore = g_host.sysex.size();
		}
		const q7gui::CPoint knob = reference.centre("Param_SourceS1EnvLevel");
		moveTo(knob.x, knob.y);
		run({xdotool, "mousedown", "1"});
		idleFor(p, 60);
		for (int dy = 8; dy <= 40; dy += 8)
		{
			moveTo(knob.x, knob.y - dy);
			idleFor(p, 40);
		}
		run({xdotool, "mouseup", "1"});
		idleFor(p, 150);
		const float dragged = p.effect->getParameter(p.effect, paramIndex(k1lib::Param_SourceS1EnvLevel));
		check(dragged > 0.3f && automationOf(k1lib::Param_SourceS1EnvLevel, before) == dragged,
			"dragging the level knob up automates it from 0.25 to " + std::to_string(dragged));
		{
			// the echoes wait for the next audio block, when hosts collect a plug-in's MIDI
			std::lock_guard<std::mutex> l(g_host.lock);
			check(g_host.sysex.size() == sysexBefore, "the drag's echoes wait while the host does not process");
		}
		{
			std::vector<float> left(64), right(64);
			float* out[2] = {left.data(), right.data()};
			p.effect->processReplacing(p.effect, nullptr, out, 64);
			std::lock_guard<std::mutex> l(g_host.lock);
			check(g_host.sysex.size() > sysexBefore && g_host.sysex.back().size() == 10 && g_host.sysex.back()[3] == 0x10,
				"the drag is sent to the instrument as parameter changes");
		}
		p.effect->setParameter(p.effect, paramIndex(k1lib::Param_SourceS1EnvLevel), level);

		// The grip: dragged from the corner to 5/4 of its distance, the zoom goes from 0.4 to 0.5.
		const q7gui::CPoint grip = reference.centre("resizeHandle");
		moveTo(grip.x, grip.y);
		run({xdotool, "mousedown", "1"});
		idleFor(p, 60);
		for (int k = 1; k <= 5; ++k)
		{
			const double f = 1.0 + 0.05 * k;
			moveTo(grip.x * f, grip.y * f);
			idleFor(p, 60);
		}
		run({xdotool, "mouseup", "1"});
		idleFor(p, 150);
		// The pointer's pixel positions make the zoom land within a pixel or two of 0.5.
		const auto zoomed = p.rect();
		check(std::abs(zoomed.w - 1280) <= 3 && std::abs(zoomed.h - 720) <= 2,
			"dragging the grip zooms to about 0.5: " + std::to_string(zoomed.w) + " x " + std::to_string(zoomed.h));
		{
			std::lock_guard<std::mutex> l(g_host.lock);
			check(!g_host.sizeRequests.empty() && g_host.sizeRequests.back() == std::make_pair(zoomed.w, zoomed.h),
				"the host was asked to resize its window to that size");
		}
		shot = x.grab(window, zoomed.w, zoomed.h);
		q7gui::writePng(shot, outDir + "/editor_xvfb_zoomed.png");
		cairo_surface_destroy(shot);

		p.call(effEditClose);
		idleFor(p, 60);
		check(x.firstChild(window) == 0, "closing removes the panel's window");
		check(p.rect().w == zoomed.w && p.rect().h == zoomed.h, "closed, the editor keeps its size");
		check(
			p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) == 1 && p.rect().w == zoomed.w && p.rect().h == zoomed.h,
			"reopened at that size");
		checkFirstFrame(x, window, zoomed.w, zoomed.h, outDir + "/editor_xvfb_reopened_first");
		idleFor(p, 100);
		p.call(effEditClose);
		g_host.window = 0;
		return 0;
	}

	// vsthost's own window for the editor: a screenshot at zoom 0.25 (taken after four seconds).
	void vsthostGuiTest(const std::string& vsthost, const std::string& plugin, const std::string& outDir)
	{
		const std::string png = outDir + "/vsthost_gui.png";
		unlink(png.c_str());
		const bool ran = run({vsthost, "gui", plugin, "--zoom", "0.25", "--screenshot", png, "--plugin-log", outDir + "/vsthost_gui.log"});
		check(ran, "vsthost gui ran and saved a screenshot");
		cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
		const bool read = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
		check(read && cairo_image_surface_get_width(s) == 640 && cairo_image_surface_get_height(s) == 360,
			"the screenshot is the panel at zoom 0.25 (640 x 360)");
		if (read)
		{
			// The panel's LCD is lit: its middle is a light green.
			const q7gui::CColor lcd = q7gui::getPixel(s, 195, 95);
			check(lcd.green > 150 && lcd.green > lcd.blue + 50, "the screenshot shows the lit LCD");
		}
		cairo_surface_destroy(s);
		check(!run({vsthost, "gui", plugin, "--zoom", "2"}), "vsthost gui refuses a zoom of 2");
	}

	// vsthost's window, with another program's window beside it: after a drag on the panel the
	// next click goes to the other window (the panel holds no grab), and the page keys typed
	// over the panel act on it (vsthost forwards no keys).
	void vsthostPointerAndKeysTest(
		const std::string& vsthost, const std::string& plugin, const std::string& xdotool, XvfbSession& x, const std::string& outDir)
	{
		xcb_connection_t* c = x.host();
		const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
		const xcb_window_t other = xcb_generate_id(c);
		const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS};
		xcb_create_window(c, XCB_COPY_FROM_PARENT, other, screen->root, 1150, 100, 300, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
			screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
		xcb_map_window(c, other);
		xcb_flush(c);

		const pid_t host = spawn({vsthost, "gui", plugin, "--seconds", "10", "--screenshot", outDir + "/vsthost_keys.png", "--plugin-log",
									 outDir + "/vsthost_keys.log"},
			true);
		// vsthost's window: the top-level whose child (the panel) is viewable.
		xcb_window_t window = 0;
		for (int i = 0; i < 200 && !window; ++i)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
			for (int k = 0; tree && k < xcb_query_tree_children_length(tree); ++k)
			{
				const xcb_window_t w = xcb_query_tree_children(tree)[k];
				const xcb_window_t panel = w != other ? x.firstChild(w) : 0;
				if (panel && x.isViewable(panel))
					window = w;
			}
			free(tree);
		}
		check(window != 0, "vsthost gui shows the panel");
		if (!window)
		{
			kill(host, SIGTERM);
			waitpid(host, nullptr, 0);
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		Reference reference(q7gui::CRect(0, 0, 1024, 576));
		auto move = [&](double px, double py) { run({xdotool, "mousemove", "--sync", xy(px), xy(py)}); };
		auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

		// The source-mix pad's handle, dragged and released.
		const q7gui::CPoint handle = reference.centre("throttle");
		move(handle.x, handle.y);
		run({xdotool, "mousedown", "1"});
		pause(100);
		for (int d = 6; d <= 30; d += 6)
		{
			move(handle.x + d, handle.y - d);
			pause(50);
		}
		run({xdotool, "mouseup", "1"});
		pause(200);
		xcb_grab_pointer_reply_t* grab = xcb_grab_pointer_reply(c,
			xcb_grab_pointer(c, 0, screen->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
			nullptr);
		check(grab && grab->status == XCB_GRAB_STATUS_SUCCESS, "after the drag no program holds the pointer");
		free(grab);
		xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
		xcb_flush(c);
		while (xcb_generic_event_t* e = xcb_poll_for_event(c))
			free(e);

		move(1300, 250);
		run({xdotool, "click", "1"});
		bool clicked = false;
		for (int i = 0; i < 50 && !clicked; ++i)
		{
			pause(20);
			while (xcb_generic_event_t* e = xcb_poll_for_event(c))
			{
				clicked |= (e->response_type & 0x7f) == XCB_BUTTON_PRESS && reinterpret_cast<xcb_button_press_event_t*>(e)->event == other;
				free(e);
			}
		}
		check(clicked, "the next click reaches the other window");

		// Keys over the panel, with vsthost's window focused as a window manager does.
		xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
		xcb_flush(c);
		auto shows = [&](const std::string& button)
		{
			cairo_surface_t* shot = x.grab(window, 1024, 576);
			const bool green = isGreen(shot, reference.centre(button));
			cairo_surface_destroy(shot);
			return green;
		};
		move(600, 30);
		pause(200);
		run({xdotool, "key", "3"});
		pause(300);
		check(shows("btModeEdit") && shows("btEditSourceC"), "key 3 typed over the panel shows the edit page of source 3");
		run({xdotool, "key", "c"});
		pause(300);
		check(shows("btEditCommon") && !shows("btEditSourceC"), "key C shows the common page");
		run({xdotool, "key", "p"});
		pause(300);
		check(shows("btModePlay") && !shows("btModeEdit"), "key P shows the play page again");

		int status = -1;
		waitpid(host, &status, 0);
		check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "vsthost gui ended on its own and saved its screenshot");
		xcb_destroy_window(c, other);
		xcb_flush(c);
	}

	// How many pixels of `shot` have the colour of the box the panel draws inside itself.
	size_t boxPixels(cairo_surface_t* shot)
	{
		size_t n = 0;
		const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
		const int stride = cairo_image_surface_get_stride(shot) / 4;
		const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot));
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				n += (pixels[y * stride + x] & 0xFFFFFF) == 0x393c3f;
		return n;
	}

	// The processes (ours aside) whose command line names `text`: a copy of vsthost carries its arguments.
	size_t processesNaming(const std::string& text)
	{
		size_t n = 0;
		DIR* proc = opendir("/proc");
		while (const dirent* e = proc ? readdir(proc) : nullptr)
		{
			const std::string pid = e->d_name;
			if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
				continue;
			std::ifstream in("/proc/" + pid + "/cmdline");
			std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			n += line.find(text) != std::string::npos;
		}
		if (proc)
			closedir(proc);
		return n;
	}

	// vsthost's editor ended with the page reset's question open inside it, once by the program's
	// time running out and once by its window being closed: the question is declined, the program
	// ends by itself and nothing of it stays behind.
	void vsthostQuestionTest(
		const std::string& vsthost, const std::string& plugin, const std::string& xdotool, XvfbSession& x, const std::string& outDir)
	{
		xcb_connection_t* c = x.host();
		const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
		const auto atom = [c](const char* name)
		{
			xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
			const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
			free(r);
			return a;
		};
		Reference reference(q7gui::CRect(0, 0, 1024, 576));
		const q7gui::CPoint reset = reference.centre("btBankReset");
		for (const bool byWindow : {false, true})
		{
			const std::string name = byWindow ? "vsthost_question_closed" : "vsthost_question";
			const std::string log = outDir + "/" + name + ".log";
			std::vector<std::string> args = {vsthost, "gui", plugin, "--plugin-log", log};
			if (!byWindow)
				args.insert(args.end(), {"--seconds", "6", "--screenshot", outDir + "/" + name + ".png"});
			const pid_t host = spawn(args, true);
			xcb_window_t window = 0;
			for (int i = 0; i < 200 && !window; ++i)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
				xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
				for (int k = 0; tree && k < xcb_query_tree_children_length(tree); ++k)
				{
					const xcb_window_t w = xcb_query_tree_children(tree)[k];
					if (x.firstChild(w) && x.isViewable(x.firstChild(w)))
						window = w;
				}
				free(tree);
			}
			check(window != 0, name + ": vsthost gui shows the panel");
			if (!window)
			{
				kill(host, SIGTERM);
				waitpid(host, nullptr, 0);
				continue;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(500));
			cairo_surface_t* shot = x.grab(window, 1024, 576);
			const size_t without = boxPixels(shot);
			cairo_surface_destroy(shot);
			run({xdotool, "mousemove", xy(reset.x), xy(reset.y), "click", "1"});
			bool shown = false;
			for (int i = 0; i < 100 && !shown; ++i)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
				shot = x.grab(window, 1024, 576);
				shown = boxPixels(shot) > without + 20000;
				cairo_surface_destroy(shot);
			}
			check(shown, name + ": the question is shown inside the panel");
			if (byWindow)
			{
				xcb_client_message_event_t close{};
				close.response_type = XCB_CLIENT_MESSAGE;
				close.format = 32;
				close.window = window;
				close.type = atom("WM_PROTOCOLS");
				close.data.data32[0] = atom("WM_DELETE_WINDOW");
				xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
				xcb_flush(c);
			}
			int status = -1;
			bool ended = false;
			for (int i = 0; i < 1500 && !ended; ++i)
			{
				ended = waitpid(host, &status, WNOHANG) == host;
				if (!ended)
					std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			if (!ended)
			{
				kill(host, SIGKILL);
				waitpid(host, &status, 0);
			}
			check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0,
				name + (byWindow ? ": closing the window" : ": the time running out") + " ends vsthost with the question open");
			check(processesNaming(log) == 0, name + ": no process of vsthost's is left behind");
		}
	}

	void cyclesTest(const Plugin& p, XvfbSession& x, int cycles)
	{
		const xcb_window_t window = x.createWindow(1024, 576);
		g_host.x = &x;
		g_host.window = window;
		for (int i = 0; i < cycles; ++i)
		{
			check(p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) == 1, "open " + std::to_string(i + 1));
			idleFor(p, 250);
			p.call(effEditClose);
			idleFor(p, 50);
		}
		check(x.firstChild(window) == 0, "no panel window is left");
		g_host.window = 0;
	}

	// Automation (host thread) and audio with notes (audio thread) while the GUI thread idles.
	void automationTest(const Plugin& p, XvfbSession& x, double seconds)
	{
		const xcb_window_t window = x.createWindow(1024, 576);
		g_host.x = &x;
		g_host.window = window;
		check(p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) == 1, "the editor opens");
		std::atomic<bool> stop{false};
		std::atomic<long> changes{0}, blocks{0};
		[[maybe_unused]] long firstBlockAllocations = 0;
		std::thread automation(
			[&]
			{
				unsigned n = 0;
				while (!stop.load())
				{
					// Every parameter but the name, swept up and down.
					const int32_t param = int32_t(10 + n % 99);
					const float value = float((n * 37) % 101) / 100.0f;
					p.effect->setParameter(p.effect, param, value);
					++n;
					changes.fetch_add(1);
					std::this_thread::sleep_for(std::chrono::microseconds(200));
				}
			});
		std::thread audio(
			[&]
			{
				std::vector<float> left(256), right(256);
				float* outputs[] = {left.data(), right.data()};
				unsigned n = 0;
				while (!stop.load())
				{
					VstMidiEvent e{};
					e.type = kVstMidiType;
					e.byteSize = sizeof(e);
					const bool on = n % 8 == 0;
					e.midiData[0] = char(on ? 0x90 : 0x80);
					e.midiData[1] = char(48 + (n / 8) % 24);
					e.midiData[2] = char(on ? 100 : 0);
					// A program change now and then: the editor follows it from the audio thread.
					VstMidiEvent pc{};
					pc.type = kVstMidiType;
					pc.byteSize = sizeof(pc);
					pc.midiData[0] = char(0xC0);
					pc.midiData[1] = char((n / 64) % 64);
					unsigned char storage[sizeof(VstEvents) + 2 * sizeof(VstEvent*)];
					auto* events = reinterpret_cast<VstEvents*>(storage);
					events->numEvents = n % 64 == 0 ? 2 : 1;
					events->events[0] = reinterpret_cast<VstEvent*>(&e);
					events->events[1] = reinterpret_cast<VstEvent*>(&pc);
					t_counting = true;
					p.call(effProcessEvents, 0, 0, events);
					p.effect->processReplacing(p.effect, nullptr, outputs, 256);
					t_counting = false;
#ifdef Q7R_COUNT_ALLOCATIONS
					// The thread's first block may set up what it keeps (thread-local state).
					if (n == 0)
						firstBlockAllocations = g_allocations.exchange(0);
#endif
					++n;
					blocks.fetch_add(1);
					std::this_thread::sleep_for(std::chrono::milliseconds(5));
				}
			});
		// a host saving its project now and then, on a thread of its own
		std::atomic<long> chunks{0};
		std::thread saver(
			[&]
			{
				while (!stop.load())
				{
					void* data = nullptr;
					if (p.call(effGetChunk, 0, 0, &data) > 0)
						chunks.fetch_add(1);
					std::this_thread::sleep_for(std::chrono::milliseconds(2));
				}
			});
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		long idles = 0;
		while (std::chrono::steady_clock::now() < end)
		{
			p.call(effEditIdle);
			++idles;
			// the editor closed and opened again while the chunks are saved
			if (idles % 30 == 0)
			{
				p.call(effEditClose);
				p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window)));
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(33));
		}
		stop = true;
		automation.join();
		audio.join();
		saver.join();
		p.call(effEditClose);
		printf("automation: %ld parameter changes, %ld audio blocks, %ld chunks and %ld idle calls in %.0f s\n", changes.load(),
			blocks.load(), chunks.load(), idles, seconds);
		check(changes.load() > 0 && blocks.load() > 0 && chunks.load() > 0 && idles > 0, "all four threads ran");
#ifdef Q7R_COUNT_ALLOCATIONS
		check(g_allocations.load() == 0,
			"after its first block the audio thread allocated nothing in the plug-in while the editor was open (" +
				std::to_string(g_allocations.load()) + " allocations; " + std::to_string(firstBlockAllocations) + " in the first block)");
#endif
		g_host.window = 0;
	}
}

namespace
{
	// A song with a program change every few blocks, rendered offline in a fresh instance, with the
	// editor open (idled between blocks) or without it: what sounds and what is stored.
	struct Take
	{
		std::vector<float> audio;
		std::vector<uint8_t> chunk;
	};

	Take renderSong(const std::string& path, XvfbSession* x)
	{
		Take take;
		Plugin p;
		if (!p.load(path))
			return take;
		if (x)
			p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(x->createWindow(1024, 576))));
		std::vector<float> left(256), right(256);
		float* outputs[] = {left.data(), right.data()};
		const uint8_t programs[] = {3, 17, 9, 40, 41, 60, 5, 17, 3, 22};
		for (int block = 0; block < 80; ++block)
		{
			if (block % 3 == 0)
			{
				const uint8_t program = programs[(block / 3) % sizeof(programs)];
				VstMidiEvent pc{}, note{};
				pc.type = note.type = kVstMidiType;
				pc.byteSize = note.byteSize = sizeof(VstMidiEvent);
				pc.midiData[0] = char(0xC0);
				pc.midiData[1] = char(program);
				note.deltaFrames = 10;
				note.midiData[0] = char(0x90);
				note.midiData[1] = char(48 + program % 24);
				note.midiData[2] = char(100);
				unsigned char storage[sizeof(VstEvents) + 2 * sizeof(VstEvent*)];
				auto* events = reinterpret_cast<VstEvents*>(storage);
				events->numEvents = 2;
				events->events[0] = reinterpret_cast<VstEvent*>(&pc);
				events->events[1] = reinterpret_cast<VstEvent*>(&note);
				p.call(effProcessEvents, 0, 0, events);
			}
			p.effect->processReplacing(p.effect, nullptr, outputs, 256);
			take.audio.insert(take.audio.end(), left.begin(), left.end());
			take.audio.insert(take.audio.end(), right.begin(), right.end());
			if (x)
				p.call(effEditIdle);
		}
		if (x)
			p.call(effEditClose);
		void* data = nullptr;
		const intptr_t size = p.call(effGetChunk, 0, 0, &data);
		if (size > 0 && data)
			take.chunk.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
		return take;
	}

	void songTest(const std::string& path, XvfbSession& x)
	{
		const Take closed = renderSong(path, nullptr);
		const Take open1 = renderSong(path, &x);
		const Take open2 = renderSong(path, &x);
		check(!closed.audio.empty() && !closed.chunk.empty(), "the song renders with the editor closed");
		check(open1.audio == closed.audio && open2.audio == closed.audio,
			"the song sounds the same, bit for bit, with the editor open (twice) and closed");
		const auto singlesOf = [](const std::vector<uint8_t>& chunk)
		{
			k1lib::StateChunk::Loaded loaded;
			k1lib::StateChunk::read(loaded, chunk);
			return loaded.singles;
		};
		check(!singlesOf(closed.chunk).empty() && singlesOf(open1.chunk) == singlesOf(closed.chunk) &&
				singlesOf(open2.chunk) == singlesOf(closed.chunk),
			"every stored single is the same with the editor open and closed");
	}

	// A host like Ardour: the editor open in its window, the audio thread rendering 64-frame
	// blocks at 44.1 kHz in real time, and MIDI from the plug-in kept only inside its
	// processReplacing. 200 clicks on the panel's wave step button (each an edit echoed as a
	// parameter-change message) must all arrive, in order, and so must the answers to a dump
	// request and a machine-ID request sent to the plug-in meanwhile.
	void echoTest(const Plugin& p, XvfbSession& x, const std::string& xdotool)
	{
		constexpr int Clicks = 200;
		const auto size = p.rect();
		const xcb_window_t window = x.createWindow(size.w, size.h);
		g_host.x = &x;
		g_host.window = window;
		check(p.call(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) == 1, "effEditOpen succeeds");
		idleFor(p, 500);
		Reference reference(q7gui::CRect(0, 0, size.w, size.h));
		auto click = [&](const q7gui::CPoint& c)
		{
			run({xdotool, "mousemove", "--sync", xy(c.x), xy(c.y)});
			run({xdotool, "click", "1"});
			idleFor(p, 150);
		};
		click(reference.centre("btModeEdit"));
		click(reference.centre("btEditSourceA"));
		p.effect->setParameter(p.effect, paramIndex(k1lib::Param_SourceS1Wave), 0.0f); // wave 1
		idleFor(p, 100);
		{
			std::lock_guard<std::mutex> l(g_host.lock);
			g_host.sysex.clear();
			g_host.droppedOutside = 0;
			g_host.onlyWhileProcessing = true;
		}

		std::atomic<bool> stop{false};
		std::atomic<bool> requestsSent{false};
#ifdef Q7R_COUNT_ALLOCATIONS
		g_allocations = 0;
#endif
		std::thread audio(
			[&]
			{
				std::vector<float> l(64), r(64);
				float* out[2] = {l.data(), r.data()};
				const auto period = std::chrono::microseconds(1451); // 64 frames at 44.1 kHz
				auto next = std::chrono::steady_clock::now();
				long block = 0;
				while (!stop)
				{
					t_processing = true;
					if (block++ == 100)
					{
						// a dump request for internal single 40 and a machine-ID request
						static uint8_t dumpRequest[] = {0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 40, 0xf7};
						static uint8_t idRequest[] = {0xf0, 0x40, 0x00, 0x60, 0xf7};
						VstMidiSysexEvent events[2] = {};
						for (int i = 0; i < 2; ++i)
						{
							events[i].type = kVstSysExType;
							events[i].byteSize = sizeof(VstMidiSysexEvent);
							events[i].dumpBytes = i == 0 ? int32_t(sizeof dumpRequest) : int32_t(sizeof idRequest);
							events[i].sysexDump = reinterpret_cast<char*>(i == 0 ? dumpRequest : idRequest);
						}
						VstEvents list = {};
						list.numEvents = 2;
						list.events[0] = reinterpret_cast<VstEvent*>(&events[0]);
						list.events[1] = reinterpret_cast<VstEvent*>(&events[1]);
						p.call(effProcessEvents, 0, 0, &list);
						requestsSent = true;
					}
					// after the first blocks, the plug-in's allocations on this thread are counted
					t_counting = block > 10;
					p.effect->processReplacing(p.effect, nullptr, out, 64);
					t_counting = false;
					t_processing = false;
					next += period;
					std::this_thread::sleep_until(next);
				}
			});

		// the clicks come from xdotool while this thread idles the editor, as a host's GUI thread does
		const q7gui::CPoint step = reference.centre("btWaveInc");
		run({xdotool, "mousemove", "--sync", xy(step.x), xy(step.y)});
		std::atomic<bool> clicked{false};
		std::thread clicker(
			[&]
			{
				run({xdotool, "click", "--repeat", std::to_string(Clicks), "--delay", "40", "1"});
				clicked = true;
			});
		while (!clicked)
			idleFor(p, 33);
		clicker.join();
		idleFor(p, 500);
		stop = true;
		audio.join();
		p.call(effEditClose);

		std::lock_guard<std::mutex> l(g_host.lock);
		g_host.onlyWhileProcessing = false;
		std::vector<int> waves;
		bool dumpAnswered = false, idAnswered = false;
		for (const auto& m : g_host.sysex)
		{
			if (m.size() == 10 && m[3] == 0x10 && m[6] == 0x23 && (m[7] >> 1) == 0) // S1 wave parameter change
				waves.push_back(((m[7] & 1) << 7) | m[8]);
			else if (m.size() == 97 && m[3] == 0x20 && m[7] == 40)
				dumpAnswered = true;
			else if (m == std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xf7})
				idAnswered = true;
		}
		bool inOrder = waves.size() == size_t(Clicks);
		for (size_t i = 0; inOrder && i < waves.size(); ++i)
			inOrder = waves[i] == int(i) + 1;
		check(inOrder,
			"the host received the echoes of all " + std::to_string(Clicks) + " edits in order (" + std::to_string(waves.size()) +
				" echoes; " + std::to_string(g_host.droppedOutside) + " host calls outside processReplacing were dropped)");
		check(requestsSent && dumpAnswered && idAnswered, "the dump request and the machine-ID request were answered");
		check(p.effect->getParameter(p.effect, paramIndex(k1lib::Param_SourceS1Wave)) > 0.5f, "the wave moved with the clicks");
#ifdef Q7R_COUNT_ALLOCATIONS
		check(g_allocations.load() == 0,
			"handing the queued echoes to the host allocated nothing on the audio thread (" + std::to_string(g_allocations.load()) +
				" allocations)");
#endif
		g_host.window = 0;
	}
}

int main(int argc, char** argv)
{
	const auto started = std::chrono::steady_clock::now();
	if (argc < 3)
	{
		fprintf(stderr, "usage: %s PLUGIN.so OUTDIR [--cycles N | --automation SECONDS]\n", argv[0]);
		return 2;
	}
	const std::string plugin = argv[1];
	const std::string outDir = argv[2];
	const std::string mode = argc > 3 ? argv[3] : "";
	const double amount = argc > 4 ? atof(argv[4]) : 0.0;

	std::string xvfb, xdotool;
	if (!findXvfbTools(xvfb, xdotool))
		return kSkip;
	// The reference panel's log lines stay out of the report.
	k1lib::g_logUnix.setCapture([](const std::string&) {});
	{
		XvfbSession x;
		if (!x.start(xvfb, "1600x900x24"))
			return 1;
		Plugin p;
		if (!p.load(plugin))
		{
			printf("FAILED: cannot load %s\n", plugin.c_str());
			return 1;
		}
		if (mode == "--cycles")
			cyclesTest(p, x, int(amount));
		else if (mode == "--automation")
			automationTest(p, x, amount);
		else if (mode == "--echoes")
			echoTest(p, x, xdotool);
		else
		{
			panelTest(p, x, xdotool, outDir);
			songTest(plugin, x);
			if (mode == "--vsthost" && argc > 4)
			{
				vsthostGuiTest(argv[4], plugin, outDir);
				vsthostPointerAndKeysTest(argv[4], plugin, xdotool, x, outDir);
				vsthostQuestionTest(argv[4], plugin, xdotool, x, outDir);
			}
		}
		g_host.x = nullptr;
	}
	k1lib::g_logUnix.setCapture(nullptr);
	printf("took %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
	return g_failures == 0 ? 0 : 1;
}
