// The front panel's own costs: opening it (parse, views, binding, the first picture) and an idle
// call when nothing changed. With a display (DISPLAY) the panel opens in a real window and the
// idle call includes the window system's event pump; without one it opens offscreen.
// BM_AudioBesidePanelWork: what the audio thread waits for while somebody works the panel.

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <memory>
#include <string>
#include <thread>

#include "engine/engineTestUtil.h"
#include "engine/pluginTestAccess.h"
#include "toolkit/vstbridge/linuxaeffguieditor.h"
#include "toolkit/render.h"
#include "toolkit/x11platform.h"
#include "k1lib/facade/plugin.h"
#include "ui/k1Editor.h"
#include "ui/uiSingles.h"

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
			xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1024, 576, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
				screen->root_visual, 0, nullptr);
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

		explicit EditorWindow(k1lib::Plugin& p)
			: q7gui::LinuxAEffGUIEditor(nullptr)
			, plugin(p)
		{
		}
		~EditorWindow() override { close(); }

		bool open(void* parent) override
		{
			q7gui::LinuxAEffGUIEditor::open(parent);
			q7gui::X11::FrameConfig config;
			config.runLoop = getRunLoop();
			panel = std::make_unique<K1Editor>(
				plugin, parent, this, this, K1Editor::getDefaultRect(), q7gui::PlatformType::kDefaultNative, &config);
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
			plugin.deliverEditorNotices();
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

	// The audio thread renders 64-frame blocks at 44.1 kHz in real time with 32 voices sounding,
	// for 30 seconds. Meanwhile the GUI thread works the open panel through its frame's mouse and
	// keys, as the window system's events reach it: pages through the singles browser, types
	// into its search field and clears it again, and drags knobs, idling about 60 times a second.
	// Argument 0 runs the same audio with the editor closed. Reported: the audio thread's longest
	// wait for the engine lock and its longest block, in microseconds.
	void BM_AudioBesidePanelWork(benchmark::State& state)
	{
		constexpr float Rate = 44100.0f;
		constexpr unsigned Frames = 64;
		constexpr int Seconds = 30;
		const bool editorOpen = state.range(0) != 0;
		Quiet q;
		HostWindow host;
		if (editorOpen && !host.parent())
		{
			state.SkipWithError("needs a display: run under xvfb-run");
			return;
		}
		state.SetLabel(editorOpen ? "editor open, worked" : "editor closed");
		k1lib::Plugin& plugin = *q.plugin;
		plugin.setSampleRate(Rate);
		plugin.setMaxBlockSize(Frames);
		// 32 held notes on a single that sustains (the hold pedal keeps them)
		plugin.setCurrentSingleIndex(3);
		plugin.addMidiEvent(0xb0, 64, 127, 0);
		for (int k = 0; k < 32; ++k)
			plugin.addMidiEvent(0x90, static_cast<uint8_t>(40 + k), 100, 0);

		for (auto _ : state)
		{
			std::atomic<bool> running{true};
			std::atomic<double> longestBlock{0.0};
			std::atomic<long> blocks{0};
			std::atomic<unsigned> voices{0};
			std::atomic<bool> realtime{false};
			std::thread audio(
				[&]
				{
					// as hosts run their audio thread, where the system allows it
					sched_param param{};
					param.sched_priority = 70;
					realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
					std::vector<float> left(Frames), right(Frames);
					float* outputs[2] = {left.data(), right.data()};
					const auto period = std::chrono::nanoseconds(static_cast<long>(1e9 * Frames / Rate));
					auto next = std::chrono::steady_clock::now();
					double longest = 0.0;
					while (running.load())
					{
						const auto t0 = std::chrono::steady_clock::now();
						plugin.process(outputs, Frames);
						const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - t0;
						if (blocks.fetch_add(1) > 0) // the first block makes the voices
							longest = std::max(longest, took.count());
						next += period;
						std::this_thread::sleep_until(next);
					}
					longestBlock = longest;
				});
			// the first blocks start the notes; the figures count from here
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			{
				std::lock_guard<k1lib::EngineMutex> lock(k1lib::PluginTestAccess::engineLock(plugin));
				voices = k1lib::PluginTestAccess::engine(plugin).getVoiceCount();
			}
			plugin.takeLongestProcessLockWait();
			plugin.takeLongestLockHold();

			long actions = 0;
			const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
			if (!editorOpen)
				std::this_thread::sleep_until(end);
			else
			{
				EditorWindow window(plugin);
				window.open(host.parent());
				K1Editor& panel = *window.panel;
				q7gui::CFrame* frame = panel.getFrame();
				auto centre = [&](q7gui::CView* v)
				{
					q7gui::CPoint c = v ? v->getViewSize().getCenter() : q7gui::CPoint();
					if (v)
						v->translateToGlobal(c);
					return c;
				};
				auto idle = [&](int times)
				{
					for (int i = 0; i < times; ++i)
					{
						window.idle();
						std::this_thread::sleep_for(std::chrono::milliseconds(16));
					}
				};
				auto click = [&](q7gui::CView* v)
				{
					const q7gui::CPoint c = centre(v);
					frame->platformOnMouseDown(c, q7gui::kLButton);
					frame->platformOnMouseUp(c, q7gui::kLButton);
					++actions;
				};
				auto type = [&](int32_t character, unsigned char virt = 0)
				{
					q7gui::KeyCode key{};
					key.character = character;
					key.virt = virt;
					frame->platformOnKeyDown(key, character ? std::string(1, char(character)) : std::string());
					++actions;
				};
				q7gui::CView* bankInc = panel.initView<q7gui::CView>("btBankInc");
				q7gui::CView* bankDec = panel.initView<q7gui::CView>("btBankDec");
				q7gui::CView* search = panel.getSingles()->getSearchField();
				// the common edit page, and the knobs on show there
				click(panel.initView<q7gui::CView>("btModeEdit"));
				click(panel.initView<q7gui::CView>("btEditCommon"));
				idle(2);
				std::vector<q7gui::CControl*> knobs;
				for (unsigned p = 0; p < k1lib::g_paramCount; ++p)
				{
					q7gui::CControl* c = panel.getControl(static_cast<k1lib::EParam>(p));
					bool shown = dynamic_cast<q7gui::CKnobBase*>(c) != nullptr;
					for (q7gui::CView* v = c; shown && v; v = v->getParentView())
						shown = v->isVisible();
					if (shown)
						knobs.push_back(c);
				}
				state.counters["knobs"] = static_cast<double>(knobs.size());
				for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
				{
					// a page forward or back
					click(round % 48 < 24 ? bankInc : bankDec);
					idle(2);
					// a search typed and cleared
					if (round % 4 == 0 && search)
					{
						click(search);
						for (char c : std::string("pia"))
						{
							type(c);
							idle(1);
						}
						for (int i = 0; i < 3; ++i)
							type(0, VKEY_BACK);
						type(0, VKEY_RETURN);
						idle(1);
					}
					// a knob dragged up and down
					if (!knobs.empty())
					{
						q7gui::CControl* knob = knobs[size_t(round) % knobs.size()];
						q7gui::CPoint c = centre(knob);
						frame->platformOnMouseDown(c, q7gui::kLButton);
						for (int dy = -40; dy <= 40; dy += 8)
						{
							c.y += dy < 0 ? -4 : 4;
							frame->platformOnMouseMoved(c, q7gui::kLButton);
							++actions;
							window.idle();
						}
						frame->platformOnMouseUp(c, q7gui::kLButton);
						idle(1);
					}
				}
				window.close();
			}
			running = false;
			audio.join();
			state.counters["longest_lock_wait_us"] = static_cast<double>(plugin.takeLongestProcessLockWait()) / 1000.0;
			state.counters["longest_block_us"] = longestBlock.load();
			state.counters["longest_hold_us"] = static_cast<double>(plugin.takeLongestLockHold()) / 1000.0;
			state.counters["blocks"] = static_cast<double>(blocks.load());
			state.counters["voices"] = static_cast<double>(voices.load());
			state.counters["audio_thread_fifo"] = realtime ? 1.0 : 0.0;
			state.counters["panel_actions"] = static_cast<double>(actions);
		}
	}
	BENCHMARK(BM_AudioBesidePanelWork)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}
