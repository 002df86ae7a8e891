// BM_SlowHost: what the audio thread of a host with slow callbacks goes through while the host's
// main thread changes programs. The VST plug-in is loaded as a host loads it (build/Q7r.so, its
// entry point, its dispatcher only); the host's audioMasterAutomate, audioMasterUpdateDisplay,
// audioMasterBeginEdit and audioMasterEndEdit each take 100 µs (a busy wait, as a host that
// records automation and repaints its program list may). The audio thread calls processReplacing
// with 64-frame blocks at 44.1 kHz on a steady schedule (every 1.45 ms, sleeping until the next
// deadline) while a chord plays, re-struck every half second. Meanwhile the main thread, by the
// benchmark's argument:
//   0  does nothing;
//   1  changes the program every 30 ms (effSetProgram between effBeginSetProgram and
//      effEndSetProgram, through the first 64 programs in turn);
//   2  loads a state every 30 ms (effSetChunk of a bank chunk taken with effGetChunk; two chunks
//      whose current single differs take turns);
//   3  clicks the singles browser of the open editor every 30 ms (the plug-in's own editor in a
//      window of a private Xvfb server, the clicks sent to its window as X button events, the
//      editor idled every 10 ms through effEditIdle), a name of the page after the other.
// Each case runs 3 s; Q7R_SLOWHOST_SECONDS=N runs N seconds instead.
//
// The counters, in ms where they are times: blocks longer than 3 ms, the longest block (a
// processReplacing call, as the host's audio thread timed it: the engine lock's wait is not
// visible through the plug-in's entry point, so the block's duration stands for it), the longest
// time a block spent inside the host's own callbacks (made from the audio thread) and the longest
// it spent outside them, the slow callbacks made on the audio thread, the deadlines the audio
// thread missed, the changes made, the automation calls per change and the longest main-thread
// call that made one (for the clicks, the longest effEditIdle). It reports figures only; it
// passes whatever they are.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engineTestUtil.h"
#include "gui/xvfb/xvfbSession.h"
#include "k1lib/facade/plugin.h"
#include "toolkit/cframe.h"
#include "ui/k1Editor.h"
#include "vst/aeffect.h"

namespace
{
	using Clock = std::chrono::steady_clock;

	constexpr float Rate = 44100.0f;
	constexpr int Frames = 64;
	constexpr auto CallbackCost = std::chrono::microseconds(100);
	constexpr auto ChangeEvery = std::chrono::milliseconds(30);
	constexpr double LongBlockMs = 3.0;

	// What the host's callbacks were asked; the audio thread marks itself so that the calls it
	// makes, and the time they take, are told apart.
	thread_local bool t_audioThread = false;
	thread_local Clock::duration t_inHost{};
	std::atomic<long> g_automates{0};
	std::atomic<long> g_slowOnAudioThread{0};

	void busyWait(Clock::duration d)
	{
		const auto end = Clock::now() + d;
		while (Clock::now() < end)
		{
		}
	}

	intptr_t slowHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
	{
		switch (opcode)
		{
		case audioMasterVersion: return 2400;
		case audioMasterAutomate:
		case audioMasterUpdateDisplay:
		case audioMasterBeginEdit:
		case audioMasterEndEdit:
		{
			const auto t0 = Clock::now();
			if (opcode == audioMasterAutomate)
				g_automates.fetch_add(1, std::memory_order_relaxed);
			busyWait(CallbackCost);
			if (t_audioThread)
			{
				g_slowOnAudioThread.fetch_add(1, std::memory_order_relaxed);
				t_inHost += Clock::now() - t0;
			}
			return opcode == audioMasterAutomate ? 0 : 1;
		}
		case audioMasterProcessEvents: return 1;
		case audioMasterGetSampleRate: return static_cast<intptr_t>(Rate);
		case audioMasterGetBlockSize: return Frames;
		default: return 0;
		}
	}

	VstPluginEntryProc entry()
	{
		static void* lib = dlopen(Q7R_BUILD_DIR "/Q7r.so", RTLD_NOW | RTLD_LOCAL);
		return lib ? reinterpret_cast<VstPluginEntryProc>(dlsym(lib, "VSTPluginMain")) : nullptr;
	}

	intptr_t call(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
	{
		return e->dispatcher(e, opcode, index, value, ptr, opt);
	}

	double seconds()
	{
		const char* s = std::getenv("Q7R_SLOWHOST_SECONDS");
		const double v = s ? std::atof(s) : 0.0;
		return v > 0.0 ? v : 3.0;
	}

	// The bank chunk with `program` as the current single.
	std::vector<uint8_t> bankChunk(AEffect* e, int program)
	{
		call(e, effSetProgram, 0, program);
		void* data = nullptr;
		const intptr_t size = call(e, effGetChunk, 0, 0, &data);
		if (size <= 0 || !data)
			return {};
		const auto* bytes = static_cast<const uint8_t*>(data);
		return std::vector<uint8_t>(bytes, bytes + size);
	}

	// The plug-in's editor in a host window on a private Xvfb server (started once: the plug-in
	// keeps its display connection for the life of the process), and where the names of the
	// singles browser are, found on the same panel built offscreen in this process.
	struct PanelClicks
	{
		static xvfbtest::XvfbSession* server()
		{
			static std::unique_ptr<xvfbtest::XvfbSession> s = []
			{
				std::unique_ptr<xvfbtest::XvfbSession> session;
				const std::string xvfb = xvfbtest::findProgram("Xvfb");
				if (xvfb.empty())
					return session;
				// The server's DISPLAY is the plug-in's only while it connects; the other
				// benchmarks keep the environment they were started in.
				const char* before = std::getenv("DISPLAY");
				const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
				session = std::make_unique<xvfbtest::XvfbSession>();
				if (!session->start(xvfb, "1280x720x24"))
					session.reset();
				else
					s_display = session->name();
				if (saved)
					setenv("DISPLAY", saved->c_str(), 1);
				else
					unsetenv("DISPLAY");
				return session;
			}();
			return s.get();
		}

		AEffect* effect;
		xvfbtest::XvfbSession* x = server();
		xcb_window_t host = 0, panel = 0;
		std::vector<q7gui::CPoint> names;
		uint32_t time = 1;

		explicit PanelClicks(AEffect* e)
			: effect(e)
		{
			if (!x)
				return;
			ERect* r = nullptr;
			call(effect, effEditGetRect, 0, 0, &r);
			const int w = r ? r->right - r->left : 1024, h = r ? r->bottom - r->top : 576;
			host = x->createWindow(w, h);
			{
				const char* before = std::getenv("DISPLAY");
				const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
				setenv("DISPLAY", s_display.c_str(), 1);
				call(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(host)));
				if (saved)
					setenv("DISPLAY", saved->c_str(), 1);
				else
					unsetenv("DISPLAY");
			}
			for (int i = 0; i < 20 && !panel; ++i)
			{
				call(effect, effEditIdle);
				panel = x->firstChild(host);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}

			enginetest::QuietLog quiet;
			enginetest::QuietHost listener;
			k1lib::Plugin plugin(&listener);
			K1Editor reference(plugin, nullptr, nullptr, nullptr, q7gui::CRect(0, 0, w, h));
			for (char row = 'A'; row <= 'D'; ++row)
				for (char column = '0'; column <= '7'; ++column)
					if (auto* v = reference.initView<q7gui::CView>(std::string("single") + row + column))
					{
						q7gui::CPoint c = v->getViewSize().getCenter();
						v->translateToGlobal(c);
						names.push_back(c);
					}
		}
		~PanelClicks()
		{
			if (!x)
				return;
			call(effect, effEditClose);
			if (host)
			{
				xcb_destroy_window(x->host(), host);
				xcb_flush(x->host());
			}
		}

		bool ready() const { return x && panel && !names.empty(); }

		// A left click on the n-th name of the page, as the X server would deliver it.
		void click(size_t n)
		{
			const q7gui::CPoint& c = names[n % names.size()];
			for (const bool press : {true, false})
			{
				xcb_button_press_event_t ev{};
				ev.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
				ev.detail = 1;
				ev.time = time += 40;
				ev.root = xcb_setup_roots_iterator(xcb_get_setup(x->host())).data->root;
				ev.event = panel;
				ev.root_x = ev.event_x = static_cast<int16_t>(c.x);
				ev.root_y = ev.event_y = static_cast<int16_t>(c.y);
				ev.state = press ? 0 : XCB_BUTTON_MASK_1;
				ev.same_screen = 1;
				char bytes[32] = {};
				static_assert(sizeof(ev) == sizeof(bytes));
				std::memcpy(bytes, &ev, sizeof(bytes));
				xcb_send_event(x->host(), 0, panel, press ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE, bytes);
			}
			xcb_flush(x->host());
		}

		static inline std::string s_display;
	};

	void BM_SlowHost(benchmark::State& state)
	{
		static const char* const labels[] = {
			"nothing on the main thread", "effSetProgram every 30 ms", "effSetChunk every 30 ms", "browser clicks every 30 ms"};
		const int what = static_cast<int>(state.range(0));
		VstPluginEntryProc vstMain = entry();
		if (!vstMain)
		{
			state.SkipWithError("Q7r.so not found; build the Q7r target first");
			return;
		}
		state.SetLabel(labels[what]);
		AEffect* e = vstMain(&slowHost);
		call(e, effSetSampleRate, 0, 0, nullptr, Rate);
		call(e, effSetBlockSize, 0, Frames);
		call(e, effOpen);
		std::vector<uint8_t> chunks[2];
		if (what == 2)
		{
			chunks[0] = bankChunk(e, 1);
			chunks[1] = bankChunk(e, 2);
		}
		call(e, effSetProgram, 0, 0);
		call(e, effMainsChanged, 0, 1);

		std::unique_ptr<PanelClicks> panel;
		if (what == 3)
		{
			panel = std::make_unique<PanelClicks>(e);
			if (!panel->ready())
			{
				panel.reset();
				call(e, effMainsChanged, 0, 0);
				call(e, effClose);
				state.SkipWithError("the editor did not open: Xvfb is needed");
				return;
			}
		}

		const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds()));
		for (auto _ : state)
		{
			std::atomic<bool> running{true}, measuring{false}, realtime{false};
			long blocks = 0, longBlocks = 0, missed = 0, slowOnAudio = 0;
			double longest = 0.0, longestInHost = 0.0, longestOutsideHost = 0.0, longestChange = 0.0;
			std::thread audio(
				[&]
				{
					// as hosts run their audio thread, where the system allows it
					sched_param param{};
					param.sched_priority = 70;
					realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
					t_audioThread = true;
					std::vector<float> left(Frames), right(Frames);
					float* outputs[2] = {left.data(), right.data()};
					// a chord of twelve notes, struck again every 344 blocks (half a second)
					VstMidiEvent chord[24] = {};
					struct
					{
						int32_t numEvents;
						intptr_t reserved;
						VstEvent* events[24];
					} list{24, 0, {}};
					for (int i = 0; i < 24; ++i)
					{
						VstMidiEvent& m = chord[i];
						m.type = kVstMidiType;
						m.byteSize = sizeof(VstMidiEvent);
						m.midiData[0] = static_cast<char>(i < 12 ? 0x80 : 0x90);
						m.midiData[1] = static_cast<char>(48 + (i % 12) * 2);
						m.midiData[2] = 100;
						list.events[i] = reinterpret_cast<VstEvent*>(&m);
					}
					const auto period = std::chrono::nanoseconds(static_cast<long>(1e9 * Frames / Rate));
					auto next = Clock::now();
					long slow0 = 0;
					for (long block = 0; running.load(); ++block)
					{
						if (block % 344 == 0)
							call(e, effProcessEvents, 0, 0, &list);
						t_inHost = {};
						const auto t0 = Clock::now();
						e->processReplacing(e, nullptr, outputs, Frames);
						const auto t1 = Clock::now();
						benchmark::DoNotOptimize(left[0]);
						if (measuring.load())
						{
							if (blocks++ == 0)
								slow0 = g_slowOnAudioThread.load();
							const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
							longest = std::max(longest, ms);
							longBlocks += ms > LongBlockMs;
							const double inHost = std::chrono::duration<double, std::milli>(t_inHost).count();
							longestInHost = std::max(longestInHost, inHost);
							longestOutsideHost = std::max(longestOutsideHost, ms - inHost);
						}
						next += period;
						// a deadline passed while the block ran is lost, as the sound card's period is
						for (const auto now = Clock::now(); next < now; next += period)
							missed += measuring.load();
						std::this_thread::sleep_until(next);
					}
					slowOnAudio = g_slowOnAudioThread.load() - slow0;
				});

			// the first blocks start the voices; the figures count from here
			std::this_thread::sleep_for(std::chrono::milliseconds(200));
			const long automates0 = g_automates.load();
			long changes = 0;
			measuring = true;
			const auto start = Clock::now(), end = start + length;
			int program = 0;
			auto due = start;
			// the main thread's call that makes the change, as long as the host waits for it
			const auto timed = [&longestChange](auto&& f)
			{
				const auto t0 = Clock::now();
				f();
				longestChange = std::max(longestChange, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
			};
			while (Clock::now() < end)
			{
				switch (what)
				{
				case 0: std::this_thread::sleep_until(end); continue;
				case 1:
					program = (program + 1) % 64;
					timed(
						[&]
						{
							call(e, effBeginSetProgram);
							call(e, effSetProgram, 0, program);
							call(e, effEndSetProgram);
						});
					++changes;
					break;
				case 2:
				{
					std::vector<uint8_t>& chunk = chunks[changes & 1];
					timed([&] { call(e, effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()); });
					++changes;
					break;
				}
				case 3:
				{
					const auto before = call(e, effGetProgram);
					panel->click(static_cast<size_t>(++program));
					// the host's idle, every 10 ms, until the next click (one of them handles it)
					for (auto idle = Clock::now(); idle < due + ChangeEvery; idle += std::chrono::milliseconds(10))
					{
						std::this_thread::sleep_until(idle);
						timed([&] { call(e, effEditIdle); });
					}
					changes += call(e, effGetProgram) != before;
					break;
				}
				}
				due += ChangeEvery;
				std::this_thread::sleep_until(due);
			}
			const long automates = g_automates.load() - automates0;
			measuring = false;
			running = false;
			audio.join();

			state.counters["blocks"] = static_cast<double>(blocks);
			state.counters["blocks_over_3ms"] = static_cast<double>(longBlocks);
			state.counters["longest_block_ms"] = longest;
			state.counters["longest_in_host_ms"] = longestInHost;
			state.counters["longest_outside_host_ms"] = longestOutsideHost;
			state.counters["longest_change_ms"] = longestChange;
			state.counters["slow_calls_audio"] = static_cast<double>(slowOnAudio);
			state.counters["missed_deadlines"] = static_cast<double>(missed);
			state.counters["changes"] = static_cast<double>(changes);
			state.counters["automates_per_change"] = changes ? static_cast<double>(automates) / static_cast<double>(changes) : 0.0;
			state.counters["audio_thread_fifo"] = realtime ? 1.0 : 0.0;
		}
		panel.reset();
		call(e, effMainsChanged, 0, 0);
		call(e, effClose);
	}
	BENCHMARK(BM_SlowHost)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}
