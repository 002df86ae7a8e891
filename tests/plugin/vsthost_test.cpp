// The command-line host build/vsthost, driven as a program: against Debian's amsynth plug-in
// (a VST 2.4 instrument nobody here wrote), against files that are not plug-ins, with bad
// arguments and input files, and against our own plug-in once build/Q7r.so exists.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

	// The host binary under test; SetUp stops every test early if it has not been built.
	const std::string kHost = std::string(Q7R_BUILD_DIR) + "/vsthost";
	const std::string kOurPlugin = std::string(Q7R_BUILD_DIR) + "/Q7r.so";
	// A fixed install path; the tests that need it skip through SKIP_WITHOUT when it is absent.
	const std::string kAmsynth = "/usr/lib/vst/amsynth_vst.so";

	// True for any kind of entry, including directories and devices, so it also serves to check
	// that no output or .part file was left behind.
	bool exists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	std::string readText(const std::string& path)
	{
		// A file that cannot be opened yields an empty string, because a failed stream gives an
		// empty iterator range.
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	std::vector<uint8_t> readBytes(const std::string& path)
	{
		// Goes through readText, so a missing file gives an empty vector rather than an error.
		const std::string s = readText(path);
		return std::vector<uint8_t>(s.begin(), s.end());
	}

	void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		// Creates or truncates the file; failures are not reported, and a later read or run shows
		// them instead.
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	// Wraps s in single quotes for /bin/sh; each embedded quote becomes '\'' (close, escaped
	// quote, reopen), so it's becomes 'it'\''s' and paths with spaces or quotes reach the host as
	// one argument.
	std::string quote(const std::string& s)
	{
		std::string q = "'";
		for (char c : s)
			q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
		return q + "'";
	}

	// ---- a small Standard MIDI File writer --------------------------------------------------------

	void putVarLen(std::vector<uint8_t>& out, uint32_t v)
	{
		// Builds a MIDI variable-length number, seven bits per byte, most significant group first,
		// with 0x80 set on every byte but the last; b collects the groups lowest first, so the
		// second loop reverses them. Example: 960 = 7*128 + 64, so b becomes {0x40, 0x87} and the
		// output is 0x87 0x40. Five bytes hold any 32-bit value.
		uint8_t b[5];
		int n = 0;
		b[n++] = v & 0x7F;
		while (v >>= 7)
			b[n++] = uint8_t(0x80 | (v & 0x7F));
		while (n)
			out.push_back(b[--n]);
	}

	// Big-endian, as Standard MIDI File chunk lengths are written.
	void put32(std::vector<uint8_t>& out, uint32_t v)
	{
		for (int s = 24; s >= 0; s -= 8)
			out.push_back(uint8_t(v >> s));
	}

	// A track body is written as (delta, bytes) pairs; bytes are emitted as given, so running
	// status is written by leaving the status byte out.
	struct TrackEvent
	{
		// Ticks since the previous event of the same track, written as a variable-length number.
		uint32_t delta;
		std::vector<uint8_t> bytes;
	};

	std::vector<uint8_t> midiFile(int format, uint16_t division, const std::vector<std::vector<TrackEvent>>& tracks)
	{
		std::vector<uint8_t> f{'M', 'T', 'h', 'd'};
		put32(f, 6);
		// Format and track count get only a low byte each, with the high byte fixed at 0, so
		// format must be 0..255 and there can be at most 255 tracks; division is written
		// big-endian.
		f.insert(f.end(), {0, uint8_t(format), 0, uint8_t(tracks.size()), uint8_t(division >> 8), uint8_t(division)});
		for (const auto& t : tracks)
		{
			std::vector<uint8_t> body;
			for (const auto& e : t)
			{
				putVarLen(body, e.delta);
				body.insert(body.end(), e.bytes.begin(), e.bytes.end());
			}
			// Every track ends with an end-of-track meta event at delta 0, so callers never list
			// one.
			body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
			f.insert(f.end(), {'M', 'T', 'r', 'k'});
			// The chunk length is taken from the finished body, so the header is always consistent
			// with what follows unless a caller trims the file afterwards.
			put32(f, uint32_t(body.size()));
			f.insert(f.end(), body.begin(), body.end());
		}
		return f;
	}

	// One note: key, held for one second at 120 beats per minute and 480 ticks per quarter.
	std::vector<uint8_t> oneNote(int key)
	{
		// 960 ticks at 480 per quarter is two quarters; with no tempo event the default of 120
		// beats per minute applies, so the note lasts 1 s.
		return midiFile(0, 480, {{{0, {0x90, uint8_t(key), 100}}, {960, {0x80, uint8_t(key), 0}}}});
	}

	// ---- WAV reading ---------------------------------------------------------------------------------

	struct Wav
	{
		// format is the WAVE format tag, which readWav stores but does not check; callers compare
		// it with 3.
		int format = 0, channels = 0, bits = 0;
		uint32_t rate = 0;
		std::vector<float> left, right;
	};

	bool readWav(const std::string& path, Wav& w)
	{
		const std::vector<uint8_t> d = readBytes(path);
		auto u32 = [&](size_t p) { return uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24; };
		auto u16 = [&](size_t p) { return unsigned(d[p]) | unsigned(d[p + 1]) << 8; };
		// The RIFF size must equal the file size minus 8 exactly, so a truncated file or one with
		// trailing bytes is rejected.
		if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4) || u32(4) != d.size() - 8)
			return false;
		size_t p = 12;
		bool haveFormat = false;
		while (p + 8 <= d.size())
		{
			const uint32_t size = u32(p + 4);
			// Written as a subtraction from what is left instead of p + 8 + size, so a huge size
			// field cannot overflow; the loop condition keeps d.size() - p - 8 from going below
			// zero.
			if (size > d.size() - p - 8)
				return false;
			if (!std::memcmp(d.data() + p, "fmt ", 4) && size >= 16)
			{
				w.format = int(u16(p + 8));
				w.channels = int(u16(p + 10));
				w.rate = u32(p + 12);
				w.bits = int(u16(p + 22));
				haveFormat = true;
			}
			else if (!std::memcmp(d.data() + p, "data", 4) && haveFormat && w.channels == 2 && w.bits == 32)
			{
				// Only a data chunk after the fmt chunk, with two channels at 32 bits, is read:
				// eight bytes per frame, left float then right float, copied with memcpy because
				// the bytes need not be aligned.
				const size_t frames = size / 8;
				w.left.resize(frames);
				w.right.resize(frames);
				for (size_t i = 0; i < frames; ++i)
				{
					std::memcpy(&w.left[i], d.data() + p + 8 + i * 8, 4);
					std::memcpy(&w.right[i], d.data() + p + 12 + i * 8, 4);
				}
				return true;
			}
			// RIFF pads odd-sized chunks with one byte, which the next chunk offset skips.
			p += 8 + size + (size & 1);
		}
		// Reached when no matching data chunk was found, for example 16-bit or mono audio.
		return false;
	}

	// The fundamental in [300, 600] Hz by autocorrelation, refined by a parabola through the peak.
	double fundamental(const std::vector<float>& x, size_t start, size_t length, double rate)
	{
		// At 48000 Hz this gives lags 80..161; r has two extra slots so that best + 1 is a valid
		// index, and the sums run one lag beyond each end for the parabola. The caller must supply
		// at least start + length + maxLag + 1 samples.
		const int minLag = int(rate / 600), maxLag = int(rate / 300) + 1;
		std::vector<double> r(maxLag + 2, 0.0);
		for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
			for (size_t i = start; i < start + length; ++i)
				r[lag] += double(x[i]) * x[i + lag];
		int best = minLag;
		for (int lag = minLag; lag <= maxLag; ++lag)
			if (r[lag] > r[best])
				best = lag;
		const double a = r[best - 1], b = r[best], c = r[best + 1];
		// Vertex of the parabola through the three correlations around the peak; a flat top gives
		// a zero denominator and no shift. Example: a 440 Hz tone at 48000 Hz has a period of
		// about 109.09 samples, so best is 109 and shift about 0.09.
		const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
		return rate / (best + shift);
	}

	// Index of the first sample louder than threshold, or x.size() if the whole signal stays below
	// it.
	size_t firstSound(const std::vector<float>& x, float threshold)
	{
		for (size_t i = 0; i < x.size(); ++i)
			if (std::fabs(x[i]) > threshold)
				return i;
		return x.size();
	}

	// ---- running the host ------------------------------------------------------------------------

	struct HostRun
	{
		// Stays -1 when the shell did not exit normally, for example when it was killed by a
		// signal.
		int status = -1;
		std::string out, err;
	};

	class VsthostTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// every line of the plug-in's log, so that where the lines go can be told
			setenv("Q7R_LOG", "all", 1);
			char pattern[] = "/tmp/vsthost_test_XXXXXX";
			// mkdtemp replaces the XXXXXX in pattern in place and creates a fresh directory, so
			// each test gets its own files.
			ASSERT_NE(mkdtemp(pattern), nullptr);
			m_dir = pattern;
			// Checked after m_dir is set, so TearDown still removes the directory when this
			// assertion ends the test.
			ASSERT_TRUE(exists(kHost)) << kHost << " is missing: build the vsthost target";
		}
		void TearDown() override
		{
			// Removes the whole temporary directory, with the path quoted for the shell.
			if (!m_dir.empty())
				std::system(("rm -rf " + quote(m_dir)).c_str());
		}

		std::string path(const std::string& name) const { return m_dir + "/" + name; }

		// Runs the host through the shell with each argument quoted, sending standard output and
		// standard error into files in m_dir that each run overwrites. The exit status is 0..255
		// on a normal exit.
		HostRun run(const std::vector<std::string>& args) const
		{
			std::string command = quote(kHost);
			for (const auto& a : args)
				command += " " + quote(a);
			command += " >" + quote(path("stdout")) + " 2>" + quote(path("stderr"));
			HostRun r;
			const int s = std::system(command.c_str());
			r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
			r.out = readText(path("stdout"));
			r.err = readText(path("stderr"));
			return r;
		}

		std::string m_dir;
	};

// GTEST_SKIP returns from the test body. The if has no braces, so the streamed message stays part
// of the skip; use the macro only as a statement of its own.
#define SKIP_WITHOUT(file, why) \
	if (!exists(file)) \
	GTEST_SKIP() << file << " is missing: " << why

	// ---- against amsynth -------------------------------------------------------------------------

	TEST_F(VsthostTest, RendersA4ThroughAmsynthAt440Hz)
	{
		SKIP_WITHOUT(kAmsynth, "install Debian's amsynth package (scripts/install-deps.sh)");
		writeBytes(path("a4.mid"), oneNote(69));
		const HostRun r = run(
			{"render", kAmsynth, "--midi", path("a4.mid"), "--out", path("a4.wav"), "--rate", "48000", "--block", "256", "--tail", "0.5"});
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.out.find("peak"), std::string::npos) << r.out;
		EXPECT_NE(r.out.find("RMS"), std::string::npos) << r.out;
		EXPECT_NE(r.out.find("real time"), std::string::npos) << r.out;

		Wav w;
		ASSERT_TRUE(readWav(path("a4.wav"), w));
		EXPECT_EQ(w.format, 3); // IEEE float
		EXPECT_EQ(w.rate, 48000u);
		EXPECT_EQ(w.left.size(), 72000u); // one second of music and half a second of tail
		// Measures from 0.2 s to 0.4 s, after the attack and while the key is still held.
		const double f = fundamental(w.left, 9600, 9600, 48000);
		EXPECT_NEAR(f, 440.0, 1.0);
		// The host must not leave its temporary a4.wav.part file behind once the render is
		// complete.
		EXPECT_FALSE(std::ifstream(path("a4.wav.part")).good());
	}

	TEST_F(VsthostTest, EventsAreSampleAccurateAcrossTracksAndTempoChanges)
	{
		SKIP_WITHOUT(kAmsynth, "install Debian's amsynth package (scripts/install-deps.sh)");
		// Format 1: the tempo track runs at 120 and from tick 960 (one second) at 60 beats per
		// minute; the note track uses running status. The note starts at tick 1440: 1 s + 1 s.
		const auto file = midiFile(1, 480,
			{{{0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}, {960, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}}},
				{{1440, {0x90, 57, 100}}, {480, {57, 0}}}});
		writeBytes(path("tempo.mid"), file);
		const HostRun r = run({"render", kAmsynth, "--midi", path("tempo.mid"), "--out", path("tempo.wav"), "--rate", "48000", "--block",
			"333", "--tail", "0.2"}); // 96000 is inside a block
		ASSERT_EQ(r.status, 0) << r.err;
		Wav w;
		ASSERT_TRUE(readWav(path("tempo.wav"), w));
		// The note ends at 3 s; with a 0.2 s tail the file holds 3.2 * 48000 = 153600 frames.
		EXPECT_EQ(w.left.size(), size_t(48000 * 3.2)); // the note ends at 1 s + 2 s
		const size_t onset = firstSound(w.left, 1e-6f);
		EXPECT_GE(onset, 96000u);
		// 24 samples is 0.5 ms at 48000 Hz.
		EXPECT_LE(onset, 96000u + 24u); // within half a millisecond of the event's sample
	}

	TEST_F(VsthostTest, ShowsAmsynthInfo)
	{
		SKIP_WITHOUT(kAmsynth, "install Debian's amsynth package (scripts/install-deps.sh)");
		const HostRun r = run({"info", kAmsynth});
		ASSERT_EQ(r.status, 0) << r.err;
		for (const char* expected : {"effect name:     amsynth", "unique ID:       'amsy'", "category:        2 (synth)",
				 "inputs:          0", "outputs:         2", "IsSynth", "programs:"})
			EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
		// Every parameter is listed with its name, label and display.
		const size_t at = r.out.find("parameters:      ");
		ASSERT_NE(at, std::string::npos);
		// The label "parameters:" is padded to 17 characters, the same column as the other fields,
		// so the count starts at at + 17.
		const int count = std::atoi(r.out.c_str() + at + 17);
		EXPECT_GT(count, 10);
		const std::string last = "  " + std::to_string(count - 1) + ": ";
		EXPECT_NE(r.out.find(last), std::string::npos) << r.out;
		// Entries are numbered from 0, so count - 1 must appear and count must not; together these
		// show exactly count entries.
		EXPECT_EQ(r.out.find("  " + std::to_string(count) + ": "), std::string::npos);
		EXPECT_NE(r.out.find("   0: amp_attack [s] = "), std::string::npos) << r.out;
	}

	TEST_F(VsthostTest, BankStateTravelsThroughAmsynth)
	{
		SKIP_WITHOUT(kAmsynth, "install Debian's amsynth package (scripts/install-deps.sh)");
		writeBytes(path("a4.mid"), oneNote(69));
		// A zero tail keeps every render the same length, so the sample vectors can be compared
		// whole.
		const std::vector<std::string> common{"render", kAmsynth, "--midi", path("a4.mid"), "--tail", "0"};
		auto render = [&](const std::string& wav, std::vector<std::string> extra)
		{
			auto args = common;
			args.insert(args.end(), {"--out", path(wav)});
			args.insert(args.end(), extra.begin(), extra.end());
			const HostRun r = run(args);
			EXPECT_EQ(r.status, 0) << r.err;
			Wav w;
			EXPECT_TRUE(readWav(path(wav), w));
			return w.left;
		};
		// Parameter 14 is amsynth's master volume; the bank state saved after setting it brings it
		// back in a second run.
		const auto plain = render("plain.wav", {});
		const auto quiet = render("quiet.wav", {"--param", "14=0.2", "--state-out", path("state")});
		ASSERT_FALSE(readBytes(path("state")).empty());
		const auto restored = render("restored.wav", {"--state-in", path("state")});
		EXPECT_NE(quiet, plain);
		// Restoring the saved bank must reproduce the quiet render sample for sample, not just
		// approximately.
		EXPECT_EQ(restored, quiet);
		// The same comparison through vsthost compare.
		EXPECT_EQ(run({"compare", path("quiet.wav"), path("restored.wav")}).status, 0);
		const HostRun differ = run({"compare", path("quiet.wav"), path("plain.wav"), "--tolerance", "1e-5"});
		// Exit 5 is what compare returns when the files differ beyond the tolerance; exit 0 means
		// they match.
		EXPECT_EQ(differ.status, 5);
		EXPECT_NE(differ.out.find("DIFFERENT"), std::string::npos) << differ.out;
	}

	// ---- bad input -------------------------------------------------------------------------------

	TEST_F(VsthostTest, FilesThatAreNotPluginsAreReported)
	{
		writeBytes(path("text.so"), {'h', 'e', 'l', 'l', 'o', '\n'});
		struct Case
		{
			std::string plugin;
			const char* message;
		} cases[] = {
			{path("text.so"), "cannot load"},
			{path("missing.so"), "cannot load"},
			{"/lib/x86_64-linux-gnu/libm.so.6", "neither VSTPluginMain nor main"},
		};
		for (const Case& c : cases)
		{
			// The libm path exists only on some systems, so that case is skipped elsewhere; the
			// missing .so case always runs.
			if (!exists(c.plugin) && c.plugin.find("missing") == std::string::npos)
				continue;
			const HostRun r = run({"info", c.plugin});
			// Exit 2 marks a plug-in that could not be loaded or started.
			EXPECT_EQ(r.status, 2) << c.plugin;
			EXPECT_NE(r.err.find(c.message), std::string::npos) << c.plugin << ": " << r.err;
		}
	}

	TEST_F(VsthostTest, BadArgumentsAndInputFilesEndWithAMessage)
	{
		writeBytes(path("ok.mid"), oneNote(60));
		writeBytes(path("text.mid"), {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
		auto truncated = oneNote(60);
		// Cutting 6 bytes removes the end-of-track event and part of the note-off, while the track
		// length in the file still counts them.
		truncated.resize(truncated.size() - 6); // the track chunk claims more than the file holds
		writeBytes(path("truncated.mid"), truncated);
		// A note-on whose data bytes are cut off by the end of the track.
		writeBytes(
			path("cut.mid"), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0x90, 0x3C});
		auto format2 = oneNote(60);
		// Byte 9 is the low byte of the format field, after "MThd", the 4-byte length and the
		// format's high byte.
		format2[9] = 2;
		writeBytes(path("format2.mid"), format2);
		// A note 155 hours in: refused before the plug-in is loaded.
		writeBytes(path("long.mid"), midiFile(0, 480, {{{0x0FFFFFFF, {0x90, 60, 100}}, {0x0FFFFFFF, {0x80, 60, 0}}}}));
		// 0x90 has the top bit set, so it is a status byte where only data bytes may appear inside
		// a system exclusive message.
		writeBytes(path("bad.syx"), {0xF0, 0x40, 0x00, 0x90, 0xF7});
		writeBytes(path("open.syx"), {0xF0, 0x40, 0x00});
		// Without amsynth a path that does not exist is used: every case below must be rejected
		// with exit 1 before any plug-in is loaded.
		const std::string plugin = exists(kAmsynth) ? kAmsynth : path("whatever.so");
		const std::string mid = path("ok.mid"), wav = path("x.wav");

		const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
			{{}, "missing command (info, render, compare or gui)"},
			{{"play", plugin}, "unknown command"},
			{{"info"}, "missing plug-in"},
			{{"info", plugin, "--rate", "48000"}, "unexpected argument"},
			{{"render", plugin, "--out", wav}, "--midi"},
			{{"render", plugin, "--midi", mid}, "--out"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--rate", "fast"}, "--rate"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--rate", "44100.5"}, "--rate"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--block", "0"}, "--block"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--tail", "-1"}, "--tail"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--param", "3"}, "--param"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--param", "3=1.5"}, "--param"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--program"}, "--program"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--loud"}, "unknown option"},
			{{"render", plugin, "--midi", path("none.mid"), "--out", wav}, "cannot read"},
			{{"render", plugin, "--midi", m_dir, "--out", wav}, "cannot read"},
			{{"render", plugin, "--midi", path("text.mid"), "--out", wav}, "not a Standard MIDI File"},
			{{"render", plugin, "--midi", path("truncated.mid"), "--out", wav}, "past the end of the file"},
			{{"render", plugin, "--midi", path("cut.mid"), "--out", wav}, "cut off"},
			{{"render", plugin, "--midi", path("format2.mid"), "--out", wav}, "format 2"},
			{{"render", plugin, "--midi", path("long.mid"), "--out", wav}, "more than one hour"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--sysex-in", path("bad.syx")}, "status byte"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--sysex-in", path("open.syx")}, "no closing F7"},
			{{"render", plugin, "--midi", mid, "--out", wav, "--state-in", path("none.bin")}, "cannot read"},
		};
		for (const auto& c : cases)
		{
			const HostRun r = run(c.first);
			std::string shown;
			for (const auto& a : c.first)
				shown += a + " ";
			EXPECT_EQ(r.status, 1) << shown << "\n" << r.err;
			EXPECT_NE(r.err.find(c.second), std::string::npos) << shown << "\n" << r.err;
		}
		// No refused run may create the output file.
		EXPECT_FALSE(exists(wav));
	}

	TEST_F(VsthostTest, RefusalsOfTheLoadedPluginAreReported)
	{
		SKIP_WITHOUT(kAmsynth, "install Debian's amsynth package (scripts/install-deps.sh)");
		writeBytes(path("ok.mid"), oneNote(60));
		HostRun r = run({"render", kAmsynth, "--midi", path("ok.mid"), "--out", path("x.wav"), "--param", "100000=0.5"});
		// A parameter index the plug-in does not have is a plug-in refusal, so it exits 2 rather
		// than 1.
		EXPECT_EQ(r.status, 2);
		EXPECT_NE(r.err.find("parameter 100000 does not exist"), std::string::npos) << r.err;
		r = run({"render", kAmsynth, "--midi", path("ok.mid"), "--out", path("nodir/x.wav")});
		EXPECT_NE(r.status, 0);
		EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
	}

	// Every output is checked before the plug-in renders anything; what cannot be written ends the run
	// with exit 1 and the real cause, and leaves nothing behind.
	TEST_F(VsthostTest, OutputsThatCannotBeWrittenAreRefusedBeforeTheRender)
	{
		SKIP_WITHOUT(kOurPlugin, "the plug-in target Q7r is not built yet");
		writeBytes(path("ok.mid"), oneNote(60));
		writeBytes(path("file"), {1, 2, 3});
		writeBytes(path("keep.wav"), {7, 7, 7});
		const std::string wav = path("x.wav");
		const std::vector<std::string> base{"render", kOurPlugin, "--midi", path("ok.mid"), "--tail", "0"};
		// Each case adds outputs to the base arguments; keep.wav is a valid output, so the other
		// option is the one rejected, and the last case names one file for two options.
		const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
			{{"--out", m_dir}, "it is a directory"},
			{{"--out", path("nodir/x.wav")}, "No such file or directory"},
			{{"--out", path("file/x.wav")}, "Not a directory"},
			{{"--out", "/dev/full"}, "it is a character device, not a regular file"},
			{{"--out", "/dev/stdout"}, "it is a standard stream, not a regular file"},
			{{"--out", path("keep.wav"), "--state-out", path("nodir/s.bin")}, "(--state-out)"},
			{{"--out", path("keep.wav"), "--preset-out", m_dir}, "(--preset-out): it is a directory"},
			{{"--out", path("keep.wav"), "--sysex-out", "/dev/null"}, "(--sysex-out): it is a character device"},
			{{"--out", wav, "--state-out", wav}, "already written by another option"},
		};
		for (const auto& c : cases)
		{
			auto args = base;
			args.insert(args.end(), c.first.begin(), c.first.end());
			const HostRun r = run(args);
			std::string shown;
			for (const auto& a : c.first)
				shown += a + " ";
			EXPECT_EQ(r.status, 1) << shown << "\n" << r.err;
			EXPECT_NE(r.err.find(c.second), std::string::npos) << shown << "\n" << r.err;
			// Refused before the plug-in was loaded: it never logged a line.
			EXPECT_EQ(r.err.find("Initializing plugin"), std::string::npos) << shown << "\n" << r.err;
			EXPECT_TRUE(r.out.empty()) << shown << "\n" << r.out;
		}
		EXPECT_FALSE(exists(wav));
		// A refused run must not touch an existing output file, not even by truncating it.
		EXPECT_EQ(readBytes(path("keep.wav")), (std::vector<uint8_t>{7, 7, 7}));
		EXPECT_FALSE(exists(path("keep.wav.part")));
	}

	// A state or program file the plug-in refuses stops the run: exit 1, a message, no output file.
	// The plug-in's log goes to standard error unless --plugin-log takes it, so standard output holds
	// only the host's report.
	TEST_F(VsthostTest, RefusedStateStopsTheRunAndThePluginLogStaysOffTheReport)
	{
		SKIP_WITHOUT(kOurPlugin, "the plug-in target Q7r is not built yet");
		writeBytes(path("ok.mid"), oneNote(60));
		std::vector<uint8_t> garbage(500);
		for (size_t i = 0; i < garbage.size(); ++i)
			garbage[i] = uint8_t(i * 37 + 11);
		writeBytes(path("garbage.bin"), garbage);
		const std::vector<std::string> base{
			"render", kOurPlugin, "--midi", path("ok.mid"), "--tail", "0", "--out", path("x.wav"), "--state-out", path("s.bin")};
		for (const char* option : {"--state-in", "--preset-in"})
		{
			auto args = base;
			args.insert(args.end(), {option, path("garbage.bin")});
			const HostRun r = run(args);
			EXPECT_EQ(r.status, 1) << option << "\n" << r.err;
			EXPECT_NE(r.err.find("the plug-in refused the"), std::string::npos) << r.err;
			EXPECT_NE(r.err.find(path("garbage.bin")), std::string::npos) << r.err;
			EXPECT_FALSE(exists(path("x.wav")));
			// The state-out file is not written either when the input state is refused.
			EXPECT_FALSE(exists(path("s.bin")));
			EXPECT_FALSE(exists(path("x.wav.part")));
		}
		// A good state is taken; the log went to standard error.
		HostRun r = run(base);
		ASSERT_EQ(r.status, 0) << r.err;
		auto args = base;
		args.insert(args.end(), {"--state-in", path("s.bin")});
		r = run(args);
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.out.find("bank state chunk: "), std::string::npos) << r.out;
		EXPECT_NE(r.err.find("Initializing plugin"), std::string::npos) << r.err;
		EXPECT_EQ(r.out.find("Initializing plugin"), std::string::npos) << r.out;
		// Standard output may contain no '@' at all, besides the log line checked just above.
		EXPECT_EQ(r.out.find("@"), std::string::npos) << r.out;
		r = run({"info", kOurPlugin});
		EXPECT_EQ(r.status, 0);
		EXPECT_NE(r.err.find("Initializing plugin"), std::string::npos) << r.err;
		EXPECT_EQ(r.out.find("Initializing plugin"), std::string::npos) << r.out;
	}

	// A misbehaving plug-in, compiled on the spot: it crashes, hangs or refuses on demand.
	const char* const kFakePlugin = R"(
#include "vst/aeffect.h"
#include <cstdlib>
#include <cstring>
#include <unistd.h>
static VstIntPtr dispatch(AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float)
{
    if (op == effMainsChanged && std::getenv("FAKE_HANG"))
        for (;;)
            pause();
    if (op == effMainsChanged && std::getenv("FAKE_CRASH"))
        std::abort();
    return 0;
}
static void process(AEffect*, float**, float** out, VstInt32 n)
{
    for (VstInt32 i = 0; i < n; ++i)
        out[0][i] = out[1][i] = 0.25f;
}
static void setParameter(AEffect*, VstInt32, float) {}
static float getParameter(AEffect*, VstInt32) { return 0.f; }
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    if (std::getenv("FAKE_REFUSE"))
        return nullptr;
    static AEffect e;
    std::memset(&e, 0, sizeof e);
    e.magic = std::getenv("FAKE_BADMAGIC") ? 0x12345678 : kEffectMagic;
    e.dispatcher = dispatch;
    e.process = e.processReplacing = process;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing | effFlagsIsSynth;
    e.uniqueID = VST_FOURCC('f', 'a', 'k', 'e');
    return &e;
}
)";

	TEST_F(VsthostTest, CrashingHangingAndRefusingPluginsAreReported)
	{
		{
			std::ofstream out(path("fake.cpp"));
			out << kFakePlugin;
		}
		// The fake plug-in compiles against the project's own source directory for vst/aeffect.h;
		// if no compiler is available the test skips rather than fails.
		const std::string compile = "c++ -std=c++17 -shared -fPIC -O1 -I" + quote(std::string(Q7R_SOURCE_DIR) + "/source") + " " +
			quote(path("fake.cpp")) + " -o " + quote(path("fake.so")) + " 2>/dev/null";
		if (std::system(compile.c_str()) != 0)
			GTEST_SKIP() << "no C++ compiler to build the misbehaving test plug-in";
		writeBytes(path("ok.mid"), oneNote(60));
		const std::vector<std::string> render{
			"render", path("fake.so"), "--midi", path("ok.mid"), "--out", path("x.wav"), "--tail", "0", "--timeout", "1"};
		struct Case
		{
			const char* variable;
			int status;
			const char* message;
		} cases[] = {
			{nullptr, 0, ""},
			{"FAKE_CRASH", 3, "the plug-in crashed (signal 6"},
			{"FAKE_HANG", 4, "the plug-in stopped responding"},
			{"FAKE_REFUSE", 2, "the plug-in refused to start"},
			{"FAKE_BADMAGIC", 2, "not a VST 2.4 plug-in"},
		};
		for (const Case& c : cases)
		{
			// Set in this process so the host, and the fake plug-in it loads, inherit it; unset
			// again at once so the next case runs without it.
			if (c.variable)
				setenv(c.variable, "1", 1);
			const HostRun r = run(render);
			if (c.variable)
				unsetenv(c.variable);
			// Exit 3 means a crash, 4 a hang past the timeout, and 2 a plug-in that returned
			// nothing or the wrong magic number.
			EXPECT_EQ(r.status, c.status) << (c.variable ? c.variable : "plain") << ": " << r.err;
			EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
			// Only a complete render leaves a file; no half-written file is left behind.
			EXPECT_EQ(exists(path("x.wav")), c.status == 0);
			EXPECT_FALSE(exists(path("x.wav.part")));
			// Removed so the next case's check for x.wav starts from nothing.
			std::remove(path("x.wav").c_str());
		}
	}

	// ---- our plug-in -----------------------------------------------------------------------------

	TEST_F(VsthostTest, ShowsOurPluginInfo)
	{
		SKIP_WITHOUT(kOurPlugin, "the plug-in target Q7r is not built yet");
		const HostRun r = run({"info", kOurPlugin, "--programs"});
		ASSERT_EQ(r.status, 0) << r.err;
		// 767 is the last of 768 programs, and 108 below is the last of 109 parameters, both
		// numbered from 0.
		EXPECT_NE(r.out.find("   767: "), std::string::npos);
		EXPECT_EQ(r.out.find("no name given"), std::string::npos);
		for (const char* expected : {"unique ID:       'vQ7r'", "parameters:      109", "programs:        768", "outputs:         2",
				 "category:        2 (synth)", "ProgramChunks", "IsSynth"})
			EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
		EXPECT_NE(r.out.find("  108: "), std::string::npos);
	}

	TEST_F(VsthostTest, OurPluginAnswersASingleRequestAndPlays)
	{
		SKIP_WITHOUT(kOurPlugin, "the plug-in target Q7r is not built yet");
		// One-single request for internal single 5 on channel 1.
		writeBytes(path("request.syx"), {0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x05, 0xF7});
		writeBytes(path("a4.mid"), oneNote(69));
		const HostRun r = run({"render", kOurPlugin, "--midi", path("a4.mid"), "--out", path("q.wav"), "--rate", "48000", "--sysex-in",
			path("request.syx"), "--sysex-out", path("reply.syx"), "--state-out", path("bank.bin"), "--preset-out", path("program.bin"),
			"--plugin-log", path("plugin.log")});
		ASSERT_EQ(r.status, 0) << r.err;
		// The plug-in's log lines went to the log file, the host's report to standard output.
		EXPECT_NE(readText(path("plugin.log")).find("Initializing plugin"), std::string::npos);
		EXPECT_EQ(r.out.find("Initializing plugin"), std::string::npos) << r.out;
		// The reply is one message of 97 bytes.
		EXPECT_NE(r.out.find("sysex out: 1 messages, 97 bytes"), std::string::npos) << r.out;
		const auto reply = readBytes(path("reply.syx"));
		ASSERT_EQ(reply.size(), 97u);
		EXPECT_EQ(reply[0], 0xF0);
		EXPECT_EQ(reply[3], 0x20);
		// Byte 7 of the reply carries the same 5 as byte 7 of the request.
		EXPECT_EQ(reply[7], 0x05);
		EXPECT_EQ(reply[96], 0xF7);
		// The program chunk has the same size as the single's reply message.
		EXPECT_EQ(readBytes(path("program.bin")).size(), 97u);
		EXPECT_GT(readBytes(path("bank.bin")).size(), 68000u);
		Wav w;
		ASSERT_TRUE(readWav(path("q.wav"), w));
		float peak = 0;
		for (float s : w.left)
			peak = std::max(peak, std::fabs(s));
		// Any sample above 1e-3 shows the note was actually heard, not just that the file was
		// written.
		EXPECT_GT(peak, 1e-3f);
	}

} // namespace
