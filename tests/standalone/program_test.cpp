// The q7r program as a user runs it, against a JACK server of the test's own (jackd, dummy
// backend): it plays what a JACK client sends it, answers system-exclusive requests on its MIDI
// output, keeps its patch memory in its file across a restart, keeps a file it cannot use, and
// says in one line that there is no server. Skipped when jackd is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/engineTestUtil.h"
#include "jackHarness.h"
#include "k1lib/facade/stateChunk.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/engine/sysexHandler.h"

using namespace jacktest;
using k1lib::StorageLocation;
namespace Sysex = k1lib::Sysex;

namespace
{
	const std::string g_q7r = Q7R_BUILD_DIR "/q7r";

	bool isSysexFunction(const std::vector<uint8_t>& m, uint8_t function)
	{
		return m.size() >= 5 && m[0] == 0xF0 && m[1] == 0x40 && m[3] == function && m.back() == 0xF7;
	}

	std::vector<uint8_t> machineIdRequest()
	{
		std::vector<uint8_t> m;
		Sysex::writeMachineIdRequest(m, 0);
		return m;
	}

	std::vector<uint8_t> singleRequest(uint8_t number)
	{
		std::vector<uint8_t> m;
		Sysex::writeOneSingleRequest(m, 0, StorageLocation::InternalUpper, number);
		return m;
	}

	k1lib::SinglePreset decodedSingle(const std::vector<uint8_t>& dump)
	{
		Sysex::SysexResult result;
		Sysex::readBuffer(result, dump, Sysex::AnyChannel);
		return result.singles.empty() ? k1lib::SinglePreset() : result.singles.front();
	}

	double rms(const std::vector<float>& x)
	{
		double sum = 0.0;
		for (const float v : x)
			sum += double(v) * v;
		return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
	}

	// One server for the whole suite; each test starts its own q7r.
	class Standalone : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (JackServer::jackdPath().empty())
				return;
			s_logs = std::make_unique<TempFolder>();
			s_server = std::make_unique<JackServer>(s_logs->path() + "/jackd");
		}
		static void TearDownTestSuite()
		{
			s_server.reset();
			s_logs.reset();
		}

		void SetUp() override
		{
			if (JackServer::jackdPath().empty())
				GTEST_SKIP() << "jackd is not installed (scripts/install-deps.sh test)";
			ASSERT_TRUE(s_server && s_server->ready()) << "jackd did not start:\n" << (s_server ? s_server->log() : std::string());
			ASSERT_FALSE(m_folder.path().empty());
			m_state = m_folder.path() + "/memory.q7rbank";
		}

		void TearDown() override
		{
			if (HasFailure() && s_server)
				std::printf("jackd's output:\n%s\n", s_server->log().c_str());
		}

		std::unique_ptr<ChildProcess> startQ7r(
			const std::string& name, const std::string& outputs, std::vector<std::string> environment = {})
		{
			return std::make_unique<ChildProcess>(
				std::vector<std::string>{g_q7r, "--no-gui", "--no-connect", "--name", name, "--state", m_state},
				m_folder.path() + "/" + outputs, q7rEnvironment(m_folder.path(), std::move(environment)));
		}

		static std::unique_ptr<TempFolder> s_logs;
		static std::unique_ptr<JackServer> s_server;
		TempFolder m_folder;
		std::string m_state;
	};

	std::unique_ptr<TempFolder> Standalone::s_logs;
	std::unique_ptr<JackServer> Standalone::s_server;

	TEST_F(Standalone, PlaysAnswersAndKeepsItsMemoryAcrossARestart)
	{
		auto q7r = startQ7r("q7r-play", "first");
		ASSERT_TRUE(q7r->started());
		ProbeClient probe("q7r-probe");
		ASSERT_TRUE(probe.active());
		ASSERT_TRUE(probe.waitForPort("q7r-play:midi_out", 20s)) << q7r->err();
		ASSERT_TRUE(probe.connectTo("q7r-play"));

		// the instrument's identity, on its MIDI output
		const std::vector<uint8_t> id = probe.ask(machineIdRequest(), [](const auto& m) { return isSysexFunction(m, 0x61); });
		EXPECT_EQ(id, (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7}));

		// single IA-1 as the factory made it, then a plain sine stored over it by a dump
		const std::vector<uint8_t> factory = probe.ask(singleRequest(0), [](const auto& m) { return isSysexFunction(m, 0x20); });
		ASSERT_FALSE(factory.empty()) << "no answer to a single request";
		std::vector<uint8_t> dump;
		ASSERT_TRUE(Sysex::writeSingle(dump, enginetest::plainSingle(), 0, StorageLocation::InternalUpper, 0));
		EXPECT_FALSE(probe.ask(dump, [](const auto& m) { return isSysexFunction(m, Sysex::WriteComplete); }).empty());

		// key 69 of the sine is 440 Hz, at the server's rate, in both outputs
		const auto sounding = [](double level) { return level > 0.05; };
		const auto silent = [](double level) { return level < 1e-4; };
		probe.send({0x90, 69, 100});
		std::vector<float> left, right;
		ASSERT_TRUE(probe.recordUntil(JackServer::Rate / 10, sounding, left, right, 20s)) << "no sound";
		ASSERT_TRUE(probe.record(JackServer::Rate / 2, left, right, 20s));
		probe.send({0x80, 69, 0});
		const double hz = enginetest::measuredFrequency(left, JackServer::Rate);
		std::printf("key 69: %.3f Hz, level %.3f / %.3f (RMS of left / right)\n", hz, rms(left), rms(right));
		EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 2.0) << hz << " Hz";
		EXPECT_GT(rms(left), 0.05);
		EXPECT_GT(rms(right), 0.05);
		EXPECT_TRUE(probe.recordUntil(JackServer::Rate / 10, silent, left, right, 20s)) << "still sounding after the note's release";

		// a new buffer size: the same sine an octave lower, key 57
		ASSERT_EQ(jack_set_buffer_size(probe.client(), 1024), 0);
		probe.send({0x90, 57, 100});
		ASSERT_TRUE(probe.recordUntil(JackServer::Rate / 10, sounding, left, right, 20s)) << "no sound";
		ASSERT_TRUE(probe.record(JackServer::Rate / 2, left, right, 20s));
		probe.send({0x80, 57, 0});
		const double low = enginetest::measuredFrequency(left, JackServer::Rate);
		std::printf("key 57 at 1024 frames a cycle: %.3f Hz\n", low);
		EXPECT_NEAR(1200.0 * std::log2(low / 220.0), 0.0, 2.0) << low << " Hz";
		EXPECT_GT(rms(left), 0.05);
		ASSERT_EQ(jack_set_buffer_size(probe.client(), JackServer::Period), 0);

		// a parameter change by system-exclusive message: the volume of the current single
		std::vector<uint8_t> change;
		ASSERT_TRUE(k1lib::SysexHandler::parameterChangeMessage(change, enginetest::plainSingle(), k1lib::Param_Volume, 0.5f));
		ASSERT_TRUE(probe.send(change));
		const std::vector<uint8_t> edited = probe.ask(singleRequest(0), [](const auto& m) { return isSysexFunction(m, 0x20); });
		ASSERT_FALSE(edited.empty());
		EXPECT_NE(edited, factory);
		const k1lib::SinglePreset editedSingle = decodedSingle(edited);
		EXPECT_STREQ(editedSingle.name, "Test");
		EXPECT_NE(editedSingle.volume, enginetest::plainSingle().volume);

		// SIGUSR1 saves at once: the file holds the edited single
		ASSERT_EQ(access(m_state.c_str(), F_OK), -1);
		q7r->signal(SIGUSR1);
		const auto end = Clock::now() + 30s;
		while (access(m_state.c_str(), F_OK) != 0 && Clock::now() < end)
			std::this_thread::sleep_for(20ms);
		k1lib::StateChunk::Loaded saved;
		ASSERT_TRUE(k1lib::StateChunk::read(saved, readBytes(m_state)));
		EXPECT_EQ(saved.singles.size(), 768u);
		EXPECT_EQ(saved.singles[0].volume, editedSingle.volume);

		// SIGTERM saves and ends with status 0
		EXPECT_EQ(q7r->stop(SIGTERM, 10s), 0) << q7r->err();
		EXPECT_FALSE(q7r->killed());
		EXPECT_NE(q7r->err().find("patch memory saved to " + m_state), std::string::npos) << q7r->err();

		// a new q7r loads the file: the same single comes back
		auto again = startQ7r("q7r-again", "second");
		ASSERT_TRUE(probe.waitForPort("q7r-again:midi_out", 20s)) << again->err();
		ASSERT_TRUE(probe.connectTo("q7r-again"));
		EXPECT_EQ(probe.ask(singleRequest(0), [](const auto& m) { return isSysexFunction(m, 0x20); }), edited);
		EXPECT_EQ(again->err().find("factory memory"), std::string::npos) << again->err();
		EXPECT_EQ(again->stop(SIGINT, 10s), 0) << again->err();
	}

	// A file that is not a patch memory is reported, kept while q7r runs, and moved aside (not
	// lost) when the memory is saved; a second q7r on the same file is refused.
	TEST_F(Standalone, KeepsAFileItCannotUseAndRefusesASecondInstanceOnIt)
	{
		const std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k', 0, 1, 2, 3};
		{
			std::ofstream out(m_state, std::ios::binary);
			out.write(reinterpret_cast<const char*>(junk.data()), std::streamsize(junk.size()));
		}
		auto q7r = startQ7r("q7r-junk", "junk");
		ProbeClient probe("q7r-probe-junk");
		ASSERT_TRUE(probe.connectTo("q7r-junk")) << q7r->err(); // active: the file has been read
		EXPECT_NE(q7r->err().find(m_state + " is not a patch memory"), std::string::npos) << q7r->err();
		EXPECT_EQ(readBytes(m_state), junk);

		auto second = startQ7r("q7r-second", "second");
		EXPECT_EQ(second->wait(10s), 1);
		EXPECT_NE(second->err().find("is in use by another q7r"), std::string::npos) << second->err();
		EXPECT_EQ(lineCount(second->err()), 1u) << second->err();

		EXPECT_EQ(q7r->stop(SIGTERM, 10s), 0) << q7r->err();
		EXPECT_EQ(readBytes(m_state + ".refused"), junk);
		k1lib::StateChunk::Loaded saved;
		EXPECT_TRUE(k1lib::StateChunk::read(saved, readBytes(m_state)));
		EXPECT_NE(q7r->err().find("kept as " + m_state + ".refused"), std::string::npos) << q7r->err();
	}

	// A file damaged in one single: the rest is used, and the file is kept as it was.
	TEST_F(Standalone, UsesADamagedFileAsFarAsItGoesAndKeepsIt)
	{
		enginetest::QuietHost host;
		std::vector<uint8_t> chunk;
		{
			k1lib::Plugin plugin(&host);
			ASSERT_TRUE(plugin.setSingle(5, enginetest::plainSingle()));
			ASSERT_TRUE(plugin.getState(chunk));
		}
		chunk[600] = 0x7F; // inside the first dump: single 0's record
		{
			std::ofstream out(m_state, std::ios::binary);
			out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
		}
		auto q7r = startQ7r("q7r-damaged", "damaged");
		ProbeClient probe("q7r-probe-damaged");
		ASSERT_TRUE(probe.connectTo("q7r-damaged")) << q7r->err();
		EXPECT_NE(q7r->err().find(m_state + " is damaged: 767 of 768 singles could be read"), std::string::npos) << q7r->err();
		// the single stored in the file is there
		EXPECT_STREQ(decodedSingle(probe.ask(singleRequest(5), [](const auto& m) { return isSysexFunction(m, 0x20); })).name, "Test");
		EXPECT_EQ(q7r->stop(SIGTERM, 10s), 0) << q7r->err();
		EXPECT_EQ(readBytes(m_state + ".refused"), chunk);
	}

	// The terminal shows only q7r's own lines: the log (a program change here) is in its log file,
	// begun afresh at the next start with the previous run's kept; Q7R_LOG=all shows it as well.
	TEST_F(Standalone, KeepsItsLogInAFileOffTheTerminal)
	{
		const std::string log = m_folder.path() + "/q7r/q7r.log";
		const auto logHolds = [&](const std::string& line, const std::string& file)
		{
			const auto end = Clock::now() + 20s; // the main loop writes the log lines out
			while (readText(file).find(line) == std::string::npos && Clock::now() < end)
				std::this_thread::sleep_for(20ms);
			return readText(file).find(line) != std::string::npos;
		};
		const auto isIdentity = [](const auto& m) { return isSysexFunction(m, 0x61); };
		{
			auto q7r = startQ7r("q7r-log", "log");
			ProbeClient probe("q7r-probe-log");
			ASSERT_TRUE(probe.connectTo("q7r-log")) << q7r->err();
			ASSERT_FALSE(probe.ask(machineIdRequest(), isIdentity).empty());
			probe.send({0xC0, 5});
			probe.send({0xC0, 9}); // the memory is saved with 9 as the current single
			EXPECT_TRUE(logHolds("Switching to single 9", log)) << readText(log);
			EXPECT_NE(readText(log).find("Switching to single 5"), std::string::npos) << readText(log);
			EXPECT_EQ(q7r->stop(SIGTERM, 10s), 0) << q7r->err();
			EXPECT_EQ(q7r->out(), "");
			EXPECT_EQ(q7r->err().find("Switching to single"), std::string::npos) << q7r->err();
			for (const char* line : {"playing as JACK client q7r-log", "patch memory saved to"})
				EXPECT_NE(q7r->err().find(std::string("q7r: ") + line), std::string::npos) << q7r->err();
		}
		auto q7r = startQ7r("q7r-log-all", "all", {"Q7R_LOG=all"});
		ProbeClient probe("q7r-probe-all");
		ASSERT_TRUE(probe.connectTo("q7r-log-all")) << q7r->err();
		ASSERT_FALSE(probe.ask(machineIdRequest(), isIdentity).empty());
		probe.send({0xC0, 7});
		EXPECT_TRUE(logHolds("Switching to single 7", log)) << readText(log);
		EXPECT_EQ(q7r->stop(SIGTERM, 10s), 0) << q7r->err();
		EXPECT_NE(q7r->err().find("Switching to single 7"), std::string::npos) << q7r->err();
		EXPECT_EQ(readText(log).find("Switching to single 5"), std::string::npos) << "not begun afresh";
		EXPECT_NE(readText(log + ".old").find("Switching to single 5"), std::string::npos) << "the previous run's log is not kept";
		EXPECT_EQ(q7r->out(), "");
	}

	// By default the audio outputs go to the system's playback ports.
	TEST_F(Standalone, ConnectsToThePlaybackPortsByDefault)
	{
		ChildProcess q7r({g_q7r, "--no-gui", "--name", "q7r-connect", "--state", m_state}, m_folder.path() + "/connect",
			q7rEnvironment(m_folder.path()));
		ProbeClient probe("q7r-probe-connect");
		ASSERT_TRUE(probe.connectTo("q7r-connect")) << q7r.err();
		const auto connections = [&](const char* port)
		{
			std::vector<std::string> found;
			const char** all = jack_port_get_all_connections(probe.client(), jack_port_by_name(probe.client(), port));
			for (size_t i = 0; all && all[i]; ++i)
				found.push_back(all[i]);
			jack_free(all);
			std::sort(found.begin(), found.end()); // in no particular order: the probe connects meanwhile
			return found;
		};
		const auto end = Clock::now() + 10s;
		while (connections("q7r-connect:out_right").size() < 2 && Clock::now() < end)
			std::this_thread::sleep_for(20ms);
		EXPECT_EQ(connections("q7r-connect:out_left"), (std::vector<std::string>{"q7r-probe-connect:in_left", "system:playback_1"}));
		EXPECT_EQ(connections("q7r-connect:out_right"), (std::vector<std::string>{"q7r-probe-connect:in_right", "system:playback_2"}));
		EXPECT_EQ(q7r.stop(SIGTERM, 10s), 0) << q7r.err();
	}

	// The server going away ends q7r with status 1, its memory saved.
	TEST(StandaloneServerGone, SavesTheMemoryAndEndsWithStatusOne)
	{
		if (JackServer::jackdPath().empty())
			GTEST_SKIP() << "jackd is not installed (scripts/install-deps.sh test)";
		TempFolder folder;
		auto server = std::make_unique<JackServer>(folder.path() + "/jackd");
		ASSERT_TRUE(server->ready()) << server->log();
		const std::string state = folder.path() + "/memory.q7rbank";
		ChildProcess q7r({g_q7r, "--no-gui", "--no-connect", "--name", "q7r-gone", "--state", state}, folder.path() + "/q7r",
			q7rEnvironment(folder.path()));
		{
			ProbeClient probe("q7r-probe-gone");
			ASSERT_TRUE(probe.connectTo("q7r-gone")) << q7r.err();
		}
		server.reset();
		EXPECT_EQ(q7r.wait(15s), 1) << q7r.err();
		EXPECT_NE(q7r.err().find("q7r: the JACK server has stopped"), std::string::npos) << q7r.err();
		k1lib::StateChunk::Loaded saved;
		EXPECT_TRUE(k1lib::StateChunk::read(saved, readBytes(state))) << q7r.err();
	}

	// Without a server: one line on standard error, status 1, no server started, no file written.
	TEST(StandaloneWithoutServer, SaysSoInOneLineAndEndsWithStatusOne)
	{
		TempFolder folder;
		const std::string state = folder.path() + "/memory.q7rbank";
		const char* previous = std::getenv("JACK_DEFAULT_SERVER");
		const std::string kept = previous ? previous : "";
		setenv("JACK_DEFAULT_SERVER", ("q7r-absent-" + std::to_string(getpid())).c_str(), 1);
		ChildProcess q7r({g_q7r, "--no-gui", "--state", state}, folder.path() + "/q7r", q7rEnvironment(folder.path()));
		const int status = q7r.wait(10s);
		// and no server of that name came to life
		jack_status_t jackStatus{};
		jack_client_t* client = jack_client_open("q7r-check", JackNoStartServer, &jackStatus);
		if (client)
			jack_client_close(client);
		if (previous)
			setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1);
		else
			unsetenv("JACK_DEFAULT_SERVER");

		EXPECT_EQ(status, 1);
		EXPECT_EQ(q7r.err(), "q7r: no JACK server is running (q7r does not start one: start JACK, or PipeWire's JACK, first)\n");
		EXPECT_EQ(q7r.out(), "");
		EXPECT_NE(access(state.c_str(), F_OK), 0);
		EXPECT_EQ(client, nullptr);
	}
}
