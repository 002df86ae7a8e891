// The LV2 plug-in's run() allocates nothing and writes nothing: heap allocations and writes to
// files are counted while the audio thread is inside run, over dense MIDI with system-exclusive
// edits, requests whose answers go out on the MIDI output, and parameter ports moving every block,
// while another thread saves state (LV2 allows it during run) and restores it (more than LV2 allows:
// the facade serialises it). The log lines those events cause reach
// standard output later, from the other calls.

#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/engineTestUtil.h"
#include "lv2Harness.h"

#include "countingThread.h"
#include "countingAllocator.h"
#include "countingOutput.h"

namespace
{
	using namespace k1lib;

	TEST(Lv2Realtime, RunAllocatesAndWritesNothing)
	{
		lv2test::Instance plugin;
		ASSERT_TRUE(plugin.valid());
		plugin.run(64);
		const std::vector<uint8_t> chunk = plugin.chunk();

		// another thread saves and restores state meanwhile
		std::atomic<bool> stop{false};
		std::thread other(
			[&]
			{
				while (!stop.load())
				{
					lv2test::Instance::Stored saved;
					plugin.save(saved);
					plugin.restore(chunk);
					std::this_thread::sleep_for(std::chrono::milliseconds(5));
				}
			});

		const uint32_t frames = lv2test::Instance::MaxBlock;
		long blocks = 0;
		for (unsigned b = 0; b < 2000; ++b)
		{
			// the block's events, prepared outside the counted time
			for (uint32_t k = 0; k < 8; ++k)
			{
				const uint8_t note = static_cast<uint8_t>(36 + (b * 7 + k * 5) % 60);
				plugin.addMidi({0x90, note, static_cast<uint8_t>(1 + (b + k) % 127)}, k * 60);
				plugin.addMidi({0x80, static_cast<uint8_t>(36 + (b * 7 + k * 3) % 60), 0}, k * 60 + 30);
			}
			plugin.addMidi({0xB0, 1, static_cast<uint8_t>(b % 128)}, 100);
			plugin.addMidi({0xE0, 0, static_cast<uint8_t>(b % 128)}, 200);
			plugin.addMidi({0xD0, static_cast<uint8_t>(b % 128)}, 300);
			if (b % 50 == 0)
				plugin.addMidi({0xC0, static_cast<uint8_t>(b / 50 % 32)}, 400);
			if (b % 10 == 0)
				plugin.addMidi(enginetest::parameterChangeMessage(Param_LfoSpeed, static_cast<uint8_t>(b % 100)), 410);
			if (b % 25 == 0)
				plugin.addMidi({0xF0, 0x40, 0x00, 0x60, 0xF7}, 420);
			if (b % 100 == 0)
				plugin.addMidi({0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, static_cast<uint8_t>(b / 100 % 64), 0xF7}, 430);
			plugin.control(Param_SourceMix12) = static_cast<float>(b % 200) / 100.0f - 1.0f;
			plugin.control(Param_VibratoDepth) = static_cast<float>(b % 101) - 50.0f;

			t_counting = true;
			plugin.run(frames);
			t_counting = false;
			++blocks;
		}
		stop.store(true);
		other.join();
		plugin.chunk(); // the deferred log lines are written here

		EXPECT_EQ(blocks, 2000);
		EXPECT_EQ(g_allocations.load(), 0) << "allocations inside run()";
		EXPECT_EQ(g_writes.load(), 0) << "writes inside run()";
	}
}

#endif
