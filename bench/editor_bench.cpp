// The front panel's own costs: opening it (parse, views, binding, the first picture) and an idle
// call when nothing changed. With a display (DISPLAY) the panel opens in a real window and the
// idle call includes the window system's event pump; without one it opens offscreen.

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/engineTestUtil.h"
#include "gui/linuxaeffguieditor.h"
#include "gui/render.h"
#include "gui/x11platform.h"
#include "k1lib/plugin.h"
#include "ui/k1Editor.h"

namespace
{
	// A host window on the process's own connection to the display, or none without a display.
	struct HostWindow
	{
		xcb_connection_t* connection = nullptr;
		xcb_window_t window = 0;

		HostWindow()
		{
			if (!q7gui::X11::isDisplayAvailable())
				return;
			connection = xcb_connect(nullptr, nullptr);
			if (xcb_connection_has_error(connection))
			{
				xcb_disconnect(connection);
				connection = nullptr;
				return;
			}
			xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
			window = xcb_generate_id(connection);
			xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1024, 576, 0,
				XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
			xcb_map_window(connection, window);
			xcb_flush(connection);
		}
		~HostWindow()
		{
			if (connection)
			{
				xcb_destroy_window(connection, window);
				xcb_disconnect(connection);
			}
		}
		void* parent() const { return connection ? reinterpret_cast<void*>(uintptr_t(window)) : nullptr; }
	};

	// The editor window as the plug-in's own does it: the panel's hand-over first, then the
	// frame and the run loop.
	struct EditorWindow : q7gui::LinuxAEffGUIEditor, K1EditorListener
	{
		k1lib::Plugin& plugin;
		std::unique_ptr<K1Editor> panel;

		explicit EditorWindow(k1lib::Plugin& p) : q7gui::LinuxAEffGUIEditor(nullptr), plugin(p) {}
		~EditorWindow() override { close(); }

		bool open(void* parent) override
		{
			q7gui::LinuxAEffGUIEditor::open(parent);
			q7gui::X11::FrameConfig config;
			config.runLoop = getRunLoop();
			panel = std::make_unique<K1Editor>(plugin, parent, this, this, K1Editor::getDefaultRect(),
				q7gui::PlatformType::kDefaultNative, &config);
			plugin.setEditor(panel.get());
			frame = panel->getFrame();
			if (!parent && frame)
			{
				// Offscreen: the first picture is drawn here, as a window's first paint would.
				cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 576);
				{
					q7gui::CDrawContext context(s);
					frame->drawFramePart(context, frame->getViewSize());
				}
				cairo_surface_destroy(s);
			}
			return true;
		}
		void close() override
		{
			plugin.setEditor(nullptr);
			panel.reset();
			q7gui::LinuxAEffGUIEditor::close();
		}
		void idle() override
		{
			if (panel)
				panel->processNotifications();
			q7gui::LinuxAEffGUIEditor::idle();
		}
		void changeParameter(k1lib::EParam p, float v) override { plugin.setParameter(p, v); }
		void onSizeChanged() override {}
	};

	struct Quiet
	{
		enginetest::QuietLog log;
		enginetest::QuietHost host;
		std::unique_ptr<k1lib::Plugin> plugin = std::make_unique<k1lib::Plugin>(&host);
	};

	void BM_EditorOpen(benchmark::State& state)
	{
		Quiet q;
		HostWindow host;
		state.SetLabel(host.parent() ? "in a window" : "offscreen (no display)");
		for (auto _ : state)
		{
			EditorWindow window(*q.plugin);
			window.open(host.parent());
			window.close();
		}
	}
	BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

	void BM_EditorIdleNothingToRedraw(benchmark::State& state)
	{
		Quiet q;
		HostWindow host;
		state.SetLabel(host.parent() ? "in a window" : "offscreen (no display)");
		EditorWindow window(*q.plugin);
		window.open(host.parent());
		// The display's start-up sequence ends after three seconds; then nothing moves.
		const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(3300);
		while (std::chrono::steady_clock::now() < settled)
		{
			window.idle();
			std::this_thread::sleep_for(std::chrono::milliseconds(33));
		}
		for (auto _ : state)
			window.idle();
	}
	BENCHMARK(BM_EditorIdleNothingToRedraw)->Unit(benchmark::kMicrosecond);
}
