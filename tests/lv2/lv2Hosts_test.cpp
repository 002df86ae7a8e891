// The LV2 bundle as users' tools see it: lilv's lv2info and lv2ls list it with its ports and panel,
// the lilv test host (build/lv2host) renders the demo exactly as vsthost renders the VST form, an
// edit made by system-exclusive message survives lilv's state save and restore as the very bytes
// of the VST form's chunk, and both forms keep their log quiet unless asked.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engineTestUtil.h"

namespace
{
	const std::string kBuild = Q7R_BUILD_DIR;

	std::string quote(const std::string& s)
	{
		std::string q = "'";
		for (char c : s)
			q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
		return q + "'";
	}

	// Runs a shell command; its standard output (and standard error with `errors`), and its exit
	// status in `status`.
	std::string run(const std::string& command, int& status, bool errors = false)
	{
		std::string out;
		FILE* p = popen((command + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
		if (!p)
		{
			status = -1;
			return out;
		}
		char buffer[4096];
		size_t n;
		while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
			out.append(buffer, n);
		const int raw = pclose(p);
		status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
		return out;
	}

	// A Standard MIDI File with one program change (to single 5) and a quarter note of nothing.
	std::vector<uint8_t> programChangeMidiFile()
	{
		return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 7, 0, 0xC0, 5, 96, 0xFF, 0x2F, 0x00};
	}

	std::vector<uint8_t> readBytes(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	}

	// A Standard MIDI File that plays nothing for a quarter note.
	std::vector<uint8_t> silentMidiFile()
	{
		return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 96, 0xFF, 0x2F, 0x00};
	}

	size_t countOf(const std::string& text, const std::string& what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			++n;
		return n;
	}

	class Lv2Hosts : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			char dir[] = "/tmp/q7r-lv2-XXXXXX";
			ASSERT_NE(mkdtemp(dir), nullptr);
			m_dir = dir;
		}
		void TearDown() override { std::system(("rm -rf " + quote(m_dir)).c_str()); }
		std::string path(const std::string& name) const { return m_dir + "/" + name; }

		std::string m_dir;
	};

	TEST_F(Lv2Hosts, Lv2infoListsTheBundleWithItsPortsAndPanel)
	{
		if (std::system("command -v lv2info >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "lv2info is not installed (Debian's lilv-utils, scripts/install-deps.sh test)";
		int status = 0;
		const std::string env = "LV2_PATH=" + quote(kBuild) + " ";
		const std::string list = run(env + "lv2ls", status);
		ASSERT_EQ(status, 0);
		EXPECT_NE(list.find("urn:q7r:instrument"), std::string::npos) << list;

		const std::string info = run(env + "lv2info urn:q7r:instrument", status);
		ASSERT_EQ(status, 0) << info;
		EXPECT_NE(info.find("Vels' Q7r"), std::string::npos);
		EXPECT_NE(info.find("urn:q7r:instrument#panel"), std::string::npos);
		EXPECT_NE(info.find("ui#X11UI"), std::string::npos);
		EXPECT_NE(info.find("state#interface"), std::string::npos);
		// MIDI in and out, two audio outputs, one control port per parameter
		EXPECT_EQ(countOf(info, "\tPort "), 4u + k1lib::g_paramCount);
		EXPECT_EQ(countOf(info, "atom#AtomPort"), 2u);
		EXPECT_EQ(countOf(info, "lv2core#AudioPort"), 2u);
		EXPECT_EQ(countOf(info, "lv2core#ControlPort"), k1lib::g_paramCount);
		// switches and whole numbers as such, the long names, the ranges
		EXPECT_EQ(countOf(info, "lv2core#toggled"), 16u);
		EXPECT_NE(info.find("Name:        S1 Velocity > Level"), std::string::npos);
		EXPECT_NE(info.find("Symbol:      SourceS4Wave"), std::string::npos);
		EXPECT_NE(info.find("Maximum:     255.000000"), std::string::npos);
		EXPECT_NE(info.find("Minimum:     -1.000000"), std::string::npos);
	}

	TEST_F(Lv2Hosts, DemoRendersAsTheVstFormBitForBit)
	{
		int status = 0;
		run(quote(kBuild + "/tools/demomidi") + " " + quote(path("demo.mid")), status);
		ASSERT_EQ(status, 0);
		for (const char* block : {"512", "97"})
		{
			SCOPED_TRACE(block);
			const std::string vst = run(quote(kBuild + "/vsthost") + " render " + quote(kBuild + "/Q7r.so") + " --midi " +
					quote(path("demo.mid")) + " --out " + quote(path("vst.wav")) + " --block " + block,
				status);
			ASSERT_EQ(status, 0) << vst;
			const std::string lv2 = run(quote(kBuild + "/lv2host") + " render " + quote(kBuild + "/Q7r.lv2") + " --midi " +
					quote(path("demo.mid")) + " --out " + quote(path("lv2.wav")) + " --block " + block,
				status);
			ASSERT_EQ(status, 0) << lv2;
			EXPECT_NE(lv2.find("events in: 227 MIDI"), std::string::npos) << lv2;
			const std::vector<uint8_t> a = readBytes(path("vst.wav"));
			const std::vector<uint8_t> b = readBytes(path("lv2.wav"));
			ASSERT_GT(a.size(), 1000000u);
			EXPECT_TRUE(a == b) << "the two renders differ";
		}
	}

	TEST_F(Lv2Hosts, SysexEditSurvivesLv2StateAsTheVstChunk)
	{
		using namespace k1lib;
		writeBytes(path("silent.mid"), silentMidiFile());
		// LFO speed 77 on the current single, by parameter change message
		writeBytes(path("edit.syx"), enginetest::parameterChangeMessage(Param_LfoSpeed, 77));

		int status = 0;
		const std::string common = " --midi " + quote(path("silent.mid")) + " --tail 0.1 --out " + quote(path("out.wav"));
		const std::string vst = run(quote(kBuild + "/vsthost") + " render " + quote(kBuild + "/Q7r.so") + common + " --sysex-in " +
				quote(path("edit.syx")) + " --state-out " + quote(path("vst.chunk")),
			status);
		ASSERT_EQ(status, 0) << vst;
		// saved by lilv into a state directory, restored by lilv into a new instance, saved again
		const std::string saved = run(quote(kBuild + "/lv2host") + " render " + quote(kBuild + "/Q7r.lv2") + common + " --sysex-in " +
				quote(path("edit.syx")) + " --state-out " + quote(path("state")),
			status);
		ASSERT_EQ(status, 0) << saved;
		const std::string restored = run(quote(kBuild + "/lv2host") + " render " + quote(kBuild + "/Q7r.lv2") + common + " --state-in " +
				quote(path("state")) + " --chunk-out " + quote(path("lv2.chunk")),
			status);
		ASSERT_EQ(status, 0) << restored;

		const std::vector<uint8_t> vstChunk = readBytes(path("vst.chunk"));
		const std::vector<uint8_t> lv2Chunk = readBytes(path("lv2.chunk"));
		ASSERT_GT(vstChunk.size(), 10000u);
		EXPECT_TRUE(vstChunk == lv2Chunk) << vstChunk.size() << " bytes from the VST form, " << lv2Chunk.size() << " from the LV2 form";

		// and the edit is in it: a fresh instance's chunk differs
		const std::string fresh = run(
			quote(kBuild + "/lv2host") + " render " + quote(kBuild + "/Q7r.lv2") + common + " --chunk-out " + quote(path("fresh.chunk")),
			status);
		ASSERT_EQ(status, 0) << fresh;
		EXPECT_FALSE(readBytes(path("fresh.chunk")) == lv2Chunk);
	}

	// A program change prints nothing through either form by default (warnings and errors only);
	// Q7R_LOG=all shows it (the LV2 form in the host's log, as lv2host offers one), and
	// Q7R_LOG_FILE appends it to that file and nowhere else.
	TEST_F(Lv2Hosts, AProgramChangeIsLoggedOnlyWhenAskedFor)
	{
		writeBytes(path("program.mid"), programChangeMidiFile());
		const std::string line = "Switching to single 5";
		struct Form
		{
			const char* host;
			std::string plugin;
			const char* shown; // what marks the line where Q7R_LOG=all shows it
		};
		for (const Form& f : {Form{"vsthost", kBuild + "/Q7r.so", "setSingle@"},
				 Form{"lv2host", kBuild + "/Q7r.lv2", "lv2host: plug-in log, Note: setSingle@"}})
		{
			const std::string render = quote(kBuild + "/" + f.host) + " render " + quote(f.plugin) + " --midi " +
				quote(path("program.mid")) + " --tail 0 --out " + quote(path("out.wav"));
			int status = 0;
			const std::string quiet = run("Q7R_LOG= Q7R_LOG_FILE= " + render, status, true);
			ASSERT_EQ(status, 0) << f.host << "\n" << quiet;
			EXPECT_EQ(quiet.find(line), std::string::npos) << f.host << "\n" << quiet;
			EXPECT_EQ(quiet.find("@"), std::string::npos) << f.host << ": a log line\n" << quiet;

			const std::string all = run("Q7R_LOG=all Q7R_LOG_FILE= " + render, status, true);
			EXPECT_NE(all.find(line), std::string::npos) << f.host << "\n" << all;
			EXPECT_NE(all.find(f.shown), std::string::npos) << f.host << "\n" << all;

			const std::string file = path(std::string(f.host) + ".log");
			const std::string filed = run("Q7R_LOG= Q7R_LOG_FILE=" + quote(file) + " " + render, status, true);
			EXPECT_EQ(filed.find(line), std::string::npos) << f.host << "\n" << filed;
			const std::vector<uint8_t> bytes = readBytes(file);
			EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(line), std::string::npos) << f.host;
		}
	}
}
