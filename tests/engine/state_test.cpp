// Saving and loading the engine state.

#include <gtest/gtest.h>

#include <cstring>

#include "engineTestUtil.h"
#include "k1lib/sysex.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	constexpr size_t FullSize = 68324;
	constexpr size_t SinglesOffset = 524;
	constexpr size_t DumpSize = 2825;

	uint32_t readU32(const std::vector<uint8_t>& d, size_t at)
	{
		return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
	}

	// An engine whose state differs from the defaults everywhere.
	struct ChangedEngine : EngineFixture
	{
		ChangedEngine()
		{
			Engine::Config c;
			c.midiChannel = 9;
			c.omni = 0;
			c.receivePan = 0;
			engine->setConfig(c);
			for (unsigned i = 0; i < 768; i += 7)
			{
				SinglePreset s = plainSingle();
				s.sources[1].coarse = static_cast<int32_t>(i % 128);
				engine->setSingle(i, s);
			}
			engine->setSingle(300u);
			engine->getParameterManager().setVSTParam(Param_LfoSpeed, 0.25f);
			listener.custom = {1, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};
		}
	};

	TEST(State, LayoutAndRoundTrip)
	{
		QuietLog quiet;
		ChangedEngine a;
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(a.engine->saveState(chunk));
		ASSERT_EQ(chunk.size(), FullSize);
		EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 8), (std::vector<uint8_t>{2, 0, 0, 0, 0x2c, 0, 0, 0}));
		EXPECT_EQ(readU32(chunk, 492), 20u);
		EXPECT_EQ(readU32(chunk, 516), 300u);
		EXPECT_EQ(readU32(chunk, 520), 768u);
		for (size_t i = 0; i < 24; ++i)
		{
			const uint8_t* d = chunk.data() + SinglesOffset + i * DumpSize;
			EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, static_cast<uint8_t>(i & 1 ? 0x20 : 0x00)}));
			EXPECT_EQ(d[DumpSize - 1], 0xf7);
		}

		EngineFixture b;
		b.listener.calls.clear();
		ASSERT_TRUE(b.engine->loadState(chunk));
		EXPECT_EQ(b.engine->getConfig(), a.engine->getConfig());
		EXPECT_EQ(b.engine->getCurrentSingleIndex(), 300u);
		EXPECT_EQ(b.listener.custom, a.listener.custom);
		for (unsigned p = 0; p < g_paramCount; ++p)
			EXPECT_EQ(b.engine->getParameterManager().getVSTParam(p), a.engine->getParameterManager().getVSTParam(p)) << p;
		for (unsigned i = 0; i < 768; ++i)
		{
			SinglePreset x, y;
			a.engine->getSingle(x, i);
			b.engine->getSingle(y, i);
			ASSERT_EQ(x, y) << i;
		}
		EXPECT_EQ(b.listener.calls, (std::vector<std::string>{"custom", "program 300"}));
	}

	TEST(State, Version1LoadsAndVersion3IsRefused)
	{
		QuietLog quiet;
		ChangedEngine a;
		std::vector<uint8_t> chunk;
		a.engine->saveState(chunk);

		std::vector<uint8_t> v1(chunk);
		v1[0] = 1;
		v1.erase(v1.begin() + 492, v1.begin() + 516);	// no custom data
		EngineFixture b;
		b.listener.custom = {7};
		ASSERT_TRUE(b.engine->loadState(v1));
		EXPECT_EQ(b.engine->getCurrentSingleIndex(), 300u);
		EXPECT_EQ(b.listener.custom, (std::vector<uint8_t>{7}));

		std::vector<uint8_t> v3(chunk);
		v3[0] = 3;
		EngineFixture c;
		std::vector<std::string> lines;
		k1lib::g_logUnix.setCapture([&](const std::string& l) { lines.push_back(l); });
		EXPECT_FALSE(c.engine->loadState(v3));
		k1lib::g_logUnix.setCapture(nullptr);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_NE(lines[0].find(": Unable to restore state, unknown version number 3"), std::string::npos);
		EXPECT_EQ(c.engine->getCurrentSingleIndex(), 0u);
		EXPECT_EQ(c.engine->getConfig(), Engine::Config());
	}

	TEST(State, ShortConfigurationUpdatesOnlyItsFields)
	{
		QuietLog quiet;
		ChangedEngine a;
		std::vector<uint8_t> chunk;
		a.engine->saveState(chunk);
		chunk[4] = 40;
		chunk.erase(chunk.begin() + 8 + 40, chunk.begin() + 8 + 44);
		EngineFixture b;
		Engine::Config before;
		before.receivePan = 5;
		b.engine->setConfig(before);
		ASSERT_TRUE(b.engine->loadState(chunk));
		EXPECT_EQ(b.engine->getConfig().midiChannel, 9u);
		EXPECT_EQ(b.engine->getConfig().receivePan, 5u);
	}

	TEST(State, TruncatedChunksOfEveryLengthAreRefusedSafely)
	{
		QuietLog quiet;
		ChangedEngine a;
		std::vector<uint8_t> chunk;
		a.engine->saveState(chunk);

		EngineFixture b;
		b.engine->setSingle(5u);
		const SinglePreset current = b.engine->getCurrentSingle();
		std::vector<uint8_t> cut(chunk);
		for (size_t n = chunk.size(); n-- > 0;)
		{
			cut.resize(n);
			ASSERT_FALSE(b.engine->loadState(cut)) << n;
		}
		EXPECT_EQ(b.engine->getCurrentSingleIndex(), 5u);
		EXPECT_EQ(b.engine->getCurrentSingle(), current);
		EXPECT_EQ(b.engine->getConfig(), Engine::Config());

		// sizes that run past the end are refused too
		for (const size_t field : {size_t(4), size_t(52), size_t(492)})
		{
			std::vector<uint8_t> big(chunk);
			big[field + 3] = 0x7f;
			EXPECT_FALSE(b.engine->loadState(big)) << field;
		}
		EXPECT_EQ(b.engine->getCurrentSingleIndex(), 5u);
	}

	TEST(State, DamagedDumpsKeepEverySingleInItsPlace)
	{
		QuietLog quiet;
		ChangedEngine a;
		std::vector<uint8_t> chunk;
		a.engine->saveState(chunk);

		// dump 3: record 5 gets a bad checksum; dump 7: its header is broken
		chunk[SinglesOffset + 3 * DumpSize + 8 + 5 * 88 + 87] ^= 0x01;
		chunk[SinglesOffset + 7 * DumpSize + 3] = 0x22;

		EngineFixture b;
		SinglePreset marker = plainSingle();
		std::strcpy(marker.name, "previous");
		std::vector<SinglePreset> all(768, marker);
		b.engine->setSingles(0, all);
		b.engine->loadState(chunk);

		for (unsigned i = 0; i < 768; ++i)
		{
			SinglePreset expected, got;
			const bool damaged = i == 3 * 32 + 5 || (i >= 7 * 32 && i < 8 * 32);
			if (damaged)
				expected = marker;
			else
				a.engine->getSingle(expected, i);
			b.engine->getSingle(got, i);
			ASSERT_EQ(got, expected) << i;
		}
	}

	TEST(State, InvalidCurrentSingleKeepsAValidOne)
	{
		QuietLog quiet;
		ChangedEngine a;
		std::vector<uint8_t> chunk;
		a.engine->saveState(chunk);
		chunk[516] = 0xff;
		chunk[517] = 0xff;
		EngineFixture b;
		b.engine->setSingle(12u);
		EXPECT_FALSE(b.engine->loadState(chunk));
		EXPECT_EQ(b.engine->getCurrentSingleIndex(), 12u);
		b.render(100);
	}
}
