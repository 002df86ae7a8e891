/*
 * Exercises the sysex reader and writers for a synthesizer's patch messages. readSysex checks one
 * framed message byte by byte (start byte, manufacturer, channel, group, machine ID, function,
 * subcommands, length) and adds what it decodes to a SysexResult. readBuffer splits a byte stream
 * into such frames and gathers them into the same result. The write functions replace the contents
 * of the vector they are given, and several tests read their output back to check that both
 * directions agree. Each rejection must log exactly one line, captured by LogCapture, and must
 * leave the result empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "k1lib/patch/sysex.h"
#include "logCapture.h"

using namespace k1lib;
using Bytes = std::vector<uint8_t>;

namespace
{
	// Builds a single with the given name and first-source wave plus a few other set fields, so
	// read-back comparisons have non-default content to match.
	SinglePreset namedSingle(const char* name, uint8_t wave = 0)
	{
		SinglePreset s;
		// strncpy copies at most 10 bytes and adds no terminator when the name fills all of them.
		std::strncpy(s.name, name, 10);
		s.volume = 90;
		s.pressureToFreq = 50;
		s.sources[0].wave = wave;
		s.sources[0].envLevel = 100;
		return s;
	}

	// Builds 32 singles, the number a full dump carries, each with its own name and with waves i*8
	// (0 to 248), so a swapped or shifted record is caught.
	std::vector<SinglePreset> bankOf32(const char* prefix)
	{
		std::vector<SinglePreset> singles;
		for (int i = 0; i < 32; ++i)
			singles.push_back(namedSingle((prefix + std::to_string(i)).c_str(), static_cast<uint8_t>(i * 8)));
		return singles;
	}

	// Builds a full dump of multis by hand from an 8-byte header, 32 records of 76 bytes each and
	// a closing F7, giving 8 + 32*76 + 1 = 2441 bytes.
	Bytes multiDump(uint8_t channel)
	{
		Bytes m = {0xf0, 0x40, channel, 0x21, 0x00, 0x03, 0x00, 0x40};
		for (int k = 0; k < 32; ++k)
		{
			uint8_t r[76] = {};
			Sysex::writeName(r, ("Multi " + std::to_string(k)).c_str(), 10);
			// The checksum covers the record's first 75 bytes and is stored in its last byte.
			r[75] = Sysex::getChecksum(r, 75);
			m.insert(m.end(), r, r + 76);
		}
		m.push_back(0xf7);
		return m;
	}

	// Reads the whole vector as one message. The default channel accepts a message on any channel.
	bool read(Sysex::SysexResult& r, const Bytes& m, uint8_t channel = Sysex::AnyChannel)
	{
		return Sysex::readSysex(r, m.data(), static_cast<unsigned>(m.size()), channel);
	}
}

TEST(ReadSysex, RejectionsAreLoggedAndAddNothing)
{
	struct Case
	{
		Bytes message;
		uint8_t channel;
		const char* log;
	};
	// Each case names the single line readSysex must log. The order of the byte checks decides
	// which fault is reported when a frame has several, or is cut short.
	const Case cases[] = {
		{{0xf1, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}, 255, "Not a sysex message"},
		{{0xf0, 0x41, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}, 255, "Sysex from wrong manufacturer"},
		{{0xf0, 0x40, 0x10, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}, 255, "Invalid channel number 16, expected 0-15"},
		{{0xf0, 0x40, 0x03, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}, 5, "Skipping read, expected channel 5 but sysex has 3"},
		{{0xf0, 0x40, 0x00, 0x10, 0x01, 0x03, 0x23, 0x05, 0x48, 0xf7}, 255, "Expected group to be 0x00 (Synthesizer group) but got 1"},
		{{0xf0, 0x40, 0x00, 0x10, 0x00, 0x04, 0x23, 0x05, 0x48, 0xf7}, 255, "Expected machine ID to be 0x03 but got 4"},
		{{0xf0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xf7}, 255,
			"Invalid function, expected all block data dump (21h) or single block data dump (20h) but got 1"},
		{{0xf0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xf7}, 255,
			"Invalid function, expected all block data dump (21h) or single block data dump (20h) but got 64"},
		{{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x02, 0x00, 0xf7}, 255, "Expected subcommand 1 to be 0=intern or 1=extern but got 2"},
		{{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x10, 0xf7}, 255, "Invalid subcommand 2, needs to be 00h, 20h or 40h but got 16"},
		// shorter than the function requires: ignored, nothing read past the end
		{{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0xf7}, 255, "Sysex message too short for function 16, got 9 bytes"},
		{{0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x05, 0xf7}, 255, "Sysex message too short for function 0, got 8 bytes"},
		{{0xf0, 0x40, 0x00, 0x20, 0x00, 0x03, 0xf7}, 255, "Sysex message too short for function 32, got 7 bytes"},
		{{0xf0, 0x40, 0x00, 0x20, 0x00, 0x04, 0xf7}, 255, "Expected machine ID to be 0x03 but got 4"},
		{{0xf0, 0x40, 0x00, 0x10, 0xf7}, 255, "Expected group to be 0x00 (Synthesizer group) but got 247"},
		{{0xf0, 0x40, 0x00, 0x10}, 255, "Sysex message too short for function 16, got 4 bytes"},
		// a cut frame fails the first check whose byte is present
		{{0xf0, 0x40, 0xf7}, 255, "Invalid channel number 247, expected 0-15"},
		{{0xf0, 0x40, 0x03}, 5, "Skipping read, expected channel 5 but sysex has 3"},
		{{0xf0, 0x40, 0x03}, 3, "Sysex message too short, got 3 bytes"},
		{{0xf0, 0x41}, 255, "Sysex from wrong manufacturer"},
		{{0xf0, 0x40}, 255, "Sysex message too short, got 2 bytes"},
		{{0xf0}, 255, "Sysex message too short, got 1 bytes"},
		{{}, 255, "Not a sysex message"},
	};
	for (const Case& c : cases)
	{
		Sysex::SysexResult r;
		// Preset to 9 to show whether the reader stored the message's channel. It does so only
		// when the channel check passes on a frame of at least four bytes.
		r.channel = 9;
		LogCapture log;
		// an exact-size copy lets the address sanitizer catch any read past the end
		std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(c.message.size(), 1)]);
		std::copy(c.message.begin(), c.message.end(), exact.get());
		// Passes the message's real length rather than the allocated one, so the empty case reads
		// zero bytes from its one-byte buffer.
		EXPECT_FALSE(Sysex::readSysex(r, exact.get(), static_cast<unsigned>(c.message.size()), c.channel)) << c.log;
		EXPECT_EQ(log.texts(), std::vector<std::string>{c.log});
		EXPECT_TRUE(r.singles.empty() && r.multis.empty() && r.parameterChanges.empty());
		EXPECT_TRUE(r.singleRequests.empty() && r.multiRequests.empty());
		EXPECT_FALSE(r.machineIdRequest);
		EXPECT_EQ(r.firstSingle, 0u) << c.log; // a refused dump never moves the store position
		const std::string text = c.log;
		// Messages that start with these words are only reported after the channel has been
		// stored. "Sysex message too short, got" is not among them, because that check comes
		// before the channel is stored.
		const bool channelChecksPassed = text.rfind("Expected", 0) == 0 || text.rfind("Invalid f", 0) == 0 ||
			text.rfind("Invalid sub", 0) == 0 || text.rfind("Sysex message too short for", 0) == 0;
		EXPECT_EQ(r.channel, channelChecksPassed ? 0 : 9) << c.log;
	}
}

TEST(ReadSysex, ChannelFilter)
{
	// The filter channel 3 matches this message on channel 3, and the filter values 16 and 255 do
	// not exclude it either.
	const Bytes change = {0xf0, 0x40, 0x03, 0x10, 0x00, 0x03, 0x10, 0x00, 0x20, 0xf7};
	for (uint8_t channel : {uint8_t(3), uint8_t(16), uint8_t(255)})
	{
		Sysex::SysexResult r;
		EXPECT_TRUE(read(r, change, channel));
		EXPECT_EQ(r.channel, 3);
		EXPECT_EQ(r.parameterChanges.size(), 1u);
	}
}

TEST(ReadSysex, ParameterChangeCarriesSourceAndEighthBit)
{
	Sysex::SysexResult r;
	// After the header, 23h is parameter 35. Then 05h, binary 101, gives source 2 from its upper
	// bits, and its low bit adds 128 to the value byte 48h = 72, giving 200.
	ASSERT_TRUE(read(r, {0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}));
	ASSERT_EQ(r.parameterChanges.size(), 1u);
	EXPECT_EQ(r.parameterChanges[0].parameter, 35);
	EXPECT_EQ(r.parameterChanges[0].source, 2);
	EXPECT_EQ(r.parameterChanges[0].value, 200);

	Bytes out;
	// Writing the decoded change gives back the identical frame: the source shifted up, and the
	// eighth bit of 200 in the low bit again.
	Sysex::writeParameterChange(out, 0, r.parameterChanges[0]);
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}));
}

TEST(ReadSysex, MachineIdRequestNeedsNoGroupOrMachineBytes)
{
	Sysex::SysexResult r;
	// Function 60h is accepted on a five-byte frame with no group or machine ID bytes, and the
	// channel is still taken from the third byte.
	EXPECT_TRUE(read(r, {0xf0, 0x40, 0x07, 0x60, 0xf7}));
	EXPECT_TRUE(r.machineIdRequest);
	EXPECT_EQ(r.channel, 7);

	// nothing after the function byte is needed
	Sysex::SysexResult cut;
	const uint8_t four[4] = {0xf0, 0x40, 0x02, 0x60};
	EXPECT_TRUE(Sysex::readSysex(cut, four, 4, Sysex::AnyChannel));
	EXPECT_TRUE(cut.machineIdRequest);
	EXPECT_EQ(cut.channel, 2);
}

TEST(ReadSysex, OneBlockRequestsForSinglesAndMultis)
{
	Sysex::SysexResult r;
	// Requests with function 00: subcommands 00 28h ask for single 40, 01 05h for 1*64 + 5 = 69,
	// and 01 46h land in multiRequests as 32 + 70 = 102.
	EXPECT_TRUE(read(r, {0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x28, 0xf7}));
	EXPECT_TRUE(read(r, {0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x01, 0x05, 0xf7}));
	EXPECT_TRUE(read(r, {0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x01, 0x46, 0xf7}));
	EXPECT_EQ(r.singleRequests, (std::vector<uint32_t>{40, 69}));
	EXPECT_EQ(r.multiRequests, (std::vector<uint32_t>{32 + 70}));
}

TEST(ReadSysex, DumpsOfSinglesAndMultis)
{
	const auto singles = bankOf32("Pad ");
	Bytes dump;
	// A full dump is 8 header bytes, 32 records of 88 bytes and an F7: 8 + 2816 + 1 = 2825.
	ASSERT_TRUE(Sysex::writeSingles(dump, singles, 2, StorageLocation::ExternalLower, 0));
	ASSERT_EQ(dump.size(), 2825u);

	Sysex::SysexResult r;
	EXPECT_TRUE(read(r, dump));
	EXPECT_EQ(r.singles, singles);
	// firstSingle is subcommand 1 times 64 plus subcommand 2. External lower writes 01 20h, so 64
	// + 32 = 96.
	EXPECT_EQ(r.firstSingle, 64u + 32u);
	EXPECT_EQ(r.channel, 2);

	const Bytes multis = multiDump(0);
	ASSERT_EQ(multis.size(), 2441u);
	Sysex::SysexResult m;
	EXPECT_TRUE(read(m, multis));
	ASSERT_EQ(m.multis.size(), 32u);
	EXPECT_STREQ(m.multis[31].name, "Multi 31");
	EXPECT_TRUE(m.singles.empty());

	// a one-block dump of a multi is shorter than a single record: nothing is read
	Bytes oneMulti = {0xf0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x40};
	oneMulti.insert(oneMulti.end(), multis.begin() + 8, multis.begin() + 8 + 76);
	oneMulti.push_back(0xf7);
	Sysex::SysexResult o;
	// The read still reports success, although the 76-byte record is too short to add a single and
	// the one-block form adds no multi.
	EXPECT_TRUE(read(o, oneMulti));
	EXPECT_TRUE(o.singles.empty() && o.multis.empty());
}

TEST(ReadSysex, BadRecordKeepsTheRecordsBeforeIt)
{
	const auto singles = bankOf32("Key ");
	Bytes dump;
	Sysex::writeSingles(dump, singles, 0, StorageLocation::InternalUpper, 0);
	dump[8 + 5 * 88 + 87] ^= 1; // checksum of record 5

	Sysex::SysexResult r;
	LogCapture log;
	// The bad checksum makes the read fail and log once, but records 0 to 4 before it stay in the
	// result.
	EXPECT_FALSE(read(r, dump));
	ASSERT_EQ(r.singles.size(), 5u);
	EXPECT_EQ(r.singles[4], singles[4]);
	EXPECT_EQ(log.texts().size(), 1u);

	// a dump cut inside a record loses only that record
	Bytes cut(dump.begin(), dump.begin() + 8 + 3 * 88 + 40);
	cut.push_back(0xf7);
	Sysex::SysexResult c;
	// The cut frame holds three whole records and 40 bytes of the fourth (8 + 3*88 + 40 bytes
	// before F7). Only the partial record is dropped, and the read still succeeds.
	EXPECT_TRUE(read(c, cut));
	EXPECT_EQ(c.singles.size(), 3u);
}

TEST(ReadBuffer, SkipsGarbageAndUnterminatedStarts)
{
	Bytes one;
	Sysex::writeSingle(one, namedSingle("Lead"), 0, StorageLocation::InternalUpper, 5);
	Bytes buffer;
	buffer.reserve(200);
	buffer.insert(buffer.end(), {0x00, 0x12, 0xf7, 0xf0, 0x33, 0xf7}); // garbage, then a bad message
	buffer.insert(buffer.end(), one.begin(), one.end());
	// A note-on outside any sysex frame, which readBuffer must skip.
	buffer.insert(buffer.end(), {0x90, 0x40, 0x7f});
	buffer.insert(buffer.end(), {0xf0, 0x40, 0x00, 0x60, 0xf7});
	buffer.insert(buffer.end(), {0xf0, 0x40, 0x00, 0x10}); // no F7 any more

	Sysex::SysexResult r;
	LogCapture log;
	// Returns true because at least one frame decoded, even though the buffer also holds a refused
	// frame and an unterminated start at its end.
	EXPECT_TRUE(Sysex::readBuffer(r, buffer, Sysex::AnyChannel));
	ASSERT_EQ(r.singles.size(), 1u);
	EXPECT_STREQ(r.singles[0].name, "Lead");
	// The single was written as number 5 to internal upper (subcommands 00 05), so firstSingle is
	// 5.
	EXPECT_EQ(r.firstSingle, 5u);
	EXPECT_TRUE(r.machineIdRequest);

	Sysex::SysexResult none;
	// F0 41 F7 is refused for its manufacturer byte, 01 is stray, and the final F0 has no F7, so
	// nothing is decoded. An empty buffer also gives false.
	EXPECT_FALSE(Sysex::readBuffer(none, {0xf0, 0x41, 0xf7, 0x01, 0xf0}, Sysex::AnyChannel));
	EXPECT_FALSE(Sysex::readBuffer(none, {}, Sysex::AnyChannel));
}

TEST(ReadBuffer, ConsecutiveDumpsAppendInOrder)
{
	Bytes buffer, msg;
	const auto low = bankOf32("Lo "), high = bankOf32("Hi ");
	Sysex::writeSingles(msg, low, 0, StorageLocation::InternalUpper, 0);
	buffer.insert(buffer.end(), msg.begin(), msg.end());
	// writeSingles replaces msg's contents, so the second dump does not also carry the first.
	Sysex::writeSingles(msg, high, 0, StorageLocation::InternalLower, 0);
	buffer.insert(buffer.end(), msg.begin(), msg.end());
	const Bytes multis = multiDump(0);
	buffer.insert(buffer.end(), multis.begin(), multis.end());

	Sysex::SysexResult r;
	LogCapture log;
	// Filter channel 0 matches all three dumps, since each was written on channel 0.
	EXPECT_TRUE(Sysex::readBuffer(r, buffer, 0));
	// Singles from successive dumps are appended in stream order: the low bank takes 0 to 31 and
	// the high bank 32 to 63.
	ASSERT_EQ(r.singles.size(), 64u);
	EXPECT_EQ(r.singles[0], low[0]);
	EXPECT_EQ(r.singles[63], high[31]);
	EXPECT_EQ(r.multis.size(), 32u);
	EXPECT_TRUE(log.texts().empty());
}

TEST(WriteSingles, CountNumberAndLocationChecks)
{
	const SinglePreset s = namedSingle("X");
	struct Case
	{
		size_t count;
		StorageLocation location;
		uint8_t number;
		const char* log;
	};
	// Each case breaks one rule. A command holds at most 32 singles and exactly 1 or 32 of them.
	// The number must be 0 to 63. Numbers from 32 up go only with a lower location, and numbers
	// below 32 only with an upper one.
	const Case cases[] = {
		{33, StorageLocation::InternalUpper, 0, "Too many singles for one command"},
		{2, StorageLocation::InternalUpper, 0, "Either decide to store 32 presets or 1 preset"},
		{0, StorageLocation::InternalUpper, 0, "Either decide to store 32 presets or 1 preset"},
		{1, StorageLocation::InternalLower, 64, "Preset number needs to be within range 0-63"},
		{1, StorageLocation::InternalUpper, 40, "If single number is >= 32, storage location needs to be i or e"},
		{1, StorageLocation::ExternalLower, 3, "If single number is < 32, storage location needs to be I or E"},
	};
	for (const Case& c : cases)
	{
		Bytes out;
		LogCapture log;
		EXPECT_FALSE(Sysex::writeSingles(out, std::vector<SinglePreset>(c.count, s), 0, c.location, c.number)) << c.log;
		EXPECT_EQ(log.texts(), std::vector<std::string>{c.log});
	}
}

TEST(WriteSingles, FramesAndAddressing)
{
	struct Case
	{
		StorageLocation location;
		uint8_t number;
		uint8_t sub1, sub2;
	};
	const Case one[] = {
		{StorageLocation::InternalUpper, 5, 0, 5},
		{StorageLocation::InternalLower, 40, 0, 40},
		{StorageLocation::ExternalUpper, 31, 1, 31},
		{StorageLocation::ExternalLower, 63, 1, 63},
	};
	for (const Case& c : one)
	{
		// Prefilled with three bytes to show that writeSingle replaces the vector. The result is 8
		// header bytes + an 88-byte record + F7 = 97.
		Bytes out(3, 0xaa);
		ASSERT_TRUE(Sysex::writeSingle(out, namedSingle("One"), 4, c.location, c.number));
		ASSERT_EQ(out.size(), 97u);
		EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0xf0, 0x40, 0x04, 0x20, 0x00, 0x03, c.sub1, c.sub2}));
		EXPECT_EQ(out.back(), 0xf7);
		Sysex::SysexResult r;
		ASSERT_TRUE(read(r, out, 4));
		// Reading the frame back gives firstSingle = sub1*64 + sub2; for example, external lower
		// 63 gives 64 + 63 = 127.
		EXPECT_EQ(r.firstSingle, c.sub1 * 64u + c.sub2);
	}

	// For a full dump the number is ignored. sub2 selects the half (00 for upper, 20h for lower),
	// and sub1 is 0 for internal and 1 for external.
	const Case all[] = {
		{StorageLocation::InternalUpper, 0, 0, 0x00},
		{StorageLocation::InternalLower, 0, 0, 0x20},
		{StorageLocation::ExternalUpper, 0, 1, 0x00},
		{StorageLocation::ExternalLower, 0, 1, 0x20},
	};
	for (const Case& c : all)
	{
		Bytes out;
		ASSERT_TRUE(Sysex::writeSingles(out, bankOf32("B"), 0, c.location, 99)); // number unused
		ASSERT_EQ(out.size(), 2825u);
		EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, c.sub1, c.sub2}));
		EXPECT_EQ(out.back(), 0xf7);
	}
}

TEST(Builders, RepliesAndRequests)
{
	// Starts with 40 bytes to show that each builder replaces the whole vector.
	Bytes out(40, 0x55);
	Sysex::writeWriteResult(out, 3, Sysex::WriteRefused);
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x03, 0x42, 0x00, 0x03, 0xf7}));
	Sysex::writeMachineIdResponse(out, 7);
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x07, 0x61, 0x00, 0x03, 0xf7}));

	// The machine ID request carries no group or machine bytes, matching the short frame the
	// reader accepts.
	EXPECT_TRUE(Sysex::writeMachineIdRequest(out, 15));
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x0f, 0x60, 0xf7}));
	EXPECT_TRUE(Sysex::writeAllSinglesRequest(out, 1, StorageLocation::ExternalLower));
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x01, 0x01, 0x00, 0x03, 0x01, 0x20, 0xf7}));
	EXPECT_TRUE(Sysex::writeOneSingleRequest(out, 0, StorageLocation::InternalLower, 40));
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x28, 0xf7}));

	Sysex::SysexResult::ParameterChange change;
	change.parameter = 41;
	change.source = 3;
	change.value = 100;
	// Source 3 is shifted up to 06h, and value 100 is below 128, so the low bit stays clear.
	Sysex::writeParameterChange(out, 0, change);
	EXPECT_EQ(out, (Bytes{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 41, 0x06, 100, 0xf7}));

	// Runs a builder on an empty vector and expects it to refuse and to log exactly the given
	// line.
	const auto check = [](auto build, const char* expectedLog)
	{
		LogCapture log;
		Bytes o;
		EXPECT_FALSE(build(o)) << expectedLog;
		EXPECT_EQ(log.texts(), std::vector<std::string>{expectedLog});
	};
	check([](Bytes& o) { return Sysex::writeMachineIdRequest(o, 16); }, "Channel number needs to be within range 0-15");
	check([](Bytes& o) { return Sysex::writeAllSinglesRequest(o, 200, StorageLocation::InternalUpper); },
		"Channel number needs to be within range 0-15");
	check([](Bytes& o) { return Sysex::writeOneSingleRequest(o, 0, StorageLocation::InternalLower, 64); },
		"Single number needs to be within range 0-63");
	check([](Bytes& o) { return Sysex::writeOneSingleRequest(o, 0, StorageLocation::ExternalUpper, 33); },
		"If single number is >= 32, storage location needs to be i or e");
}
