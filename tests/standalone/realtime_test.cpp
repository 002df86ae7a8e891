// The JACK client's process thread allocates nothing and writes nothing: heap allocations and
// output calls are counted on the thread that runs the instrument's cycles (libjack's own code on
// that thread included), for three seconds of audio's cycles of dense MIDI from another JACK client
// (notes, bend, controllers, program changes, identity and dump requests, parameter changes by
// system-exclusive message) while the main thread automates parameters, sends the panel's echoes and
// saves the state. Every identity request is answered once: counted where the instrument reads and
// writes JACK's MIDI buffers, and where the other client receives the answers.

#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "jackHarness.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/engine/sysexHandler.h"
#include "standalone/jackInstrument.h"

namespace
{
	std::atomic<const k1lib::Plugin*> g_watched{nullptr};
	std::atomic<long> g_allocations{0};
	std::atomic<long> g_writes{0};
	// the identity requests the instrument read and the replies it wrote, on its process thread
	std::atomic<const k1lib::Plugin*> g_instrument{nullptr};
	std::atomic<long> g_requestsRead{0};
	std::atomic<long> g_repliesWritten{0};

	bool onWatchedThread()
	{
		const k1lib::Plugin* p = g_watched.load(std::memory_order_relaxed);
		return p && p->onAudioThread();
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

	bool onInstrumentThread()
	{
		const k1lib::Plugin* p = g_instrument.load(std::memory_order_relaxed);
		return p && p->onAudioThread();
	}

	bool isIdentityRequest(const uint8_t* m, size_t size)
	{
		return size == 5 && m[0] == 0xF0 && m[3] == 0x60 && m[4] == 0xF7;
	}
	bool isIdentityReply(const uint8_t* m, size_t size)
	{
		return size == 7 && m[0] == 0xF0 && m[3] == 0x61;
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

	// What the instrument takes from JACK and gives it, counted where it happens: JACK itself may
	// hand a client a port's buffer twice, or not at all, when a cycle comes late.
	int jack_midi_event_get(jack_midi_event_t* event, void* buffer, uint32_t index)
	{
		static const auto f = next<int (*)(jack_midi_event_t*, void*, uint32_t)>("jack_midi_event_get");
		const int result = f(event, buffer, index);
		if (result == 0 && onInstrumentThread() && isIdentityRequest(event->buffer, event->size))
			g_requestsRead.fetch_add(1, std::memory_order_relaxed);

		return result;
	}
	int jack_midi_event_write(void* buffer, jack_nframes_t time, const jack_midi_data_t* data, size_t size)
	{
		static const auto f = next<int (*)(void*, jack_nframes_t, const jack_midi_data_t*, size_t)>("jack_midi_event_write");
		const int result = f(buffer, time, data, size);
		if (result == 0 && onInstrumentThread() && isIdentityReply(data, size))
			g_repliesWritten.fetch_add(1, std::memory_order_relaxed);
		return result;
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

		// one cycle has run on the process thread once the first answer is back; the count starts then
		ASSERT_FALSE(probe.ask(identity, isIdentity).empty());
		g_instrument.store(&instrument.plugin());
		const unsigned cyclesBefore = probe.cycles();
		const auto cyclesSince = [&] { return probe.cycles() - cyclesBefore; };
		instrument.plugin().takeLongestProcessLockWait();

		// about three seconds of audio, however long the server takes for them on a busy machine
		const unsigned wantedCycles = 3 * JackServer::Rate / JackServer::Period;
		const auto deadline = Clock::now() + 120s;
		g_watched.store(&instrument.plugin());
		unsigned identities = 0;
		for (unsigned round = 0; cyclesSince() < wantedCycles && Clock::now() < deadline; ++round)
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
		const unsigned cycles = cyclesSince();

		// every answer back, then a few more cycles for any extra one
		unsigned answered = 0;
		while (answered < identities && !probe.receive(isIdentity, 30s).empty())
			++answered;
		g_watched.store(nullptr);
		const unsigned settled = probe.cycles() + 8;
		while (probe.cycles() < settled && Clock::now() < deadline + 30s)
			std::this_thread::sleep_for(5ms);
		while (!probe.receive(isIdentity, 0ms).empty())
			++answered;

		const float load = jack_cpu_load(probe.client());
		const double longestWaitMs = static_cast<double>(instrument.plugin().takeLongestProcessLockWait()) / 1e6;
		std::printf("%u cycles, %u of %u identity requests answered (%ld read, %ld answers written by the instrument), longest wait "
					"for the engine lock %.3f ms, JACK's DSP load %.1f %%\n",
			cycles, answered, identities, g_requestsRead.load(), g_repliesWritten.load(), longestWaitMs, load);

		EXPECT_EQ(g_allocations.load(), 0) << "allocations on the process thread";
		EXPECT_EQ(g_writes.load(), 0) << "output on the process thread";
		EXPECT_GE(cycles, wantedCycles) << "the server ran too few cycles to tell";
		EXPECT_EQ(g_repliesWritten.load(), g_requestsRead.load()) << "the instrument answers every identity request it reads, once";
		EXPECT_EQ(g_requestsRead.load(), static_cast<long>(identities)) << "JACK delivers every request once";
		EXPECT_EQ(answered, identities) << "every identity request is answered, once";
		g_instrument.store(nullptr);
		instrument.close();
	}
}

#endif
