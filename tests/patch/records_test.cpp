/*
 * Tests the 7-bit coding of presets: the checksum, 10-byte blank-padded names, the 88-byte single
 * record and the 76-byte multi record. makeSingle gives every field a distinct value, so a field
 * written to the wrong byte or bit shows up. Single tests encode with writeSingle, check the bytes
 * against a table built by hand, decode with readSingle and encode again. Validation tests patch
 * one byte, then call fixChecksum so only the patched field decides acceptance, and compare the
 * log lines LogCapture collected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "k1lib/patch/sysex.h"
#include "logCapture.h"

using namespace k1lib;

namespace
{
	// A single whose fields all hold different, recognisable values.
	SinglePreset makeSingle()
	{
		SinglePreset s;
		std::strcpy(s.name, "Bass 2");
		s.volume = 87;
		s.polyMode = 2;
		s.sourceMode = 1;
		s.ampModS1S2 = 1;
		s.ampModS3S4 = 2;
		s.pressureToFreq = 61;
		s.vibratoDepth = 62;
		s.pressureToVibrato = 63;
		s.pitchBendDepth = 12;
		s.lfoSpeed = 64;
		s.lfoShape = 3;
		s.keyScaleCurve = 4;
		s.vibWheelMode = 1;
		s.autoBendDepth = 65;
		s.autoBendTime = 66;
		s.velToDepth = 67;
		s.autoBendKeyScaleToTime = 68;
		// Sources 2 and 4 muted, which the record stores as mute byte 0x0a.
		s.sourceMute[1] = true;
		s.sourceMute[3] = true;
		for (int i = 0; i < 4; ++i)
		{
			SingleSource& src = s.sources[i];
			src.fine = 10 + i;
			src.coarse = 84 + i;
			// Source 3 gets wave 200, which needs an eighth bit. The encoder splits it into 72 in
			// the wave byte plus bit 0 of that source's switch byte.
			src.wave = static_cast<uint8_t>(i == 2 ? 200 : 20 + i);
			src.keyTrack = i != 1;
			src.vibABend = i != 2;
			src.pressureToFreq = i != 3;
			src.velCurve = 4 + i;
			src.envLevel = 90 + i;
			src.envDelay = 1 + i;
			src.envAttack = 5 + i;
			src.envDecay = 30 + i;
			src.envSustain = 70 + i;
			src.envRelease = 40 + i;
			src.levelModVel = 51 + i;
			src.levelModPressure = 55 + i;
			src.levelModKeyScale = 45 + i;
			src.timeModVel = 60 + i;
			src.timeModKeyScale = 35 + i;
			src.freqKeyScaleToFreq = 25 + i;
		}
		return s;
	}

	// Byte 87 holds the checksum of bytes 0 to 86. After a test edits a byte, this keeps
	// readSingle from rejecting the record for its checksum alone.
	void fixChecksum(uint8_t* record)
	{
		record[87] = Sysex::getChecksum(record, 87);
	}
}

TEST(Checksum, StartsAt0xA5AndKeepsSevenBits)
{
	// Zero bytes leave the 0xA5 start value, masked to seven bits: 0x25.
	uint8_t zeros[87] = {};
	EXPECT_EQ(Sysex::getChecksum(zeros, 87), 0x25);

	uint8_t bytes[3] = {0x7f, 0x7f, 0x01}; // 0xA5 + 0xFF = 0x1A4 -> 0x24
	EXPECT_EQ(Sysex::getChecksum(bytes, 3), 0x24);
	// Zero length gives the start value, just as all-zero input does.
	EXPECT_EQ(Sysex::getChecksum(bytes, 0), 0x25);
}

TEST(Names, EncodeBlankPadsAndDecodeTrims)
{
	uint8_t field[10];
	Sysex::writeName(field, "Bass 2", 10);
	// The 6-letter name is padded with 4 blanks and has no terminating zero.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 10), "Bass 2    ");

	char name[11];
	EXPECT_TRUE(Sysex::readName(name, field, 10));
	EXPECT_STREQ(name, "Bass 2");

	struct Case
	{
		const char* field; // 10 bytes
		const char* expected;
	};
	const Case cases[] = {
		{"          ", ""},
		{" Lead  Syn", " Lead  Syn"}, // leading and inner blanks stay
		{"TenLetters", "TenLetters"},
		{"Abc\0DEFGHI", "Abc"}, // a zero byte ends the name
		{"Ab  \0XY   ", "Ab"},
	};
	for (const Case& c : cases)
	{
		// Filling with 'x' first shows any byte that readName leaves unwritten, so the NUL-padding
		// check below means something.
		std::memset(name, 'x', sizeof(name));
		const bool notEmpty = Sysex::readName(name, reinterpret_cast<const uint8_t*>(c.field), 10);
		EXPECT_STREQ(name, c.expected) << c.field;
		EXPECT_EQ(notEmpty, c.expected[0] != 0);
		EXPECT_EQ(name[10], 0);
		for (size_t i = std::strlen(c.expected); i < 11; ++i)
			EXPECT_EQ(name[i], 0) << "not NUL-padded: " << c.field;
	}
}

TEST(Names, BytesADumpCannotCarryBecomeBlanks)
{
	uint8_t field[10];
	// 0xe9 is above 0x7f, so a 7-bit byte cannot hold it.
	const char name[] = {'A', static_cast<char>(0xe9), 'B', 0};
	Sysex::writeName(field, name, 10);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 10), "A B       ");
}

TEST(SingleRecord, EveryFieldLandsInItsBytes)
{
	uint8_t r[88];
	ASSERT_TRUE(Sysex::writeSingle(r, makeSingle()));

	EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 10), "Bass 2    ");
	// Pairs of byte index and expected value. Each source field takes four consecutive bytes, S1
	// to S4: fine 23 to 26, coarse 27 to 30, wave 31 to 34, then switches and velCurve, envLevel
	// and so on up to 83 to 86. Byte 11 packs polyMode and the mode fields, and byte 17 packs
	// lfoShape, keyScaleCurve at bit 2 and vibWheelMode at bit 5. In the switch bytes, velCurve
	// sits at bit 4, pressureToFreq at 0x08, vibABend at 0x04 and keyTrack at 0x02.
	const std::pair<int, int> expected[] = {
		{10, 87},
		{11, 2 | (1 << 2) | (1 << 3) | (2 << 5)},
		{12, 61},
		{13, 62},
		{14, 63},
		{15, 12},
		{16, 64},
		{17, 3 | (4 << 2) | (1 << 5)},
		{18, 65},
		{19, 66},
		{20, 67},
		{21, 68},
		{22, 0x0a},
		{23, 10},
		{26, 13}, // fine S1, S4
		{27, 84},
		{30, 87}, // coarse
		{31, 20},
		{32, 21},
		{33, 72},
		{34, 23}, // wave, 200 = 72 + bit 7
		{35, 0x40 | 0x08 | 0x04 | 0x02}, // S1: velCurve 4, all switches
		{36, 0x50 | 0x08 | 0x04}, // S2: no key track
		{37, 0x60 | 0x08 | 0x02 | 0x01}, // S3: no vib/abend, wave bit 7
		{38, 0x70 | 0x04 | 0x02}, // S4: no pressure switch
		{39, 90},
		{43, 1},
		{47, 5},
		{51, 30},
		{55, 70},
		{59, 40},
		{63, 51},
		{67, 55},
		{71, 45},
		{75, 60},
		{79, 35},
		{83, 25},
		{86, 28},
	};
	for (const auto& e : expected)
		EXPECT_EQ(r[e.first], e.second) << "byte " << e.first;
	EXPECT_EQ(r[87], Sysex::getChecksum(r, 87));
	// MIDI data bytes must keep bit 7 clear, so every byte, the checksum included, stays under
	// 0x80.
	for (int i = 0; i < 88; ++i)
		EXPECT_LT(r[i], 0x80) << "byte " << i;
}

TEST(SingleRecord, DecodesWhatWasEncoded)
{
	const SinglePreset original = makeSingle();
	uint8_t r[88];
	Sysex::writeSingle(r, original);

	LogCapture log;
	SinglePreset decoded;
	ASSERT_TRUE(Sysex::readSingle(decoded, r));
	EXPECT_EQ(decoded, original);
	// Shows that wave bit 7 is put back from the switch byte.
	EXPECT_EQ(decoded.sources[2].wave, 200);
	EXPECT_TRUE(log.texts().empty());

	uint8_t again[88];
	Sysex::writeSingle(again, decoded);
	// Decoding then encoding again gives the same 88 bytes, so nothing is lost in either
	// direction.
	EXPECT_EQ(std::memcmp(r, again, 88), 0);
}

TEST(SingleRecord, OutOfRangeFieldsStillGiveADataOnlyRecord)
{
	SinglePreset s = makeSingle();
	s.volume = 200; // e.g. from an unchecked parameter change
	s.sources[0].envLevel = 255;
	uint8_t r[88];
	Sysex::writeSingle(r, s);
	// Even with out-of-range values, every byte stays a data byte and the record still decodes.
	for (int i = 0; i < 88; ++i)
		EXPECT_LT(r[i], 0x80) << "byte " << i;
	SinglePreset decoded;
	EXPECT_TRUE(Sysex::readSingle(decoded, r));
}

TEST(SingleRecord, ValidationOfDecodedBytes)
{
	struct Case
	{
		const char* what;
		int byte;
		uint8_t value;
		bool accepted;
		const char* log; // expected log text, empty for none
	};
	const Case cases[] = {
		{"bend range 13", 15, 13, false, "Invalid pitch bend range, valid is 0-12 but got 13"},
		{"bend range 12 with upper bits", 15, 0x1c, true, ""},
		{"wheel mode 3", 17, 3 << 5, true, "Invalid vibrato wheel mode, needs to be 0 or 1 but got 3"},
		{"wheel mode 2", 17, 2 << 5, true, "Invalid vibrato wheel mode, needs to be 0 or 1 but got 2"},
		{"mute upper bits", 22, 0x10, false, "Invalid sources mute flags, allowed are 0000xxxx but got 16"},
		{"all muted", 22, 0x0f, true, ""},
	};
	for (const Case& c : cases)
	{
		uint8_t r[88];
		Sysex::writeSingle(r, makeSingle());
		// The record is otherwise valid, so only the patched byte decides the result.
		r[c.byte] = c.value;
		fixChecksum(r);

		LogCapture log;
		SinglePreset s;
		EXPECT_EQ(Sysex::readSingle(s, r), c.accepted) << c.what;
		const std::vector<std::string> expectedLog = c.log[0] ? std::vector<std::string>{c.log} : std::vector<std::string>{};
		EXPECT_EQ(log.texts(), expectedLog) << c.what;

		if (!c.accepted)
			continue;
		if (c.byte == 15)
		{
			// 0x1c is 28, yet decoding gives 12: only the low four bits are taken, and the bits
			// above them are not checked.
			EXPECT_EQ(s.pitchBendDepth, 12);
		}
		if (c.byte == 17)
		{
			// Wheel mode 2 or 3 logs a line but is still accepted. Only bit 5 is kept, so 3 gives
			// 1 and 2 gives 0.
			EXPECT_EQ(s.vibWheelMode, (c.value >> 5) & 1);
		}
		if (c.byte == 22)
		{
			for (bool m : s.sourceMute)
				EXPECT_TRUE(m);
		}
	}
}

TEST(SingleRecord, BadChecksumIsRejected)
{
	uint8_t r[88];
	Sysex::writeSingle(r, makeSingle());
	const int stored = r[87];
	// The masking keeps the wrong checksum a 7-bit value, so the only reason to reject the record
	// is the mismatch.
	r[87] = static_cast<uint8_t>((stored + 1) & 0x7f);

	LogCapture log;
	SinglePreset s;
	EXPECT_FALSE(Sysex::readSingle(s, r));
	EXPECT_EQ(log.texts(),
		std::vector<std::string>{
			"Invalid checksum, expected " + std::to_string(stored) + " but got " + std::to_string((stored + 1) & 0x7f)});
}

TEST(SingleRecord, DefaultsCompareEqualUntilAFieldChanges)
{
	SinglePreset a, b;
	EXPECT_EQ(a, b);
	// A change in the last source's last field still counts, so the comparison covers every
	// source, and the mute flags below as well.
	b.sources[3].timeModKeyScale = 1;
	EXPECT_NE(a, b);
	b = a;
	b.sourceMute[2] = true;
	EXPECT_NE(a, b);
}

TEST(MultiRecord, DecodesNameVolumeAndSections)
{
	// Multi record layout: name 0 to 9, volume 10, then eight runs of eight bytes, one byte per
	// section, and the checksum at 75.
	uint8_t r[76] = {};
	Sysex::writeName(r, "Split", 10);
	r[10] = 77;
	for (int k = 0; k < 8; ++k)
	{
		// Single number in bits 0 to 2, bank from bit 3. Reversing one against the other catches
		// the two fields being swapped.
		r[11 + k] = static_cast<uint8_t>((k & 7) | ((7 - k) << 3));
		r[19 + k] = static_cast<uint8_t>(10 + k);
		r[27 + k] = static_cast<uint8_t>(100 + k);
		// Channel in the low bits, velSwitch from bit 4.
		r[35 + k] = static_cast<uint8_t>(k | ((k & 3) << 4));
		// mode1 in the low four bits (1 to 8), mode2 at bit 4. Bit 0x40 is set as well, yet unused
		// is expected to stay 0.
		r[43 + k] = static_cast<uint8_t>(0x40 | (k + 1) | (2 << 4));
		r[51 + k] = static_cast<uint8_t>(24 + k);
		r[59 + k] = static_cast<uint8_t>(50 - k);
		r[67 + k] = static_cast<uint8_t>(90 + k);
	}
	r[75] = Sysex::getChecksum(r, 75);

	MultiPreset m;
	ASSERT_TRUE(Sysex::readMulti(m, r));
	EXPECT_STREQ(m.name, "Split");
	EXPECT_EQ(m.volume, 77);
	for (int k = 0; k < 8; ++k)
	{
		const MultiSection& s = m.sections[k];
		EXPECT_EQ(s.singleNumber, k);
		EXPECT_EQ(s.singleBank, 7 - k);
		EXPECT_EQ(s.zoneLow, 10 + k);
		EXPECT_EQ(s.zoneHigh, 100 + k);
		EXPECT_EQ(s.channel, k);
		EXPECT_EQ(s.velSwitch, k & 3);
		EXPECT_EQ(s.unused, 0);
		EXPECT_EQ(s.mode1, k + 1);
		EXPECT_EQ(s.mode2, 2);
		EXPECT_EQ(s.transpose, 24 + k);
		EXPECT_EQ(s.tune, 50 - k);
		EXPECT_EQ(s.level, 90 + k);
	}

	// Flipping one bit of the checksum makes it wrong while keeping it 7-bit.
	r[75] ^= 1;
	LogCapture log;
	MultiPreset bad;
	EXPECT_FALSE(Sysex::readMulti(bad, r));
	ASSERT_EQ(log.texts().size(), 1u);
	EXPECT_EQ(log.texts()[0].rfind("Invalid checksum, expected ", 0), 0u);
}
