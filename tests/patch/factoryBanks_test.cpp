// The twelve factory banks compiled into the library: their message layout, their decoding without
// complaints, exact re-encoding, and their import through .syx and .mid files.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "k1lib/patch/factoryBanks.h"
#include "k1lib/patch/k1data.h"
#include "k1lib/log/logging.h"
#include "k1lib/patch/midiToSysex.h"
#include "k1lib/patch/sysex.h"
#include "logCapture.h"

using namespace k1lib;

namespace
{
	// A factory bank is two single dumps followed by one multi dump, so 2 × 2825 + 2441 = 8091
	// bytes.
	constexpr unsigned BankSize = 8091;
	// Eight header bytes, the 32 single records that the encoding test reads from offset 8, and
	// the closing F7.
	constexpr unsigned SingleDumpSize = 2825;
	// Eight header bytes, the 32 multis that readSysex is expected to find, and the closing F7.
	constexpr unsigned MultiDumpSize = 2441;

	// Copies the compiled-in resource so the tests can index and slice it; for an index past the
	// last bank, the resource's data pointer is null.
	std::vector<uint8_t> bankBytes(unsigned b)
	{
		const k1data::Resource bank = k1data::getFactoryBank(b);
		return std::vector<uint8_t>(bank.data, bank.data + bank.size);
	}

	// The twelve banks in index order, as one buffer of 12 × 8091 bytes that decodes into 12 × 64
	// = 768 singles and 12 × 32 = 384 multis.
	std::vector<uint8_t> allBanks()
	{
		std::vector<uint8_t> all;
		for (unsigned b = 0; b < FactoryBankCount; ++b)
		{
			const auto bytes = bankBytes(b);
			all.insert(all.end(), bytes.begin(), bytes.end());
		}
		return all;
	}

	// A scratch directory removed with its content at the end of the test.
	class TempDir
	{
	public:
		// The name joins the running test's name with this object's address, so each TempDir gets
		// its own directory; it must be built inside a running test, because current_test_info is
		// dereferenced.
		TempDir()
		{
			const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
			m_path = std::filesystem::temp_directory_path() /
				("q7r_" + std::string(info->name()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
			std::filesystem::create_directories(m_path);
		}
		// The error_code overload keeps a failed removal from throwing out of the destructor.
		~TempDir()
		{
			std::error_code ec;
			std::filesystem::remove_all(m_path, ec);
		}
		std::string file(const char* name) const { return (m_path / name).string(); }

	private:
		std::filesystem::path m_path;
	};

	// fclose runs even after a short fwrite, and the result is true only if every byte was written
	// and the close succeeded.
	bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		FILE* f = std::fopen(path.c_str(), "wb");
		if (!f)
			return false;
		const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
		return std::fclose(f) == 0 && ok;
	}

	// MIDI variable-length quantity: 7-bit groups, most significant first, with 0x80 set on every
	// group but the last. For example, 2824 (a single dump without its F0) gives groups 0x08 and
	// 0x16, written as 0x96 0x08; five groups cover 35 bits, enough for any uint32_t.
	void appendVarLen(std::vector<uint8_t>& out, uint32_t value)
	{
		uint8_t groups[5];
		int n = 0;
		do
		{
			groups[n++] = value & 0x7F;
			value >>= 7;
		} while (value);
		while (n--)
			out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
	}

	// Writes the low `bytes` bytes of value, most significant first; for example, 96 with 2 bytes
	// gives 00 60.
	void appendBE(std::vector<uint8_t>& out, uint32_t value, int bytes)
	{
		for (int i = bytes - 1; i >= 0; --i)
			out.push_back(static_cast<uint8_t>(value >> (8 * i)));
	}

	// A format-0 Standard MIDI File carrying each sysex message of the buffer as one event.
	std::vector<uint8_t> makeMidiFile(const std::vector<uint8_t>& messages)
	{
		// The buffer must be whole messages, each starting with F0 and ending with F7, because the
		// inner scan stops only at F7. The track is built first because its length goes in front
		// of it in the file.
		std::vector<uint8_t> track;
		size_t pos = 0;
		while (pos < messages.size())
		{
			size_t end = pos;
			while (messages[end] != 0xF7)
				++end;
			track.push_back(0x00); // delta time
			track.push_back(0xF0);
			appendVarLen(track, static_cast<uint32_t>(end - pos)); // the bytes after F0, F7 included
			track.insert(track.end(), messages.begin() + pos + 1, messages.begin() + end + 1);
			pos = end + 1;
		}
		// End-of-track meta event, at delta 0.
		track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

		// Header chunk: a length of 6, then format, track count and division, all big-endian.
		std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
		appendBE(file, 6, 4);
		appendBE(file, 0, 2); // format 0
		appendBE(file, 1, 2); // one track
		appendBE(file, 96, 2); // ticks per quarter note
		file.insert(file.end(), {'M', 'T', 'r', 'k'});
		appendBE(file, static_cast<uint32_t>(track.size()), 4);
		file.insert(file.end(), track.begin(), track.end());
		return file;
	}
}

TEST(FactoryBanks, EveryBankHoldsTwoSingleDumpsAndOneMultiDumpOnChannelZero)
{
	struct Message
	{
		unsigned offset, length;
		uint8_t sub2;
	};
	// Byte 7 of each header tells the dumps apart: 0x00 for the first 32 singles, 0x20 for the
	// second 32, 0x40 for the multis.
	const Message messages[] = {
		{0, SingleDumpSize, 0x00}, {SingleDumpSize, SingleDumpSize, 0x20}, {2 * SingleDumpSize, MultiDumpSize, 0x40}};

	// The totals checked elsewhere (768 singles, 384 multis) depend on this count of 12.
	ASSERT_EQ(12u, FactoryBankCount);
	EXPECT_EQ(nullptr, k1data::getFactoryBank(FactoryBankCount).data) << "no bank past the last";
	for (unsigned b = 0; b < FactoryBankCount; ++b)
	{
		SCOPED_TRACE(g_factoryBanks[b].id);
		const auto bytes = bankBytes(b);
		ASSERT_EQ(BankSize, bytes.size());
		for (const auto& m : messages)
		{
			const std::vector<uint8_t> header(bytes.begin() + m.offset, bytes.begin() + m.offset + 8);
			EXPECT_EQ((std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, m.sub2}), header);
			EXPECT_EQ(0xF7, bytes[m.offset + m.length - 1]);
			// Every byte between F0 and F7 must have its high bit clear, because a byte with the
			// high bit set would be read as a MIDI status byte.
			for (unsigned i = m.offset + 1; i < m.offset + m.length - 1; ++i)
				ASSERT_LT(bytes[i], 0x80) << "data byte " << i;

			Sysex::SysexResult result;
			// The last argument asks readSysex to read the message on channel 0, matching the 0x00
			// in header byte 2.
			ASSERT_TRUE(Sysex::readSysex(result, &bytes[m.offset], m.length, 0));
			EXPECT_EQ(m.sub2 == 0x40 ? 0u : 32u, result.singles.size());
			EXPECT_EQ(m.sub2 == 0x40 ? 32u : 0u, result.multis.size());
		}
	}
}

TEST(FactoryBanks, DecodeIntoAllSinglesAndMultisWithoutAnyLogLine)
{
	Sysex::SysexResult result;
	LogCapture log;
	ASSERT_TRUE(Sysex::readBuffer(result, allBanks(), Sysex::AnyChannel));
	// gtest only evaluates the streamed message when the expectation fails, so front() is only
	// reached when there is at least one log line.
	EXPECT_TRUE(log.texts().empty()) << log.texts().front();
	// 12 banks × 2 single dumps × 32 = 768, and 12 banks × 32 = 384.
	EXPECT_EQ(768u, result.singles.size());
	EXPECT_EQ(384u, result.multis.size());
}

TEST(FactoryBanks, EncodingEveryDecodedSingleGivesBackItsRecord)
{
	for (unsigned b = 0; b < FactoryBankCount; ++b)
	{
		SCOPED_TRACE(g_factoryBanks[b].id);
		const auto bytes = bankBytes(b);
		for (unsigned dump = 0; dump < 2; ++dump)
			for (unsigned k = 0; k < 32; ++k)
			{
				// Record k of dump d starts at d × 2825 + 8 + k × SingleRecordSize, past the
				// dump's eight header bytes.
				const uint8_t* record = &bytes[dump * SingleDumpSize + 8 + k * Sysex::SingleRecordSize];
				SinglePreset single;
				ASSERT_TRUE(Sysex::readSingle(single, record));
				uint8_t encoded[Sysex::SingleRecordSize];
				ASSERT_TRUE(Sysex::writeSingle(encoded, single));
				EXPECT_EQ(std::vector<uint8_t>(record, record + Sysex::SingleRecordSize),
					std::vector<uint8_t>(encoded, encoded + Sysex::SingleRecordSize))
					<< "single " << dump * 32 + k << " \"" << single.name << "\"";
			}
	}
}

// Names are what a musician picks a sound by: printable, at most ten characters, never used twice in the
// whole memory (ignoring case), and a number at the end only for a deliberate variation (at most a tenth).
// No two singles are the same sound under two names.
TEST(FactoryBanks, NamesAreUniqueAndEverySingleIsItsOwnSound)
{
	Sysex::SysexResult result;
	ASSERT_TRUE(Sysex::readBuffer(result, allBanks(), Sysex::AnyChannel));
	ASSERT_EQ(768u, result.singles.size());

	// A name must be non-empty and printable ASCII up to its terminator, and name[10] must be the
	// terminator. This limits names to ten characters; the loop bound 11 also covers index 10.
	auto checkName = [](const char* name)
	{
		EXPECT_NE('\0', name[0]);
		for (unsigned i = 0; i < 11 && name[i]; ++i)
		{
			EXPECT_GE(static_cast<unsigned char>(name[i]), 32) << name;
			EXPECT_LE(static_cast<unsigned char>(name[i]), 126) << name;
		}
		EXPECT_EQ('\0', name[10]);
	};
	std::set<std::string> names;
	std::set<std::vector<uint8_t>> sounds;
	unsigned numbered = 0;
	for (const auto& s : result.singles)
	{
		checkName(s.name);
		// Names are lowered before going into the set, so two names that differ only in case count
		// as a duplicate and insert returns false.
		std::string lower(s.name);
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		EXPECT_TRUE(names.insert(lower).second) << "name used twice: " << s.name;
		if (std::isdigit(static_cast<unsigned char>(lower.back())))
			++numbered;

		// Clearing the name and the volume before re-encoding makes two singles that differ only
		// in those fields give the same bytes, so they collide in the set.
		SinglePreset sound = s;
		std::memset(sound.name, 0, sizeof(sound.name));
		sound.volume = 0;
		uint8_t record[Sysex::SingleRecordSize];
		ASSERT_TRUE(Sysex::writeSingle(record, sound));
		EXPECT_TRUE(sounds.insert(std::vector<uint8_t>(record, record + sizeof(record))).second)
			<< s.name << " differs from another single only in name or volume";
	}
	// With 768 singles, at most 76 names may end in a digit.
	EXPECT_LE(numbered * 10, result.singles.size());
	// Multi names follow the same character rules but are not checked for uniqueness.
	for (const auto& m : result.multis)
		checkName(m.name);
}

TEST(FactoryBanks, SinglesSoundAndTogetherUseEveryWaveform)
{
	Sysex::SysexResult result;
	ASSERT_TRUE(Sysex::readBuffer(result, allBanks(), Sysex::AnyChannel));

	std::set<int> used;
	for (const auto& s : result.singles)
	{
		SCOPED_TRACE(s.name);
		// A nonzero sourceMode means four sources; zero means two.
		const int count = s.sourceMode ? 4 : 2;
		bool loudSource = false;
		for (int i = 0; i < count; ++i)
		{
			// A muted source is skipped unless it is the modulator of a pair: index 0 under
			// ampModS1S2 or index 2 under ampModS3S4. Only unmuted sources with an envelope level
			// of at least 70 make the single count as audible.
			const bool modulator = (i == 0 && s.ampModS1S2) || (i == 2 && s.ampModS3S4);
			if (s.sourceMute[i] && !modulator)
				continue;
			used.insert(s.sources[i].wave);
			if (!s.sourceMute[i] && s.sources[i].envLevel >= 70)
				loudSource = true;
		}
		EXPECT_TRUE(loudSource);
		EXPECT_GE(s.volume, 20);
		EXPECT_LE(s.pitchBendDepth, 12);
	}
	// Across all 768 singles, 256 distinct wave values are used.
	EXPECT_EQ(256u, used.size());
}

TEST(FactoryBanks, MultiSectionsStayInsideTheirBank)
{
	Sysex::SysexResult result;
	ASSERT_TRUE(Sysex::readBuffer(result, allBanks(), Sysex::AnyChannel));
	ASSERT_EQ(384u, result.multis.size());
	for (const auto& m : result.multis)
	{
		SCOPED_TRACE(m.name);
		EXPECT_NE('\0', m.name[0]);
		EXPECT_LE(m.volume, 99);
		int playing = 0;
		for (const auto& section : m.sections)
		{
			EXPECT_LE(section.zoneLow, section.zoneHigh);
			EXPECT_LE(section.zoneHigh, 127);
			EXPECT_LE(section.channel, 15);
			EXPECT_LE(section.level, 99);
			// The stored transpose is exactly 24 in every section of every multi.
			EXPECT_EQ(24, section.transpose);
			if (section.level > 0)
				++playing;
		}
		// At least two sections per multi have a level above zero.
		EXPECT_GE(playing, 2);
	}
}

TEST(FactoryBanks, SyxFileOfAllBanksReadsBackEverySingle)
{
	TempDir dir;
	const std::string path = dir.file("all.syx");
	const auto all = allBanks();
	ASSERT_TRUE(writeFile(path, all));

	std::vector<uint8_t> bytes;
	// The raw read returns the file byte for byte; the SysexResult overload below reads the same
	// file and decodes it in one call.
	ASSERT_TRUE(Sysex::readFile(bytes, path));
	EXPECT_EQ(all, bytes);
	Sysex::SysexResult result;
	ASSERT_TRUE(Sysex::readBuffer(result, bytes, Sysex::AnyChannel));
	EXPECT_EQ(768u, result.singles.size());

	Sysex::SysexResult direct;
	ASSERT_TRUE(Sysex::readFile(direct, path, Sysex::AnyChannel));
	EXPECT_EQ(768u, direct.singles.size());
	EXPECT_EQ(384u, direct.multis.size());
}

TEST(FactoryBanks, MidiFileWithTheDumpsAsSysexEventsReadsBackEverySingle)
{
	TempDir dir;
	const std::string path = dir.file("all.mid");
	const auto all = allBanks();
	ASSERT_TRUE(writeFile(path, makeMidiFile(all)));

	std::vector<uint8_t> bytes;
	// The reader must rebuild each message with its F0 from the sysex events, so the result equals
	// the original concatenation and decodes without log lines.
	ASSERT_TRUE(MidiToSysex::readFile(bytes, path.c_str()));
	EXPECT_EQ(all, bytes);
	Sysex::SysexResult result;
	LogCapture log;
	ASSERT_TRUE(Sysex::readBuffer(result, bytes, Sysex::AnyChannel));
	EXPECT_TRUE(log.texts().empty());
	EXPECT_EQ(768u, result.singles.size());
	EXPECT_EQ(384u, result.multis.size());
}
