/*
 * Tests reading sysex data from .syx and Standard MIDI Files: Sysex::readFile in its raw-byte and
 * decoding overloads, MidiToSysex's variable-length quantity reader and chunk helpers, the
 * extraction of sysex events from tracks, the handling of damaged or truncated files, and the
 * conversion of a PHm preset into a single dump. The helpers build MIDI files byte by byte from a
 * single dump made with Sysex::writeSingle and two hand-written messages, and TempFile puts them
 * on disk. LogCapture records the log lines each call emits, and many checks compare them word for
 * word, so changing a message's text breaks those tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "k1lib/patch/midiToSysex.h"
#include "k1lib/patch/sysex.h"
#include "logCapture.h"

using namespace k1lib;
using Bytes = std::vector<uint8_t>;

namespace
{
	// A file in the temporary directory, removed again when the test ends.
	class TempFile
	{
	public:
		explicit TempFile(const Bytes& content)
		{
			// mkstemp fills in the X's and creates the file. m_path is set even when creation
			// fails, and the destructor's remove then simply fails.
			char pattern[] = "/tmp/q7r_import_XXXXXX";
			const int fd = mkstemp(pattern);
			m_path = pattern;
			if (fd >= 0)
			{
				// Empty content skips the write, so written is 0 and matches the size 0.
				const ssize_t written = content.empty() ? 0 : write(fd, content.data(), content.size());
				EXPECT_EQ(written, static_cast<ssize_t>(content.size()));
				close(fd);
			}
		}
		~TempFile() { std::remove(m_path.c_str()); }
		const std::string& path() const { return m_path; }

	private:
		std::string m_path;
	};

	// Same encoding as a MIDI variable-length quantity, but tmp holds only four groups, so v must
	// fit in 28 bits.
	void putVarLen(Bytes& out, uint32_t v)
	{
		uint8_t tmp[4];
		int n = 0;
		do
		{
			tmp[n++] = v & 0x7f;
			v >>= 7;
		} while (v);
		while (n-- > 0)
			out.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
	}

	void put32(Bytes& out, uint32_t v)
	{
		for (int s = 24; s >= 0; s -= 8)
			out.push_back(static_cast<uint8_t>(v >> s));
	}

	// Header chunk of 14 bytes: length 6, format 0, one track, and a division of 0x01E0 = 480
	// ticks per quarter note. The value 14 is used again when splicing tracks and when computing
	// trackStart.
	Bytes header()
	{
		Bytes m = {'M', 'T', 'h', 'd'};
		put32(m, 6);
		m.insert(m.end(), {0, 0, 0, 1, 0x01, 0xe0});
		return m;
	}

	// A format-0 file: tempo meta event, the messages as sysex events, end of track.
	Bytes midiFile(const std::vector<Bytes>& messages, bool endOfTrack = true)
	{
		// Tempo meta event FF 51 03 with 0x07A120 = 500000 microseconds per quarter note.
		Bytes track = {0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20};
		for (const Bytes& m : messages)
		{
			// Each sysex event comes 10 ticks after the previous one. The stored length counts the
			// bytes after F0, F7 included, so a 5-byte message gets length 4.
			putVarLen(track, 10);
			track.push_back(0xf0);
			putVarLen(track, static_cast<uint32_t>(m.size() - 1));
			track.insert(track.end(), m.begin() + 1, m.end());
		}
		// Leaving out the end-of-track event lets the damage tests append broken bytes that the
		// reader reaches as further events.
		if (endOfTrack)
			track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});

		Bytes file = header();
		file.insert(file.end(), {'M', 'T', 'r', 'k'});
		put32(file, static_cast<uint32_t>(track.size()));
		file.insert(file.end(), track.begin(), track.end());
		return file;
	}

	std::vector<Bytes> someMessages()
	{
		SinglePreset s;
		std::strcpy(s.name, "Choir");
		s.sources[0].wave = 200;
		Bytes dump;
		Sysex::writeSingle(dump, s, 0, StorageLocation::InternalUpper, 7);
		// Besides the single dump, the 5-byte message decodes as a machine ID request and the
		// 10-byte message as one parameter change, as the first SysexFile test checks.
		return {dump, {0xf0, 0x40, 0x00, 0x60, 0xf7}, {0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}};
	}

	// The bytes a .syx file of these messages holds.
	Bytes concat(const std::vector<Bytes>& messages)
	{
		Bytes all;
		for (const Bytes& m : messages)
			all.insert(all.end(), m.begin(), m.end());
		return all;
	}
}

TEST(SysexFile, ReadsTheWholeFileOrReportsTheFailure)
{
	const Bytes content = concat(someMessages());
	TempFile file(content);

	// The raw read replaces the vector's earlier content instead of appending to it.
	Bytes out = {1, 2, 3};
	ASSERT_TRUE(Sysex::readFile(out, file.path()));
	EXPECT_EQ(out, content);

	Sysex::SysexResult r;
	ASSERT_TRUE(Sysex::readFile(r, file.path(), 0));
	EXPECT_EQ(r.singles.size(), 1u);
	EXPECT_TRUE(r.machineIdRequest);
	EXPECT_EQ(r.parameterChanges.size(), 1u);

	TempFile empty({});
	// An empty file reads as zero bytes, but the decoding overload returns false because there is
	// nothing to decode.
	EXPECT_TRUE(Sysex::readFile(out, empty.path()));
	EXPECT_TRUE(out.empty());
	EXPECT_FALSE(Sysex::readFile(r, empty.path(), 255));

	LogCapture log;
	EXPECT_FALSE(Sysex::readFile(out, "/nonexistent/q7r.syx"));
	EXPECT_FALSE(Sysex::readFile(r, "/nonexistent/q7r.syx", 255));
	// Each failing call logs exactly one line, so two calls give two identical lines.
	EXPECT_EQ(
		log.texts(), (std::vector<std::string>{"Failed to open file /nonexistent/q7r.syx", "Failed to open file /nonexistent/q7r.syx"}));

	// a directory opens, but is refused instead of being sized
	log.clear();
	EXPECT_FALSE(Sysex::readFile(out, "/tmp"));
	EXPECT_EQ(log.texts(), std::vector<std::string>{"Not a regular file /tmp"});
	Bytes midi;
	log.clear();
	EXPECT_FALSE(MidiToSysex::readFile(midi, "/tmp"));
	EXPECT_TRUE(midi.empty());
	EXPECT_EQ(log.texts(), std::vector<std::string>{"Not a regular file /tmp"});
	// a device is refused before anything is read from it
	log.clear();
	EXPECT_FALSE(Sysex::readFile(out, "/dev/zero"));
	EXPECT_FALSE(MidiToSysex::readFile(midi, "/dev/zero"));
	EXPECT_EQ(log.texts(), (std::vector<std::string>{"Not a regular file /dev/zero", "Not a regular file /dev/zero"}));
}

TEST(MidiFile, VariableLengthQuantities)
{
	struct Case
	{
		Bytes bytes;
		int32_t value;
		int count;
	};
	// Each case gives the bytes, the value read and the number of bytes consumed. 0x81 0x0A = 1 ×
	// 128 + 10 = 138, 0x91 0x08 = 17 × 128 + 8 = 2184, and 0x81 0x80 0x00 = 128² = 16384. A
	// failure returns -1 and a count of 0.
	const Case cases[] = {
		{{0x00}, 0, 1}, {{0x7f}, 127, 1}, {{0x81, 0x0a}, 138, 2}, {{0x91, 0x08}, 2184, 2}, {{0x81, 0x80, 0x00}, 16384, 3},
		{{0xff, 0xff, 0xff, 0x7f}, 0x0fffffff, 4}, {{0x81}, -1, 0}, // ends inside the quantity
		{{}, -1, 0}, {{0x81, 0x81, 0x81, 0x81, 0x01}, -1, 0}, // longer than four bytes
	};
	for (const Case& c : cases)
	{
		MidiToSysex::Reader reader(c.bytes.data(), c.bytes.size());
		// Starting the count at 99 shows that readVarLen always writes it, failures included.
		int count = 99;
		EXPECT_EQ(MidiToSysex::readVarLen(reader, count), c.value);
		EXPECT_EQ(count, c.count);
	}
}

TEST(MidiFile, ChunkHelpers)
{
	const Bytes bytes = {'M', 'T', 'r', 'k', 0x00, 0x00, 0x01, 0x02, 'X', 'Y', 0x00, 0x00, 0x00, 0x05, 1, 2};
	MidiToSysex::Reader reader(bytes.data(), bytes.size());
	EXPECT_TRUE(MidiToSysex::checkChunk(reader, "MTrk"));
	// The big-endian length 00 00 01 02 is 258.
	EXPECT_EQ(MidiToSysex::getChunkLength(reader), 0x102);
	EXPECT_FALSE(MidiToSysex::checkChunk(reader, "MTrk")); // "XY\0\0"
	// The failed checkChunk above still consumed the four id bytes, so ignoreChunk reads the
	// length 5 and finds only two bytes left.
	EXPECT_FALSE(MidiToSysex::ignoreChunk(reader)); // 5 bytes announced, 2 left
	EXPECT_TRUE(reader.atEnd());
	EXPECT_EQ(MidiToSysex::getChunkLength(reader), -1);
}

TEST(MidiFile, SysexEventsBecomeCompleteMessages)
{
	const auto messages = someMessages();
	Bytes file = midiFile(messages);
	// an unknown chunk after the track is skipped
	file.insert(file.end(), {'X', 'x', 'x', 'x', 0, 0, 0, 2, 0xaa, 0xbb});
	const Bytes second = midiFile({{0xf0, 0x40, 0x05, 0x60, 0xf7}});
	// Skipping the second file's 14-byte header leaves just its MTrk chunk, which becomes a second
	// track.
	file.insert(file.end(), second.begin() + 14, second.end()); // a second track

	TempFile tmp(file);
	// Unlike Sysex::readFile, MidiToSysex::readFile appends after what is already in the vector,
	// so 0x11 stays at the front.
	Bytes out = {0x11};
	LogCapture log;
	ASSERT_TRUE(MidiToSysex::readFile(out, tmp.path().c_str()));
	Bytes expected = {0x11};
	const Bytes all = concat(messages);
	expected.insert(expected.end(), all.begin(), all.end());
	expected.insert(expected.end(), {0xf0, 0x40, 0x05, 0x60, 0xf7});
	EXPECT_EQ(out, expected);
	EXPECT_TRUE(log.texts().empty());

	Sysex::SysexResult r;
	// Of the four messages, only the dump decodes as a single, and its wave 200 survives the trip
	// through the MIDI file.
	EXPECT_TRUE(Sysex::readBuffer(r, out, 255));
	EXPECT_EQ(r.singles.size(), 1u);
	EXPECT_EQ(r.singles[0].sources[0].wave, 200);
}

TEST(MidiFile, RejectedAndDamagedFiles)
{
	Bytes out = {0x42};
	{
		LogCapture log;
		EXPECT_FALSE(MidiToSysex::readFile(out, "/nonexistent/q7r.mid"));
		EXPECT_EQ(log.texts(), std::vector<std::string>{"Failed to open file /nonexistent/q7r.mid"});
	}
	{
		// A RIFF file is refused, and the output vector is left untouched.
		Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'};
		TempFile tmp(riff);
		EXPECT_FALSE(MidiToSysex::readFile(out, tmp.path().c_str()));
		EXPECT_EQ(out, Bytes{0x42});
	}
	{
		// header only: a MIDI file without any sysex
		TempFile tmp(header());
		// A header that announces one track but carries no track chunk still counts as success and
		// appends nothing.
		EXPECT_TRUE(MidiToSysex::readFile(out, tmp.path().c_str()));
		EXPECT_EQ(out, Bytes{0x42});
	}
	{
		// no end-of-track event and the file ends inside a delta time
		const auto messages = someMessages();
		Bytes file = midiFile({messages[1]}, false);
		// 0x83 has the continuation bit set, so the file ends inside a delta time.
		file.push_back(0x83);
		TempFile tmp(file);
		Bytes got;
		LogCapture log;
		EXPECT_FALSE(MidiToSysex::readFile(got, tmp.path().c_str()));
		EXPECT_EQ(log.texts(), std::vector<std::string>{"Failed to read variable length variable"});
		EXPECT_EQ(got, messages[1]); // what was read before stays
	}
	{
		// a sysex event whose length runs past the end of the file is not appended
		Bytes file = midiFile({}, false);
		// The event's length 0x81 0x00 = 128, but only five bytes follow.
		file.insert(file.end(), {0x00, 0xf0, 0x81, 0x00, 0x40, 0x00, 0x60, 0xf7});
		TempFile tmp(file);
		Bytes got;
		EXPECT_FALSE(MidiToSysex::readFile(got, tmp.path().c_str()));
		EXPECT_TRUE(got.empty());
	}
}

TEST(MidiFile, EveryTruncationYieldsOnlyCompleteMessages)
{
	const Bytes file = midiFile(someMessages());
	Bytes full;
	ASSERT_TRUE(MidiToSysex::readMemory(full, file.data(), file.size()));

	// 14 header bytes plus 8 bytes of track id and length.
	const size_t trackStart = 14 + 8; // header chunk, track id and length
	for (size_t size = 0; size < file.size(); ++size)
	{
		// an exact-size copy lets the address sanitizer see any read past the end
		std::vector<uint8_t> part(file.begin(), file.begin() + size);
		Bytes out;
		LogCapture log;
		const bool ok = MidiToSysex::readMemory(out, part.data(), part.size());
		// Any cut from size 18 on (past the header and the "MTrk" id) must fail with exactly one
		// line. For every size, the output must be a prefix of the full output and end with a
		// whole message.
		if (size >= trackStart - 4)
		{
			// cut inside the track, wherever it is (delta, status, sysex or meta event): one line
			EXPECT_FALSE(ok) << size;
			EXPECT_EQ(log.texts(), std::vector<std::string>{"Failed to read variable length variable"}) << size;
		}
		ASSERT_LE(out.size(), full.size());
		EXPECT_TRUE(std::equal(out.begin(), out.end(), full.begin())) << size;
		EXPECT_TRUE(out.empty() || out.back() == 0xf7) << size;
	}
}

TEST(PhmPreset, BuildsAOneSingleDump)
{
	uint8_t data[76];
	for (int i = 0; i < 76; ++i)
		data[i] = static_cast<uint8_t>(i);
	// The data bytes otherwise equal their index, so the checks below can see which data byte
	// lands in which record byte.
	data[5] = 3; // byte 15 of the record: bend range 3
	data[7] = 0; // byte 17: wheel mode 0

	Bytes out;
	ASSERT_TRUE(Sysex::convertPhmPreset(out, 2, 3, "Test", data, 76));
	ASSERT_EQ(out.size(), 97u);
	// Header byte 2 carries the channel argument 2 and byte 7 the number 3; the name "Test" is
	// padded with spaces to ten characters.
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 18),
		(Bytes{0xf0, 0x40, 0x02, 0x20, 0x00, 0x03, 0x00, 0x03, 'T', 'e', 's', 't', ' ', ' ', ' ', ' ', ' ', ' '}));
	EXPECT_EQ(out[8 + 10], 0); // data byte 0 -> record byte 10
	EXPECT_EQ(out[8 + 21], 11); // data byte 11 -> record byte 21
	// Record byte 22 is inserted for the mutes, so data byte 12 moves to record byte 23 and data
	// byte 75 ends at record byte 86.
	EXPECT_EQ(out[8 + 22], 0); // nothing muted
	EXPECT_EQ(out[8 + 23], 12); // data byte 12 -> record byte 23
	EXPECT_EQ(out[8 + 86], 75);
	EXPECT_EQ(out.back(), 0xf7);

	SinglePreset s;
	ASSERT_TRUE(Sysex::readSingle(s, out.data() + 8));
	EXPECT_STREQ(s.name, "Test");
	for (bool m : s.sourceMute)
		EXPECT_FALSE(m);
	EXPECT_EQ(s.pitchBendDepth, 3);

	struct Case
	{
		unsigned size;
		const char* name;
		uint8_t number;
		const char* log;
	};
	const Case cases[] = {
		{75, "Test", 3, "Invalid PHm data size"},
		{76, "Elevenchars", 3, "Invalid PHm single name, max length is 10"},
		{76, "Test", 64, "Preset number needs to be within range 0-63"},
	};
	for (const Case& c : cases)
	{
		LogCapture log;
		EXPECT_FALSE(Sysex::convertPhmPreset(out, 0, c.number, c.name, data, c.size));
		// Each refused conversion logs exactly this one line.
		EXPECT_EQ(log.texts(), std::vector<std::string>{c.log});
	}
	// A data byte with the high bit set makes the conversion fail with one log line, whose text is
	// not checked.
	data[40] = 0x80;
	LogCapture log;
	EXPECT_FALSE(Sysex::convertPhmPreset(out, 0, 1, "Test", data, 76));
	EXPECT_EQ(log.texts().size(), 1u);
}
