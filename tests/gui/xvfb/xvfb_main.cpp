// The toolkit on a real X server: starts its own Xvfb, opens an editor frame inside a
// host-like parent window, presses a kick button and drags a knob with xdotool (real X
// input events), and checks the window's pixels. Exits 77 (skipped) when Xvfb or
// xdotool is missing.

#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "toolkit/ccontrols.h"
#include "toolkit/vstbridge/linuxaeffguieditor.h"
#include "toolkit/render.h"
#include "gui/helpers.h"
#include "xvfbSession.h"

using namespace q7gui;
using namespace xvfbtest;

// Fontconfig keeps a few bytes of its configuration unreachable after loading it once per
// process; sanitizer builds should not count that system library's leak.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace
{
	// The editor of the test: a design of 1280 × 720 shown at zoom 0.5.
	struct Editor : LinuxAEffGUIEditor, IControlListener
	{
		std::vector<float> kickReports;
		std::vector<std::string> texts;
		CKickButton* kick = nullptr;
		CAnimKnob* knob = nullptr;
		CTextEdit* edit = nullptr;
		CFontDesc font{"Arial", 30, kBoldFace};

		Editor()
			: LinuxAEffGUIEditor(nullptr)
		{
		}

		bool open(void* parent) override
		{
			LinuxAEffGUIEditor::open(parent);
			auto* f = new CFrame(CRect(0, 0, 1280, 720), this);
			auto* page = new CViewContainer(CRect(0, 0, 1280, 720));
			page->setBackgroundColor(CColor(20, 40, 80, 255));
			f->addView(page);

			const auto kickPng = makeStrip(200, 100, 2, [](int k) { return k ? CColor(0, 255, 0) : CColor(255, 0, 0); });
			CBitmap* kickBitmap = CBitmap::createFromPng(kickPng.data(), kickPng.size());
			kick = new CKickButton(CRect(100, 100, 300, 200), this, 1, 100, kickBitmap);
			kickBitmap->forget();
			page->addView(kick);

			const auto knobPng = makeStrip(150, 150, 63, [](int k) { return CColor(uint8_t(k * 4), 128, 255 - uint8_t(k * 4)); });
			CBitmap* knobBitmap = CBitmap::createFromPng(knobPng.data(), knobPng.size());
			knob = new CAnimKnob(CRect(700, 300, 850, 450), this, 2, knobBitmap);
			knobBitmap->forget();
			knob->setHeightOfOneImage(150);
			page->addView(knob);

			edit = new CTextEdit(CRect(100, 400, 500, 460), this, 3, "Voice");
			edit->setFont(&font);
			page->addView(edit);

			X11::FrameConfig config;
			config.runLoop = getRunLoop();
			if (!f->open(parent, PlatformType::kX11EmbedWindowID, &config))
			{
				f->forget();
				return false;
			}
			frame = f;
			f->setZoom(0.5);
			return true;
		}

		void close() override
		{
			if (frame)
				frame->close();
			LinuxAEffGUIEditor::close();
		}

		void valueChanged(CControl* c) override
		{
			if (c == kick)
				kickReports.push_back(c->getValue());
			if (c == edit)
				texts.push_back(edit->getText());
		}

		static std::vector<uint8_t> makeStrip(int w, int h, int frames, CColor (*color)(int))
		{
			return guitest::makePng(w, h * frames,
				[&](cairo_t* cr)
				{
					for (int k = 0; k < frames; ++k)
					{
						const CColor c = color(k);
						cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
						cairo_rectangle(cr, 0, k * h, w, h);
						cairo_fill(cr);
					}
				});
		}
	};

	// Idle as a host does, about every 15 ms.
	void idleFor(Editor& editor, int ms)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		while (std::chrono::steady_clock::now() < end)
		{
			editor.idle();
			std::this_thread::sleep_for(std::chrono::milliseconds(15));
		}
	}

	CColor pixel(cairo_surface_t* s, int x, int y)
	{
		CColor c = getPixel(s, x, y);
		c.alpha = 255;
		return c;
	}
}

int main(int argc, char** argv)
{
	std::string xvfb, xdotool;
	if (!findXvfbTools(xvfb, xdotool))
		return kSkip;
	const std::string outDir = argc > 1 ? argv[1] : ".";

	XvfbSession x;
	if (!x.start(xvfb))
		return 1;
	xcb_connection_t* host = x.host();
	const xcb_window_t parent = x.createWindow(800, 500);

	const auto started = std::chrono::steady_clock::now();
	{
		Editor editor;
		editor.setKnobMode(kLinearMode);
		check(editor.open(reinterpret_cast<void*>(uintptr_t(parent))), "the editor opens in the host window");
		CFrame* frame = editor.getFrame();
		if (!frame)
			return 1;
		const xcb_window_t child = X11::getFrameWindow(frame);
		CRect size;
		frame->getSize(size);
		check(size == CRect(0, 0, 640, 360), "zoom 0.5 gives a 640 x 360 window");

		// The child window: mapped, inside the parent, XEmbed flags "mapped".
		xcb_get_window_attributes_reply_t* attributes =
			xcb_get_window_attributes_reply(host, xcb_get_window_attributes(host, child), nullptr);
		check(attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE, "the child window is viewable");
		free(attributes);
		xcb_query_tree_reply_t* tree = xcb_query_tree_reply(host, xcb_query_tree(host, child), nullptr);
		check(tree && tree->parent == parent, "the child window's parent is the host window");
		free(tree);
		xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(host, xcb_intern_atom(host, 1, 12, "_XEMBED_INFO"), nullptr);
		xcb_get_property_reply_t* info = atom
			? xcb_get_property_reply(host, xcb_get_property(host, 0, child, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr)
			: nullptr;
		const uint32_t* flags =
			info && xcb_get_property_value_length(info) == 8 ? static_cast<const uint32_t*>(xcb_get_property_value(info)) : nullptr;
		check(flags && flags[1] == 1, "_XEMBED_INFO says mapped");
		free(info);
		free(atom);

		idleFor(editor, 100);
		cairo_surface_t* shot = x.grab(child, 640, 360);
		check(pixel(shot, 20, 20) == CColor(20, 40, 80), "the page background is painted");
		check(pixel(shot, 100, 75) == CColor(255, 0, 0), "the kick button shows its upper frame");
		check(pixel(shot, 387, 187) == CColor(0, 128, 255), "the knob shows its first frame");
		cairo_surface_destroy(shot);

		// Press the kick button with real input events.
		run({xdotool, "mousemove", "--sync", "100", "75"});
		run({xdotool, "mousedown", "1"});
		idleFor(editor, 100);
		shot = x.grab(child, 640, 360);
		check(pixel(shot, 100, 75) == CColor(0, 255, 0), "pressed, the kick button shows its lower frame");
		cairo_surface_destroy(shot);
		run({xdotool, "mouseup", "1"});
		idleFor(editor, 100);
		check(editor.kickReports == std::vector<float>({1.0f, 0.0f}), "released inside, it reports 1 then 0");

		// Drag the knob up by 50 pixels: 100 units at zoom 0.5, half of the 200-unit range.
		run({xdotool, "mousemove", "--sync", "387", "187"});
		run({xdotool, "mousedown", "1"});
		idleFor(editor, 50);
		for (int dy = 10; dy <= 50; dy += 10)
		{
			run({xdotool, "mousemove", "--sync", "387", std::to_string(187 - dy)});
			idleFor(editor, 20);
		}
		run({xdotool, "mouseup", "1"});
		idleFor(editor, 100);
		const float value = editor.knob->getValueNormalized();
		check(std::abs(value - 0.5f) < 0.01f, "the drag set the knob to " + std::to_string(value));
		shot = x.grab(child, 640, 360);
		const int frameIndex = editor.knob->getFrameIndex();
		check(pixel(shot, 387, 187) == CColor(uint8_t(frameIndex * 4), 128, uint8_t(255 - frameIndex * 4)),
			"the window shows knob frame " + std::to_string(frameIndex));
		writePng(shot, outDir + "/xvfb_editor.png");
		cairo_surface_destroy(shot);

		// A drag that leaves the window keeps moving the knob; once released outside, nobody
		// holds the pointer (the drag used only X's own grab of the pressed window).
		auto pointerIsFree = [&]
		{
			xcb_grab_pointer_reply_t* g = xcb_grab_pointer_reply(host,
				xcb_grab_pointer(host, 0, parent, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
				nullptr);
			const bool free_ = g && g->status == XCB_GRAB_STATUS_SUCCESS;
			free(g);
			xcb_ungrab_pointer(host, XCB_CURRENT_TIME);
			xcb_flush(host);
			return free_;
		};
		run({xdotool, "mousemove", "--sync", "387", "187"});
		run({xdotool, "mousedown", "1"});
		idleFor(editor, 50);
		run({xdotool, "mousemove", "--sync", "200", "450"});
		idleFor(editor, 50);
		check(frame->isMouseCaptured() && editor.knob->getValueNormalized() < value - 0.2f,
			"dragged out of the window, the knob follows the pointer down to " + std::to_string(editor.knob->getValueNormalized()));
		run({xdotool, "mouseup", "1"});
		idleFor(editor, 50);
		check(!frame->isMouseCaptured() && pointerIsFree(), "released outside the window, the drag ends and nobody holds the pointer");

		// A drag cut short by the host hiding the window: the release goes elsewhere, the drag
		// ends at once and the knob goes back to where it started.
		const float before = editor.knob->getValueNormalized();
		run({xdotool, "mousemove", "--sync", "387", "190"});
		run({xdotool, "mousedown", "1"});
		idleFor(editor, 50);
		run({xdotool, "mousemove", "--sync", "387", "160"});
		idleFor(editor, 50);
		check(frame->isMouseCaptured(), "a second drag is under way");
		xcb_unmap_window(host, child);
		xcb_flush(host);
		idleFor(editor, 50);
		run({xdotool, "mouseup", "1"});
		idleFor(editor, 50);
		check(!frame->isMouseCaptured() && editor.knob->getValueNormalized() == before && pointerIsFree(),
			"hidden mid-drag, the drag is cancelled and nobody holds the pointer");
		xcb_map_window(host, child);
		xcb_flush(host);
		idleFor(editor, 100);

		// Type into the name field: keyboard focus, xkbcommon text with Shift, Return commits.
		// The host's window has the focus, as a window manager gives it.
		xcb_set_input_focus(host, XCB_INPUT_FOCUS_POINTER_ROOT, parent, XCB_CURRENT_TIME);
		xcb_flush(host);
		run({xdotool, "mousemove", "--sync", "150", "215"});
		run({xdotool, "click", "1"});
		idleFor(editor, 60);
		check(editor.edit->isEditing(), "a click starts editing the field");
		xcb_get_input_focus_reply_t* taken = xcb_get_input_focus_reply(host, xcb_get_input_focus(host), nullptr);
		check(taken && taken->focus == child, "the field takes the keyboard");
		free(taken);
		run({xdotool, "type", "--delay", "15", "Ab1!"});
		idleFor(editor, 60);
		run({xdotool, "key", "Return"});
		idleFor(editor, 60);
		check(editor.texts == std::vector<std::string>{"Ab1!"}, "typed text arrives: \"" + editor.edit->getText() + "\"");
		check(!editor.edit->isEditing(), "Return ends editing");
		xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(host, xcb_get_input_focus(host), nullptr);
		check(focus && focus->focus == parent, "the keyboard goes back to the host window");
		free(focus);

		editor.close();
		idleFor(editor, 30);
		xcb_get_window_attributes_reply_t* gone = xcb_get_window_attributes_reply(host, xcb_get_window_attributes(host, child), nullptr);
		check(gone == nullptr, "closing destroys the child window");
		free(gone);
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	printf("editor part took %.2f s\n", seconds);

	return g_failures == 0 ? 0 : 1;
}
