// The audio path of the built plug-in allocates nothing and writes nothing: heap allocations and
// writes to file descriptors are counted while the audio thread is inside setParameter,
// processEvents or processReplacing (time spent in the host's callback excluded), over a minute of dense MIDI
// with automation from a second thread and from the audio thread between blocks. The log lines those events cause still reach standard
// error (the test harness asks for every line), later, from the other threads' calls.

#include <gtest/gtest.h>

// The sanitizers bring their own allocator: this check runs in the plain builds only.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engineTestUtil.h"
#include "vstHarness.h"

// --- counting: the test program's own allocator and output functions ---

#include "countingThread.h"

namespace
{
	// Counting stops while the host's callback runs: that is the host's time.
	struct NotCounting
	{
		bool was = t_counting;
		NotCounting() { t_counting = false; }
		~NotCounting() { t_counting = was; }
	};
}

#include "countingAllocator.h"
#include "countingOutput.h"

namespace
{
	using namespace k1lib;

	intptr_t countingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
	{
		NotCounting pause;
		return vsttest::hostCallback(effect, opcode, index, value, ptr, opt);
	}

	// One block's events, built before the block (outside the counted time).
	struct EventList
	{
		std::vector<VstMidiEvent> midi;
		std::vector<VstMidiSysexEvent> sysex;
		std::vector<std::vector<uint8_t>> bytes;
		std::vector<unsigned char> storage;

		void add(uint8_t s, uint8_t d1, uint8_t d2, int32_t delta) { midi.push_back(vsttest::midiEvent(s, d1, d2, delta)); }

		void addSysex(std::vector<uint8_t> b, int32_t delta)
		{
			bytes.push_back(std::move(b)); // its buffer stays where it is when `bytes` grows
			sysex.push_back(vsttest::sysexEvent(bytes.back(), delta));
		}

		VstEvents* build()
		{
			const size_t n = midi.size() + sysex.size();
			storage.assign(sizeof(VstEvents) + n * sizeof(VstEvent*), 0);
			auto* events = reinterpret_cast<VstEvents*>(storage.data());
			events->numEvents = static_cast<int32_t>(n);
			size_t k = 0;
			for (auto& e : midi)
				events->events[k++] = reinterpret_cast<VstEvent*>(&e);
			for (auto& e : sysex)
				events->events[k++] = reinterpret_cast<VstEvent*>(&e);
			return events;
		}
	};

	size_t countOf(const std::string& text, const std::string& what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			++n;
		return n;
	}

	TEST(Realtime, AudioPathAllocatesAndWritesNothing)
	{
		vsttest::Instance plugin(&countingHost);
		ASSERT_TRUE(plugin);
		plugin.start(44100.0f, 512);

		// standard error goes to a file for the test's duration
		char path[] = "/tmp/q7r-realtime-XXXXXX";
		const int file = mkstemp(path);
		ASSERT_GE(file, 0);
		std::fflush(stderr);
		const int savedStderr = dup(2);
		dup2(file, 2);

		std::vector<uint8_t> singleDump, bankDump, request{0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 5, 0xf7};
		const std::vector<uint8_t> identity{0xf0, 0x40, 0x00, 0x60, 0xf7};
		Sysex::writeSingle(singleDump, enginetest::plainSingle(), 0, StorageLocation::InternalUpper, 5);
		Sysex::writeSingles(bankDump, std::vector<SinglePreset>(32, enginetest::plainSingle()), 0, StorageLocation::ExternalUpper, 0);

		std::atomic<bool> running{true};
		std::atomic<long> automations{0};
		std::thread automation(
			[&]
			{
				float v = 0.0f;
				while (running.load())
				{
					for (const int32_t p :
						{int32_t(Param_LfoSpeed), int32_t(Param_VibratoDepth), int32_t(Param_Volume), int32_t(Param_SourceS1Fine)})
						plugin.effect()->setParameter(plugin.effect(), p, v);
					v = v >= 1.0f ? 0.0f : v + 0.0625f;
					plugin.call(effEditIdle);
					automations.fetch_add(1);
					std::this_thread::sleep_for(std::chrono::milliseconds(2));
				}
			});

		const int blocks = static_cast<int>(60.0 * 44100.0 / 512.0);
		std::vector<float> left(512), right(512);
		float* outputs[2] = {left.data(), right.data()};
		long allocationsAfterFirst = 0, writesAfterFirst = 0, allocationsFirst = 0, writesFirst = 0;
		int programChanges = 0, sysexEvents = 0;
		std::vector<std::string> expectedSingles;
		EventList list;
		const int blocksPerAutomation = 25; // the host's threads interleave however fast the blocks run
		for (int b = 0; b < blocks; ++b)
		{
			if (b % blocksPerAutomation == 0)
				while (automations.load() < b / blocksPerAutomation)
					std::this_thread::yield();
			list = EventList();
			const int phase = b % 100;
			const uint8_t key = static_cast<uint8_t>(48 + (b / 7) % 24);
			if (b % 7 == 0)
				list.add(0x90, key, 100, 10);
			if (b % 7 == 3)
				list.add(0x80, static_cast<uint8_t>(48 + (b / 7) % 24), 0, 20);
			if (phase == 10)
				list.addSysex(enginetest::parameterChangeMessage(Param_PolyMode, static_cast<uint8_t>((b / 100) % 3)), 0), ++sysexEvents;
			if (phase == 20)
			{
				list.add(0xb0, 1, static_cast<uint8_t>(b % 128), 0);
				list.add(0xb0, 7, 100, 1);
				list.add(0xb0, 10, static_cast<uint8_t>(b % 128), 2);
				list.add(0xb0, 64, 127, 3);
				list.add(0xe0, 0, static_cast<uint8_t>(b % 128), 4);
				list.add(0xd0, static_cast<uint8_t>(b % 128), 0, 5);
				list.add(0xb0, 101, 0, 6);
				list.add(0xb0, 100, 0, 6);
				list.add(0xb0, 6, 5, 7);
			}
			if (phase == 30)
				list.add(0xb0, 64, 0, 0);
			if (phase == 40)
			{
				// bank select and program change: a different single every time
				const unsigned bank = static_cast<unsigned>(1 + (b / 100) % 11);
				const unsigned program = static_cast<unsigned>((b / 100) % 64);
				list.add(0xb0, 32, static_cast<uint8_t>(bank), 0);
				list.add(0xc0, static_cast<uint8_t>(program), 0, 1);
				expectedSingles.push_back("Switching to single " + std::to_string(bank * 64 + program));
				++programChanges;
			}
			if (phase == 50)
				list.addSysex(singleDump, 0), ++sysexEvents;
			if (phase == 60)
				list.addSysex(bankDump, 0), ++sysexEvents;
			if (phase == 70)
				list.addSysex(request, 0), list.addSysex(identity, 3), sysexEvents += 2;
			if (phase == 80)
				list.add(0xb0, 123, 0, 0);
			VstEvents* events = list.build();

			const long a0 = g_allocations.load(), w0 = g_writes.load();
			t_counting = true;
			// automation played back on the audio thread itself, just before the block (as
			// Ardour does), besides the automation from the second thread
			plugin.effect()->setParameter(plugin.effect(), Param_SourceS2Fine, static_cast<float>(b % 64) / 63.0f);
			plugin.call(effProcessEvents, 0, 0, events);
			plugin.effect()->processReplacing(plugin.effect(), nullptr, outputs, 512);
			t_counting = false;
			if (b > 0)
			{
				allocationsAfterFirst += g_allocations.load() - a0;
				writesAfterFirst += g_writes.load() - w0;
			}
			else
			{
				allocationsFirst = g_allocations.load() - a0;
				writesFirst = g_writes.load() - w0;
			}
		}
		running = false;
		automation.join();
		plugin.call(effEditIdle); // the last lines

		std::fflush(stderr);
		dup2(savedStderr, 2);
		close(savedStderr);
		std::ifstream in(path);
		std::stringstream text;
		text << in.rdbuf();
		close(file);
		unlink(path);
		const std::string out = text.str();

		EXPECT_EQ(allocationsAfterFirst, 0);
		EXPECT_EQ(writesAfterFirst, 0);
		EXPECT_GE(automations.load(), (blocks - 1) / blocksPerAutomation);

		// every line the events caused, in order, and none dropped
		EXPECT_EQ(countOf(out, "Got Sysex! Length"), static_cast<size_t>(sysexEvents));
		size_t at = 0;
		for (const auto& line : expectedSingles)
		{
			at = out.find(line, at);
			ASSERT_NE(at, std::string::npos) << line;
		}
		EXPECT_EQ(countOf(out, "dumpSingle@"), static_cast<size_t>(programChanges));
		EXPECT_EQ(countOf(out, "log lines dropped"), 0u);
		std::printf("%d blocks, %d program changes, %d sysex events, %ld automation rounds, %zu bytes of log; "
					"first block: %ld allocations, %ld writes\n",
			blocks, programChanges, sysexEvents, automations.load(), out.size(), allocationsFirst, writesFirst);
	}
}

#endif
