// The plug-in through its binary interface: instantiation time, and CPU time per second of
// audio at 44,100 Hz for held notes of a four-source single.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/engineTestUtil.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/patch/sysex.h"
#include "vst/aeffect.h"

// Every operator new of this program, the plug-in included (it takes the program's), is
// counted, so the benchmarks can show what instantiation and rendering allocate.
namespace
{
	std::atomic<uint64_t> g_newCalls{0};
	std::atomic<uint64_t> g_newBytes{0};
}

void* operator new(std::size_t size)
{
	g_newCalls.fetch_add(1, std::memory_order_relaxed);
	g_newBytes.fetch_add(size, std::memory_order_relaxed);
	if (void* p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}

// The replaced operator new above takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}

namespace
{
	intptr_t benchHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
	{
		return opcode == audioMasterVersion ? 2400 : 0;
	}

	VstPluginEntryProc entry()
	{
		static void* lib = dlopen(Q7R_BUILD_DIR "/Q7r.so", RTLD_NOW | RTLD_LOCAL);
		if (!lib)
			return nullptr;
		return reinterpret_cast<VstPluginEntryProc>(dlsym(lib, "VSTPluginMain"));
	}

	intptr_t call(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
	{
		return e->dispatcher(e, opcode, index, value, ptr, opt);
	}

	void sendEvents(AEffect* e, std::vector<VstMidiEvent>& midi)
	{
		std::vector<unsigned char> storage(sizeof(VstEvents) + midi.size() * sizeof(VstEvent*));
		auto* events = reinterpret_cast<VstEvents*>(storage.data());
		events->numEvents = static_cast<int32_t>(midi.size());
		for (size_t i = 0; i < midi.size(); ++i)
			events->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
		call(e, effProcessEvents, 0, 0, events);
	}

	constexpr int Block = 512;
	constexpr float Rate = 44100.0f;

	// Program index of the first single that plays four sources, or -1.
	int findFourSourceSingle(AEffect* e)
	{
		for (int i = 0; i < e->numPrograms; ++i)
		{
			call(e, effSetProgram, 0, i);
			void* data = nullptr;
			const intptr_t size = call(e, effGetChunk, 1, 0, &data);
			if (size <= 0 || !data)
				continue;
			const auto* b = static_cast<const uint8_t*>(data);
			k1lib::Sysex::SysexResult result;
			if (k1lib::Sysex::readBuffer(result, std::vector<uint8_t>(b, b + size), k1lib::Sysex::AnyChannel) && !result.singles.empty() &&
				result.singles[0].sourceMode == 1)
				return i;
		}
		return -1;
	}
}

// Entry point to the first rendered block, as a host creating an instance sees it.
static void BM_PluginInstantiation(benchmark::State& state)
{
	VstPluginEntryProc vstMain = entry();
	if (!vstMain)
	{
		state.SkipWithError("Q7r.so not found; build the Q7r target first");
		return;
	}
	std::vector<float> left(Block), right(Block);
	float* outputs[2] = {left.data(), right.data()};
	uint64_t calls = 0, bytes = 0;
	for (auto _ : state)
	{
		const uint64_t calls0 = g_newCalls.load(), bytes0 = g_newBytes.load();
		AEffect* e = vstMain(&benchHost);
		call(e, effSetSampleRate, 0, 0, nullptr, Rate);
		call(e, effSetBlockSize, 0, Block);
		call(e, effOpen);
		call(e, effMainsChanged, 0, 1);
		e->processReplacing(e, nullptr, outputs, Block);
		benchmark::DoNotOptimize(left[0]);
		state.PauseTiming();
		calls += g_newCalls.load() - calls0;
		bytes += g_newBytes.load() - bytes0;
		call(e, effMainsChanged, 0, 0);
		call(e, effClose);
		state.ResumeTiming();
	}
	// Per instance: operator new calls and kilobytes asked for, entry point to first block.
	state.counters["news"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
	state.counters["kB"] = benchmark::Counter(static_cast<double>(bytes) / 1024.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PluginInstantiation)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// One iteration renders one second of audio with `notes` keys held.
static void BM_PluginSecondOfAudio(benchmark::State& state)
{
	VstPluginEntryProc vstMain = entry();
	if (!vstMain)
	{
		state.SkipWithError("Q7r.so not found; build the Q7r target first");
		return;
	}
	AEffect* e = vstMain(&benchHost);
	call(e, effSetSampleRate, 0, 0, nullptr, Rate);
	call(e, effSetBlockSize, 0, Block);
	call(e, effOpen);
	call(e, effMainsChanged, 0, 1);

	const int program = findFourSourceSingle(e);
	if (program < 0)
	{
		call(e, effClose);
		state.SkipWithError("no four-source single in the factory banks");
		return;
	}
	call(e, effSetProgram, 0, program);
	state.SetLabel("program " + std::to_string(program));

	const int notes = static_cast<int>(state.range(0));
	std::vector<VstMidiEvent> midi(static_cast<size_t>(notes));
	for (int i = 0; i < notes; ++i)
	{
		VstMidiEvent& m = midi[static_cast<size_t>(i)];
		m.type = kVstMidiType;
		m.byteSize = sizeof(VstMidiEvent);
		m.midiData[0] = static_cast<char>(0x90);
		m.midiData[1] = static_cast<char>(24 + i); // 24..87
		m.midiData[2] = 100;
	}
	sendEvents(e, midi);

	std::vector<float> left(Block), right(Block);
	float* outputs[2] = {left.data(), right.data()};
	// Exactly one second per iteration, so the CPU time shown is CPU time per second of audio.
	const int frames = static_cast<int>(Rate);
	// A first second outside the measurement settles the voices' envelopes and the queues.
	for (int done = 0; done < frames; done += Block)
		e->processReplacing(e, nullptr, outputs, std::min(Block, frames - done));
	const uint64_t calls0 = g_newCalls.load();
	for (auto _ : state)
	{
		for (int done = 0; done < frames; done += Block)
			e->processReplacing(e, nullptr, outputs, std::min(Block, frames - done));
		benchmark::DoNotOptimize(left[0]);
	}
	// Steady state on the audio thread: operator new calls per second of audio (should be 0).
	state.counters["news/s"] = benchmark::Counter(static_cast<double>(g_newCalls.load() - calls0), benchmark::Counter::kAvgIterations);
	call(e, effMainsChanged, 0, 0);
	call(e, effClose);
}
BENCHMARK(BM_PluginSecondOfAudio)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// The audio thread's longest wait for the engine lock while another thread does something long
// through the facade every 10 ms: sets the 68,324-byte bank chunk (as the adapter does), saves it,
// or stores all 768 singles. The audio thread renders 512-sample blocks with a short pause between
// them, as a host's does; the figures are in microseconds.
namespace
{
	template <typename Operation> void measureLockWait(benchmark::State& state, Operation operation)
	{
		static enginetest::QuietLog quiet;
		enginetest::CustomDataHost listener;
		auto plugin = std::make_unique<k1lib::Plugin>(&listener);
		plugin->setSampleRate(Rate);

		std::vector<float> left(Block), right(Block);
		float* outputs[2] = {left.data(), right.data()};
		double longest = 0.0, longestCall = 0.0;
		uint64_t calls = 0, blocks = 0;
		for (auto _ : state)
		{
			std::atomic<bool> running{true};
			std::thread other(
				[&]
				{
					while (running.load())
					{
						const auto t0 = std::chrono::steady_clock::now();
						operation(*plugin, calls);
						const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - t0;
						longestCall = std::max(longestCall, took.count());
						++calls;
						std::this_thread::sleep_for(std::chrono::milliseconds(10));
					}
				});
			plugin->takeLongestProcessLockWait();
			const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
			while (std::chrono::steady_clock::now() < end)
			{
				plugin->process(outputs, Block);
				++blocks;
				std::this_thread::sleep_for(std::chrono::microseconds(300));
			}
			running = false;
			other.join();
			longest = std::max(longest, static_cast<double>(plugin->takeLongestProcessLockWait()) / 1000.0);
		}
		state.counters["longest_wait_us"] = longest;
		state.counters["calls"] = static_cast<double>(calls);
		state.counters["longest_call_us"] = longestCall;
		state.counters["blocks"] = static_cast<double>(blocks);
	}

	std::vector<uint8_t> savedChunk()
	{
		enginetest::QuietLog quiet;
		enginetest::CustomDataHost listener;
		k1lib::Plugin plugin(&listener);
		std::vector<uint8_t> chunk;
		plugin.getState(chunk);
		return chunk;
	}
}

static void BM_ChunkLoadLockWait(benchmark::State& state)
{
	const std::vector<uint8_t> chunk = savedChunk();
	measureLockWait(state, [&](k1lib::Plugin& plugin, uint64_t) { plugin.setState(chunk); });
}
BENCHMARK(BM_ChunkLoadLockWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ChunkSaveLockWait(benchmark::State& state)
{
	std::vector<uint8_t> chunk;
	measureLockWait(state,
		[&](k1lib::Plugin& plugin, uint64_t)
		{
			chunk.clear();
			plugin.getState(chunk);
		});
}
BENCHMARK(BM_ChunkSaveLockWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every call stores 768 singles that differ from the memory's (two lists take turns).
static void BM_StoreSinglesLockWait(benchmark::State& state)
{
	std::vector<k1lib::SinglePreset> lists[2];
	for (unsigned i = 0; i < k1lib::Engine::singleCount(); ++i)
	{
		k1lib::SinglePreset s = enginetest::plainSingle();
		s.sources[1].coarse = static_cast<int32_t>(i % 128);
		lists[0].push_back(s);
		s.sources[2].coarse = static_cast<int32_t>(i % 100);
		lists[1].push_back(s);
	}
	measureLockWait(state, [&](k1lib::Plugin& plugin, uint64_t call) { plugin.setSingles(0, lists[call & 1]); });
}
BENCHMARK(BM_StoreSinglesLockWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
