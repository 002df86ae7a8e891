// The JACK client's process thread allocates nothing and writes nothing: heap allocations and
// output calls are counted on the thread that runs the instrument's cycles (libjack's own code on
// that thread included), for three seconds of dense MIDI from another JACK client (notes, bend,
// controllers, program changes, identity and dump requests, parameter changes by system-exclusive
// message) while the main thread automates parameters, sends the panel's echoes and saves the state.

#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "jackHarness.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/engine/sysexHandler.h"
#include "standalone/jackInstrument.h"

namespace
{
	std::atomic<const k1lib::Plugin*> g_watched{nullptr};
	std::atomic<long> g_allocations{0};
	std::atomic<long> g_writes{0};

	bool onWatchedThread()
	{
		const k1lib::Plugin* p = g_watched.load(std::memory_order_relaxed);
		return p && p->onProcessThread();
	}

	void countAllocation()
	{
		if (onWatchedThread())
			g_allocations.fetch_add(1, std::memory_order_relaxed);
	}

	template <typename F> F next(const char* name)
	{
		return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
	}
}

#include "countingAllocator.h"

// The log's sink and every other output end in these.
extern "C"
{
	ssize_t write(int fd, const void* b, size_t n)
	{
		if (onWatchedThread())
			g_writes.fetch_add(1, std::memory_order_relaxed);
		static const auto f = next<ssize_t (*)(int, const void*, size_t)>("write");
		return f(fd, b, n);
	}
	int puts(const char* s)
	{
		if (onWatchedThread())
			g_writes.fetch_add(1, std::memory_order_relaxed);
		static const auto f = next<int (*)(const char*)>("puts");
		return f(s);
	}
	size_t fwrite(const void* b, size_t s, size_t n, FILE* file)
	{
		if (onWatchedThread())
			g_writes.fetch_add(1, std::memory_order_relaxed);
		static const auto f = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
		return f(b, s, n, file);
	}
}

namespace
{
	using namespace jacktest;
	using k1lib::StorageLocation;

	TEST(StandaloneRealtime, ProcessThreadAllocatesAndWritesNothing)
	{
		if (JackServer::jackdPath().empty())
			GTEST_SKIP() << "jackd is not installed (scripts/install-deps.sh test)";
		TempFolder logs;
		JackServer server(logs.path() + "/jackd");
		ASSERT_TRUE(server.ready()) << server.log();

		standalone::JackInstrument instrument;
		std::string error;
		ASSERT_EQ(instrument.open("q7r-rt", error), standalone::JackInstrument::OpenResult::Open) << error;
		ASSERT_TRUE(instrument.activate(error)) << error;
		ProbeClient probe("q7r-rt-probe");
		ASSERT_TRUE(probe.active());
		ASSERT_TRUE(probe.connectTo(instrument.clientName()));

		std::vector<uint8_t> identity, request, change;
		k1lib::Sysex::writeMachineIdRequest(identity, 0);
		k1lib::Sysex::writeOneSingleRequest(request, 0, StorageLocation::InternalUpper, 3);
		k1lib::SysexHandler::parameterChangeMessage(change, instrument.plugin().getCurrentSingle(), k1lib::Param_SourceS1Fine, 0.7f);
		const auto isIdentity = [](const std::vector<uint8_t>& m) { return m.size() == 7 && m[3] == 0x61; };

		// one cycle has run on the process thread once the first answer is back
		probe.send(identity);
		ASSERT_FALSE(probe.receive(isIdentity, 5s).empty());
		const unsigned cyclesBefore = probe.cycles();
		instrument.plugin().takeLongestProcessLockWait();

		g_watched.store(&instrument.plugin());
		unsigned identities = 0;
		const auto end = Clock::now() + 3s;
		for (unsigned round = 0; Clock::now() < end; ++round)
		{
			const uint8_t key = static_cast<uint8_t>(36 + round % 48);
			probe.send({0x90, key, 100});
			probe.send({0xE0, 0, static_cast<uint8_t>(round % 128)});
			probe.send({0xB0, 1, static_cast<uint8_t>(round % 128)});
			probe.send({0xD0, static_cast<uint8_t>(round % 128)});
			probe.send({0x80, static_cast<uint8_t>(key - 12 * (round % 2)), 0});
			if (round % 10 == 0)
				probe.send({0xC0, static_cast<uint8_t>(round / 10 % 64)});
			if (round % 4 == 0 && probe.send(identity))
				++identities;
			probe.send(request);
			probe.send(change);
			// the main thread: automation and the panel's echoes, which wait for the next cycle
			const auto p = static_cast<k1lib::EParam>(k1lib::Param_Volume + round % 20);
			instrument.plugin().setParameter(p, static_cast<float>(round % 100) / 100.0f);
			instrument.plugin().sendParameterChangeAsSysex(p, static_cast<float>(round % 50) / 100.0f);
			// and a save now and then, as SIGUSR1 asks for
			if (round % 50 == 0)
			{
				std::vector<uint8_t> chunk;
				instrument.plugin().getState(chunk);
			}
			std::this_thread::sleep_for(5ms);
		}
		probe.send({0xB0, 123, 0});
		std::this_thread::sleep_for(200ms);
		g_watched.store(nullptr);

		unsigned answered = 0;
		while (!probe.receive(isIdentity, 200ms).empty())
			++answered;
		const unsigned cycles = probe.cycles() - cyclesBefore;
		const float load = jack_cpu_load(probe.client());
		const double longestWaitMs = static_cast<double>(instrument.plugin().takeLongestProcessLockWait()) / 1e6;
		std::printf("%u cycles, %u of %u identity requests answered, longest wait for the engine lock %.3f ms, JACK's DSP load %.1f %%\n",
			cycles, answered, identities, longestWaitMs, load);

		EXPECT_EQ(g_allocations.load(), 0) << "allocations on the process thread";
		EXPECT_EQ(g_writes.load(), 0) << "output on the process thread";
		EXPECT_GT(cycles, 400u) << "the server ran too few cycles to tell";
		EXPECT_EQ(answered, identities) << "every identity request is answered";
		instrument.close();
	}
}

#endif
