// Bank and program chunks through effGetChunk / effSetChunk.

#include <gtest/gtest.h>

#include <cmath>

#include "base/littleEndian.h"
#include "k1lib/params/parameter.h"
#include "k1lib/patch/sysex.h"
#include "vstHarness.h"

using namespace vsttest;

namespace
{
	constexpr size_t FullBankSize = 68324;
	constexpr size_t HeaderSize = 524; // everything before the single dumps (version 2)

	uint32_t readU32(const std::vector<uint8_t>& b, size_t offset)
	{
		return base::readLE32(b.data() + offset);
	}

	void writeU32(std::vector<uint8_t>& b, size_t offset, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
	}

	// Offset of the first differing byte (or the shorter size), -1 when equal: readable failures.
	long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
	{
		const size_t n = std::min(a.size(), b.size());
		for (size_t i = 0; i < n; ++i)
			if (a[i] != b[i])
				return static_cast<long>(i);
		return a.size() == b.size() ? -1 : static_cast<long>(n);
	}

	std::vector<float> parameters(const Instance& p)
	{
		std::vector<float> v;
		for (int32_t i = 0; i < 109; ++i)
			v.push_back(p.effect()->getParameter(p.effect(), i));
		return v;
	}

	std::vector<std::string> programNames(const Instance& p)
	{
		std::vector<std::string> names;
		for (int32_t i = 0; i < 768; ++i)
			names.push_back(p.text(effGetProgramNameIndexed, i));
		return names;
	}

	// An instance whose state differs from the factory state in every part of the chunk.
	void personalise(const Instance& p)
	{
		p.start();
		// Rename single 3 through a dump of its own bytes.
		p.call(effSetProgram, 0, 3);
		k1lib::Sysex::SysexResult result;
		ASSERT_TRUE(k1lib::Sysex::readBuffer(result, p.chunk(true), k1lib::Sysex::AnyChannel));
		ASSERT_EQ(result.singles.size(), 1u);
		k1lib::SinglePreset single = result.singles[0];
		std::memcpy(single.name, "CHUNKTEST ", 10);
		std::vector<uint8_t> dump;
		ASSERT_TRUE(k1lib::Sysex::writeSingle(dump, single, 0, k1lib::StorageLocation::InternalUpper, 3));
		p.call(effSetProgram, 0, 300);
		p.sendSysex(dump);
		p.render(512);
		// Parameters of the current single.
		AEffect* e = p.effect();
		e->setParameter(e, k1lib::Param_Volume, 0.3125f);
		e->setParameter(e, k1lib::Param_SourceS2Fine, 0.75f);
		p.render(16384);
	}
}

TEST(VstChunk, BankChunkRoundTripReproducesEverything)
{
	Instance a;
	ASSERT_TRUE(a);
	personalise(a);
	const std::vector<uint8_t> bank = a.chunk(false);
	ASSERT_EQ(bank.size(), FullBankSize);
	const uint8_t head[] = {0x02, 0, 0, 0, 0x2C, 0, 0, 0};
	EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bank.begin()));
	EXPECT_EQ(readU32(bank, 492), 20u); // custom data size
	EXPECT_EQ(readU32(bank, 496), 1u); // its version
	EXPECT_EQ(readU32(bank, 508), 1024u); // right
	EXPECT_EQ(readU32(bank, 512), 576u); // bottom
	EXPECT_EQ(readU32(bank, 516), 300u); // current single
	EXPECT_EQ(readU32(bank, 520), 768u);

	// Like Ardour: select the saved program, then set the bank chunk, into a fresh instance.
	Instance b;
	ASSERT_TRUE(b);
	b.start();
	b.call(effSetProgram, 0, 300);
	EXPECT_EQ(b.setChunk(bank, false), static_cast<intptr_t>(bank.size()));
	EXPECT_EQ(b.call(effGetProgram), 300);
	EXPECT_EQ(parameters(b), parameters(a));
	EXPECT_EQ(programNames(b), programNames(a));
	EXPECT_NE(b.text(effGetProgramNameIndexed, 3).find("CHUNKTEST"), std::string::npos);
	EXPECT_EQ(firstDifference(b.chunk(false), bank), -1);
	// Playing on does not change what was loaded (no leftover parameter ramps into the singles).
	b.render(8192);
	EXPECT_EQ(firstDifference(b.chunk(false), bank), -1);
	EXPECT_EQ(parameters(b), parameters(a));

	// And into an instance sitting on another program.
	Instance c;
	ASSERT_TRUE(c);
	c.call(effSetProgram, 0, 5);
	EXPECT_EQ(c.setChunk(bank, false), static_cast<intptr_t>(bank.size()));
	EXPECT_EQ(c.call(effGetProgram), 300);
	EXPECT_EQ(firstDifference(c.chunk(false), bank), -1);
}

TEST(VstChunk, ProgramChunkRoundTrip)
{
	Instance a;
	ASSERT_TRUE(a);
	personalise(a);
	a.call(effSetProgram, 0, 3);
	const std::vector<uint8_t> program = a.chunk(true);
	ASSERT_EQ(program.size(), 97u);
	EXPECT_EQ(program.front(), 0xF0);
	EXPECT_EQ(program.back(), 0xF7);

	// It lands in whatever single is current.
	Instance b;
	ASSERT_TRUE(b);
	b.call(effSetProgram, 0, 100);
	EXPECT_EQ(b.setChunk(program, true), 97);
	EXPECT_EQ(b.call(effGetProgram), 100);
	EXPECT_NE(b.text(effGetProgramNameIndexed, 100).find("CHUNKTEST"), std::string::npos);
	EXPECT_EQ(firstDifference(b.chunk(true), program), -1);

	// Bytes without a single are refused.
	const std::vector<uint8_t> junk = {0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};
	EXPECT_EQ(b.setChunk(junk, true), 0);
	EXPECT_EQ(b.setChunk({}, true), 0);
	EXPECT_EQ(firstDifference(b.chunk(true), program), -1);
}

TEST(VstChunk, HostHandsBackThePluginsOwnBuffer)
{
	// Some hosts copy an instance's state by passing the pointer from effGetChunk straight
	// back to effSetChunk.
	Instance p;
	ASSERT_TRUE(p);
	personalise(p);
	for (const bool program : {false, true})
	{
		const std::vector<uint8_t> before = p.chunk(program);
		ASSERT_FALSE(before.empty());
		void* data = nullptr;
		const intptr_t size = p.call(effGetChunk, program ? 1 : 0, 0, &data);
		ASSERT_EQ(size, static_cast<intptr_t>(before.size()));
		EXPECT_EQ(p.call(effSetChunk, program ? 1 : 0, size, data), size) << (program ? "program" : "bank");
		EXPECT_EQ(firstDifference(p.chunk(program), before), -1) << (program ? "program" : "bank");
	}
	EXPECT_EQ(p.call(effGetProgram), 300);
	EXPECT_NE(p.text(effGetProgramNameIndexed, 3).find("CHUNKTEST"), std::string::npos);
}

TEST(VstChunk, VersionOneLoadsAndVersionThreeIsRefused)
{
	Instance a;
	ASSERT_TRUE(a);
	personalise(a);
	const std::vector<uint8_t> bank = a.chunk(false);
	ASSERT_EQ(bank.size(), FullBankSize);

	// Version 1: the same without the custom data.
	std::vector<uint8_t> v1(bank.begin(), bank.begin() + 492);
	v1.insert(v1.end(), bank.begin() + 516, bank.end());
	writeU32(v1, 0, 1);
	Instance b;
	ASSERT_TRUE(b);
	EXPECT_EQ(b.setChunk(v1, false), static_cast<intptr_t>(v1.size()));
	EXPECT_EQ(b.call(effGetProgram), 300);
	EXPECT_EQ(parameters(b), parameters(a));
	EXPECT_EQ(firstDifference(b.chunk(false), bank), -1);

	// Version 3: refused, nothing changes.
	Instance c;
	ASSERT_TRUE(c);
	const std::vector<uint8_t> before = c.chunk(false);
	std::vector<uint8_t> v3 = bank;
	writeU32(v3, 0, 3);
	testing::internal::CaptureStderr();
	EXPECT_EQ(c.setChunk(v3, false), 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to restore state, unknown version number 3"), std::string::npos);
	EXPECT_EQ(firstDifference(c.chunk(false), before), -1);
}

TEST(VstChunk, TruncatedChunksOfEveryLength)
{
	// Every prefix of a saved bank: no crash, no read past the data, and afterwards the
	// instance still has a valid current single that plays.
	Instance a;
	ASSERT_TRUE(a);
	personalise(a);
	const std::vector<uint8_t> bank = a.chunk(false);
	ASSERT_EQ(bank.size(), FullBankSize);

	Instance b;
	ASSERT_TRUE(b);
	b.start();
	std::vector<float> left(64), right(64);
	float* outputs[2] = {left.data(), right.data()};
	for (size_t length = 0; length <= bank.size(); ++length)
	{
		// The host's buffer is exactly `length` bytes long, so a sanitizer sees any over-read.
		std::vector<uint8_t> prefix(bank.begin(), bank.begin() + length);
		void* data = prefix.empty() ? nullptr : prefix.data();
		const intptr_t result = b.call(effSetChunk, 0, static_cast<intptr_t>(length), data);
		if (length < HeaderSize)
		{
			ASSERT_EQ(result, 0) << length;
		}

		const intptr_t program = b.call(effGetProgram);
		ASSERT_GE(program, 0) << length;
		ASSERT_LT(program, 768) << length;
		if (length % 4096 == 0 || length < 600 || length == bank.size())
		{
			char name[64] = {};
			b.call(effGetProgramName, 0, 0, name);
			ASSERT_NE(name[0], 0) << length;
			b.effect()->processReplacing(b.effect(), nullptr, outputs, 64);
			ASSERT_TRUE(std::isfinite(left[0]) && std::isfinite(right[63])) << length;
			ASSERT_FALSE(b.chunk(false).empty()) << length;
		}
	}
	// And the full chunk still loads completely afterwards.
	ASSERT_EQ(b.setChunk(bank, false), static_cast<intptr_t>(bank.size()));
	EXPECT_EQ(firstDifference(b.chunk(false), bank), -1);
}

TEST(VstChunk, DamagedDumpKeepsTheOtherSinglesInPlace)
{
	Instance a;
	ASSERT_TRUE(a);
	personalise(a);
	std::vector<uint8_t> bank = a.chunk(false);
	ASSERT_EQ(bank.size(), FullBankSize);
	const auto names = programNames(a);

	// Break the checksum area of the third dump (singles 64..95) in the middle of a record.
	const size_t thirdDump = HeaderSize + 2 * 2825;
	bank[thirdDump + 8 + 10 * 88 + 20] ^= 0x01;

	Instance b;
	ASSERT_TRUE(b);
	b.setChunk(bank, false);
	// The damaged record keeps its previous (factory) content, which is also what `a` has
	// there; every other single sits where it was saved.
	const auto loaded = programNames(b);
	ASSERT_EQ(loaded.size(), 768u);
	for (size_t i = 0; i < 768; ++i)
		EXPECT_EQ(loaded[i], names[i]) << i;
	const intptr_t program = b.call(effGetProgram);
	EXPECT_GE(program, 0);
	EXPECT_LT(program, 768);
}

TEST(VstChunk, EditorRectangleTravelsWithTheBank)
{
	Instance a;
	ASSERT_TRUE(a);
	const std::vector<uint8_t> bank = a.chunk(false);
	ASSERT_EQ(bank.size(), FullBankSize);
	// A fresh instance saves version 1 and the default 0, 0, 1024, 576.
	const uint32_t fresh[] = {1, 0, 0, 1024, 576};
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(readU32(bank, 496 + 4 * i), fresh[i]) << i;

	// A stored rectangle comes back on the next save.
	std::vector<uint8_t> zoomed = bank;
	writeU32(zoomed, 508, 1280);
	writeU32(zoomed, 512, 720);
	Instance b;
	ASSERT_TRUE(b);
	ASSERT_EQ(b.setChunk(zoomed, false), static_cast<intptr_t>(zoomed.size()));
	EXPECT_EQ(firstDifference(b.chunk(false), zoomed), -1);

	// A record of another version is ignored: the rectangle stays 1280 x 720.
	std::vector<uint8_t> other = bank;
	writeU32(other, 496, 2);
	writeU32(other, 508, 99);
	ASSERT_EQ(b.setChunk(other, false), static_cast<intptr_t>(other.size()));
	const std::vector<uint8_t> after = b.chunk(false);
	EXPECT_EQ(readU32(after, 508), 1280u);
	EXPECT_EQ(readU32(after, 512), 720u);

	// So is a record of another size (16 bytes); the rest of the chunk still loads.
	std::vector<uint8_t> shorter(bank.begin(), bank.begin() + 492);
	const uint8_t size16[] = {16, 0, 0, 0};
	shorter.insert(shorter.end(), std::begin(size16), std::end(size16));
	shorter.insert(shorter.end(), bank.begin() + 496, bank.begin() + 512);
	shorter.insert(shorter.end(), bank.begin() + 516, bank.end());
	writeU32(shorter, 516 - 4, 5); // current single 5
	EXPECT_EQ(b.setChunk(shorter, false), static_cast<intptr_t>(shorter.size()));
	EXPECT_EQ(b.call(effGetProgram), 5);
	EXPECT_EQ(readU32(b.chunk(false), 508), 1280u);
}

TEST(VstChunk, ParameterValuesFromAChunkAreKeptNormalised)
{
	// A damaged or hostile chunk may hold any float as a parameter value.
	Instance a;
	ASSERT_TRUE(a);
	a.start();
	std::vector<uint8_t> bank = a.chunk(false);
	ASSERT_EQ(bank.size(), FullBankSize);
	const uint32_t values[] = {0x5F000000u /* 9.2e18 */, 0xDF000000u /* -9.2e18 */, 0x7F800000u /* inf */, 0x7FC00000u /* NaN */,
		0x40000000u /* 2 */, 0xBF800000u /* -1 */};
	for (int32_t i = 0; i < 109; ++i)
		writeU32(bank, 56 + 4 * i, values[i % 6]);

	Instance b;
	ASSERT_TRUE(b);
	b.start();
	b.setChunk(bank, false);
	for (int32_t i = 0; i < 109; ++i)
	{
		const float v = b.effect()->getParameter(b.effect(), i);
		EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i << " = " << v;
	}
	b.sendMidi(0x90, 60, 127);
	b.sendMidi(0x90, 96, 127);
	const auto audio = b.render(16384);
	for (float v : audio)
		ASSERT_TRUE(std::isfinite(v));
}
