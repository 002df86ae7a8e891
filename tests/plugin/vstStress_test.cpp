// Threads as real hosts use them: one audio thread rendering and delivering events, one thread
// automating parameters and switching programs, one saving and restoring chunks. Run it under
// ThreadSanitizer with scripts/tsan-stress.sh; Q7R_STRESS_SECONDS sets the duration (default 2).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "k1lib/facade/stateChunk.h"
#include "k1lib/patch/sysex.h"
#include "vstHarness.h"

using namespace vsttest;

namespace
{
	std::atomic<uint64_t> g_stressHostCalls{0};

	intptr_t stressHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
	{
		g_stressHostCalls.fetch_add(1, std::memory_order_relaxed);
		return opcode == audioMasterVersion ? 2400 : 0;
	}

	double stressSeconds()
	{
		const char* s = std::getenv("Q7R_STRESS_SECONDS");
		const double v = s ? std::atof(s) : 0.0;
		return v > 0.0 ? v : 2.0;
	}
}

TEST(VstStress, AudioParametersProgramsAndChunksConcurrently)
{
	Instance p(&stressHost);
	ASSERT_TRUE(p);
	p.start(44100.0f, 256);
	AEffect* e = p.effect();

	const std::vector<uint8_t> savedBank = p.chunk(false);
	ASSERT_FALSE(savedBank.empty());
	std::vector<uint8_t> request;
	ASSERT_TRUE(k1lib::Sysex::writeOneSingleRequest(request, 0, k1lib::StorageLocation::InternalUpper, 7));

	const auto duration = std::chrono::duration<double>(stressSeconds());
	const auto end = std::chrono::steady_clock::now() + duration;
	std::atomic<bool> nonFinite{false};
	std::atomic<uint64_t> blocks{0}, edits{0}, chunks{0};

	std::thread audio(
		[&]
		{
			std::vector<float> left(256), right(256);
			float* outputs[2] = {left.data(), right.data()};
			uint8_t key = 36;
			for (uint64_t n = 0; std::chrono::steady_clock::now() < end; ++n)
			{
				p.sendMidi(0x90, key, 100, 3);
				p.sendMidi(0x80, static_cast<uint8_t>(key - 12 < 24 ? key : key - 12), 0, 100);
				if (n % 50 == 0)
					p.sendMidi(0xC0, static_cast<uint8_t>(n % 64), 0, 10);
				if (n % 97 == 0)
					p.sendSysex(request, 20);
				e->processReplacing(e, nullptr, outputs, 256);
				if (!std::isfinite(left[0]) || !std::isfinite(right[255]))
					nonFinite = true;
				key = static_cast<uint8_t>(36 + (key - 35) % 48);
				blocks.fetch_add(1, std::memory_order_relaxed);
				// a host's audio thread waits for the device between blocks; without a pause the
				// engine lock is hardly ever free for the other threads
				std::this_thread::sleep_for(std::chrono::microseconds(300));
			}
		});

	std::thread automation(
		[&]
		{
			std::mt19937 rng(1);
			std::uniform_int_distribution<int32_t> param(0, 108), program(0, 767);
			std::uniform_real_distribution<float> value(0.0f, 1.0f);
			while (std::chrono::steady_clock::now() < end)
			{
				for (int i = 0; i < 20; ++i)
				{
					e->setParameter(e, param(rng), value(rng));
					(void)e->getParameter(e, param(rng));
				}
				p.call(effSetProgram, 0, program(rng));
				p.text(effGetProgramName);
				p.text(effGetParamDisplay, param(rng));
				edits.fetch_add(1, std::memory_order_relaxed);
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		});

	// Another thread of the host's reads bank chunks meanwhile and copies each one whole after a
	// moment, as a host writing its project does: the bytes it was handed must stay a chunk.
	std::atomic<uint64_t> reads{0}, brokenReads{0};
	std::thread reader(
		[&]
		{
			while (std::chrono::steady_clock::now() < end)
			{
				void* data = nullptr;
				const intptr_t size = p.call(effGetChunk, 0, 0, &data);
				std::this_thread::sleep_for(std::chrono::microseconds(50));
				if (size <= 0 || !data)
					continue;
				const auto* bytes = static_cast<const uint8_t*>(data);
				const std::vector<uint8_t> copy(bytes, bytes + size);
				k1lib::StateChunk::Loaded loaded;
				if (!k1lib::StateChunk::read(loaded, copy) || loaded.singles.size() != 768)
					brokenReads.fetch_add(1, std::memory_order_relaxed);
				reads.fetch_add(1, std::memory_order_relaxed);
			}
		});

	std::thread state(
		[&]
		{
			for (uint64_t n = 0; std::chrono::steady_clock::now() < end; ++n)
			{
				const std::vector<uint8_t> bank = p.chunk(false);
				const std::vector<uint8_t> program = p.chunk(true);
				p.setChunk(n % 2 ? bank : savedBank, false);
				p.setChunk(program, true);
				chunks.fetch_add(1, std::memory_order_relaxed);
			}
		});

	// A deadlock shows as threads that do not finish long after the deadline.
	std::mutex m;
	std::condition_variable cv;
	bool done = false;
	std::thread watchdog(
		[&]
		{
			std::unique_lock<std::mutex> l(m);
			if (!cv.wait_for(l, duration + std::chrono::seconds(120), [&] { return done; }))
			{
				std::fprintf(stderr, "stress test: threads still running 120 s after the deadline (deadlock)\n");
				std::abort();
			}
		});
	audio.join();
	automation.join();
	state.join();
	reader.join();
	{
		std::lock_guard<std::mutex> l(m);
		done = true;
	}
	cv.notify_one();
	watchdog.join();

	EXPECT_FALSE(nonFinite);
	EXPECT_GT(blocks.load(), 0u);
	EXPECT_GT(edits.load(), 0u);
	EXPECT_GT(chunks.load(), 0u);
	EXPECT_GT(reads.load(), 0u);
	EXPECT_EQ(brokenReads.load(), 0u) << "a chunk handed to one thread changed under it while another thread saved or loaded one";
	std::printf("stress: %.1f s, %llu blocks, %llu edit rounds, %llu chunk rounds, %llu host calls\n", duration.count(),
		static_cast<unsigned long long>(blocks.load()), static_cast<unsigned long long>(edits.load()),
		static_cast<unsigned long long>(chunks.load()), static_cast<unsigned long long>(g_stressHostCalls.load()));

	// Still consistent afterwards.
	const intptr_t current = p.call(effGetProgram);
	EXPECT_GE(current, 0);
	EXPECT_LT(current, 768);
	EXPECT_FALSE(p.chunk(false).empty());
}
