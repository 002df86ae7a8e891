// Saving and loading the state chunk through the facade.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/littleEndian.h"
#include "engineTestUtil.h"
#include "k1lib/patch/sysex.h"
#include "pluginTestAccess.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	// The size follows from the singles: 524 + 24 dumps x 2825 bytes = 68324.
	constexpr size_t FullSize = 68324;
	constexpr size_t SinglesOffset = 524;
	// Each dump is an 8-byte header, then 32 records of 88 bytes, then the closing 0xf7: 8 + 2816
	// + 1 = 2825. That makes 24 x 32 = 768 singles.
	constexpr size_t DumpSize = 2825;

	// A host that keeps its own record in the chunk and notes the reports the tests look at.
	class StateHost : public QuietHost
	{
	public:
		// The calls are recorded in order, so a test can check what the host heard and in which
		// sequence.
		void onActiveProgramChanged(unsigned s) override { calls.push_back("program " + std::to_string(s)); }
		void serializeCustomData(std::vector<uint8_t>& d) override { d = custom; }
		void deserializeCustomData(const std::vector<uint8_t>& d) override
		{
			custom = d;
			calls.push_back("custom");
		}

		std::vector<std::string> calls;
		std::vector<uint8_t> custom;
	};

	struct StateFixture
	{
		StateHost host;
		// The host is declared before the plugin, so it is built first and destroyed after the
		// plugin that points to it.
		std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(&host);

		bool save(std::vector<uint8_t>& chunk) { return plugin->getState(chunk); }
		bool load(const std::vector<uint8_t>& chunk) { return plugin->setState(chunk); }

		// The MIDI receive configuration has no facade call of its own: the chunk carries it.
		Engine::Config config() const
		{
			// The engine mutex is held for the read, as the engine is reached behind the facade.
			std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*plugin));
			return PluginTestAccess::engine(*plugin).getConfig();
		}
		void setConfig(const Engine::Config& c)
		{
			std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*plugin));
			PluginTestAccess::engine(*plugin).setConfig(c);
		}
		// The parameter manager's own value (the facade shows hosts values kept to 0..1).
		float engineValue(unsigned p) const
		{
			std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*plugin));
			return PluginTestAccess::engine(*plugin).getVSTParam(p);
		}
		SinglePreset single(unsigned i) const
		{
			SinglePreset s;
			plugin->getSingle(s, i);
			return s;
		}
		void render(unsigned frames)
		{
			std::vector<float> left(frames), right(frames);
			float* out[2] = {left.data(), right.data()};
			plugin->process(out, frames);
		}
	};

	// These are 20 bytes of custom data, and the saved chunk stores their length, 20, at offset
	// 492.
	const std::vector<uint8_t> Rectangle = {1, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};

	Engine::Config changedConfig()
	{
		Engine::Config c;
		c.midiChannel = 9;
		c.omni = 0;
		c.receivePan = 0;
		return c;
	}

	// A plug-in whose state differs from the defaults everywhere.
	struct ChangedPlugin : StateFixture
	{
		ChangedPlugin()
		{
			setConfig(changedConfig());
			// Only every seventh single is changed (0, 7, ..., 763), with a coarse tune that
			// cycles through 0..127.
			for (unsigned i = 0; i < 768; i += 7)
			{
				SinglePreset s = plainSingle();
				s.sources[1].coarse = static_cast<int32_t>(i % 128);
				plugin->setSingle(i, s);
			}
			plugin->setCurrentSingleIndex(300);
			plugin->setParameter(Param_LfoSpeed, 0.25f);
			host.custom = Rectangle;
		}
	};

	TEST(State, LayoutAndRoundTrip)
	{
		QuietLog quiet;
		ChangedPlugin a;
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(a.save(chunk));
		ASSERT_EQ(chunk.size(), FullSize);
		// The header holds two little-endian words: version 2, then 0x2c = 44, the size of the
		// configuration that follows at offset 8.
		EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 8), (std::vector<uint8_t>{2, 0, 0, 0, 0x2c, 0, 0, 0}));
		EXPECT_EQ(base::readLE32(chunk.data() + 492), 20u);
		EXPECT_EQ(base::readLE32(chunk.data() + 516), 300u);
		EXPECT_EQ(base::readLE32(chunk.data() + 520), 768u);
		// All 24 dumps must open with the same header, with byte 7 alternating 0x00 and 0x20
		// between even and odd dumps, and end with 0xf7.
		for (size_t i = 0; i < 24; ++i)
		{
			const uint8_t* d = chunk.data() + SinglesOffset + i * DumpSize;
			EXPECT_EQ(std::vector<uint8_t>(d, d + 8),
				(std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, static_cast<uint8_t>(i & 1 ? 0x20 : 0x00)}));
			EXPECT_EQ(d[DumpSize - 1], 0xf7);
		}

		StateFixture b;
		b.host.calls.clear();
		ASSERT_TRUE(b.load(chunk));
		EXPECT_EQ(b.config(), a.config());
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 300u);
		EXPECT_EQ(b.host.custom, a.host.custom);
		for (unsigned p = 0; p < g_paramCount; ++p)
			EXPECT_EQ(b.engineValue(p), a.engineValue(p)) << p;
		for (unsigned i = 0; i < 768; ++i)
			ASSERT_EQ(b.single(i), a.single(i)) << i;
		// The custom data reaches the host before the change of program is reported.
		EXPECT_EQ(b.host.calls, (std::vector<std::string>{"custom", "program 300"}));
	}

	TEST(State, Version1LoadsAndVersion3IsRefused)
	{
		QuietLog quiet;
		ChangedPlugin a;
		std::vector<uint8_t> chunk;
		a.save(chunk);

		std::vector<uint8_t> v1(chunk);
		v1[0] = 1;
		// Removing bytes 492..515 takes out the 4-byte length and the 20 data bytes, so the
		// current index moves to offset 492. Without that block the host's own data must stay {7}.
		v1.erase(v1.begin() + 492, v1.begin() + 516); // no custom data
		StateFixture b;
		b.host.custom = {7};
		ASSERT_TRUE(b.load(v1));
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 300u);
		EXPECT_EQ(b.host.custom, (std::vector<uint8_t>{7}));

		std::vector<uint8_t> v3(chunk);
		v3[0] = 3;
		StateFixture c;
		std::vector<std::string> lines;
		// The log is captured so the test can require exactly one line, the refusal.
		k1lib::g_logUnix.setCapture([&](const std::string& l) { lines.push_back(l); });
		EXPECT_FALSE(c.load(v3));
		k1lib::g_logUnix.setCapture(nullptr);
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_NE(lines[0].find(": Unable to restore state, unknown version number 3"), std::string::npos);
		// A refused chunk must leave the fresh plugin at its defaults.
		EXPECT_EQ(c.plugin->getCurrentSingleIndex(), 0u);
		EXPECT_EQ(c.config(), Engine::Config());
	}

	TEST(State, ShortConfigurationUpdatesOnlyItsFields)
	{
		QuietLog quiet;
		ChangedPlugin a;
		std::vector<uint8_t> chunk;
		a.save(chunk);
		// The configuration size shrinks from 44 to 40, and its last 4 bytes (48..51) are removed.
		// midiChannel still loads from the chunk, while receivePan, which is not among the
		// remaining bytes, keeps the 5 set before the load.
		chunk[4] = 40;
		chunk.erase(chunk.begin() + 8 + 40, chunk.begin() + 8 + 44);
		StateFixture b;
		Engine::Config before;
		before.receivePan = 5;
		b.setConfig(before);
		ASSERT_TRUE(b.load(chunk));
		EXPECT_EQ(b.config().midiChannel, 9u);
		EXPECT_EQ(b.config().receivePan, 5u);
	}

	TEST(State, TruncatedChunksOfEveryLengthAreRefusedSafely)
	{
		QuietLog quiet;
		ChangedPlugin a;
		std::vector<uint8_t> chunk;
		a.save(chunk);

		StateFixture b;
		b.plugin->setCurrentSingleIndex(5);
		const SinglePreset current = b.plugin->getCurrentSingle();
		std::vector<uint8_t> cut(chunk);
		// `n-- > 0` visits every strict prefix, from size-1 bytes down to the empty chunk. Each
		// load must fail and change nothing.
		for (size_t n = chunk.size(); n-- > 0;)
		{
			cut.resize(n);
			ASSERT_FALSE(b.load(cut)) << n;
		}
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 5u);
		EXPECT_EQ(b.plugin->getCurrentSingle(), current);
		EXPECT_EQ(b.config(), Engine::Config());

		// sizes that run past the end are refused too
		for (const size_t field : {size_t(4), size_t(52), size_t(492)})
		{
			std::vector<uint8_t> big(chunk);
			// Putting 0x7f in the top byte of a little-endian size makes it roughly two billion,
			// far past the end of the chunk.
			big[field + 3] = 0x7f;
			EXPECT_FALSE(b.load(big)) << field;
		}
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 5u);
	}

	TEST(State, DamagedDumpsKeepEverySingleInItsPlace)
	{
		QuietLog quiet;
		ChangedPlugin a;
		std::vector<uint8_t> chunk;
		a.save(chunk);

		// dump 3: record 5 gets a bad checksum; dump 7: its header is broken
		chunk[SinglesOffset + 3 * DumpSize + 8 + 5 * 88 + 87] ^= 0x01;
		// The header byte 0x21 becomes 0x22, so all 32 singles of dump 7 (224..255) must be
		// skipped.
		chunk[SinglesOffset + 7 * DumpSize + 3] = 0x22;

		StateFixture b;
		SinglePreset marker = plainSingle();
		std::strcpy(marker.name, "previous");
		// Every slot is first filled with a named marker, so any single that a load skips can be
		// seen.
		std::vector<SinglePreset> all(768, marker);
		b.plugin->setSingles(0, all);
		b.load(chunk);

		for (unsigned i = 0; i < 768; ++i)
		{
			// Single 101 (3 x 32 + 5) and singles 224..255 keep the marker, and every other single
			// takes the saved one.
			const bool damaged = i == 3 * 32 + 5 || (i >= 7 * 32 && i < 8 * 32);
			ASSERT_EQ(b.single(i), damaged ? marker : a.single(i)) << i;
		}
	}

	TEST(State, InvalidCurrentSingleKeepsAValidOne)
	{
		QuietLog quiet;
		ChangedPlugin a;
		std::vector<uint8_t> chunk;
		a.save(chunk);
		// Setting the low two bytes of the current index to 0xff gives at least 65535, well past
		// the 768 singles.
		chunk[516] = 0xff;
		chunk[517] = 0xff;
		StateFixture b;
		b.plugin->setCurrentSingleIndex(12);
		EXPECT_FALSE(b.load(chunk));
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 12u);
		// Rendering after the refusal plays the kept single 12.
		b.render(100);
	}
}

namespace
{
	// Every single set by the test, so that the chunk does not depend on the factory banks.
	struct ReferencePlugin : StateFixture
	{
		ReferencePlugin()
		{
			setConfig(changedConfig());
			std::vector<SinglePreset> all;
			for (unsigned i = 0; i < 768; ++i)
			{
				SinglePreset s = plainSingle();
				std::snprintf(s.name, sizeof(s.name), "Ref %u", i);
				// The fields cycle with different periods (3, 128 and 101), so neighbouring
				// singles differ in more than their names.
				s.polyMode = static_cast<int32_t>(i % 3);
				s.sources[1].coarse = static_cast<int32_t>(i % 128);
				s.sources[2].envAttack = static_cast<int32_t>(i % 101);
				all.push_back(s);
			}
			plugin->setSingles(0, all);
			plugin->setCurrentSingleIndex(300);
			plugin->setParameter(Param_LfoSpeed, 0.25f);
			host.custom = Rectangle;
		}
	};

	size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
	{
		size_t i = 0;
		// When one vector is a prefix of the other, the result is the shorter length. Together
		// with the size checks, FullSize means the chunks are identical.
		while (i < a.size() && i < b.size() && a[i] == b[i])
			++i;
		return i;
	}

	// The chunk is written byte for byte as before: the reference was saved by the build in which
	// the engine still wrote it. It also loads and is saved back unchanged.
	TEST(State, ChunkBytesMatchTheReference)
	{
		QuietLog quiet;
		std::ifstream file(Q7R_SOURCE_DIR "/tests/engine/data/state-reference.bin", std::ios::binary);
		ASSERT_TRUE(file.good());
		const std::vector<uint8_t> reference((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		ASSERT_EQ(reference.size(), FullSize);

		ReferencePlugin a;
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(a.save(chunk));
		EXPECT_EQ(chunk.size(), FullSize);
		EXPECT_EQ(firstDifference(chunk, reference), FullSize);

		StateFixture b;
		// The reference must load and then save back byte for byte, so loading loses nothing the
		// save writes.
		ASSERT_TRUE(b.load(reference));
		std::vector<uint8_t> again;
		ASSERT_TRUE(b.save(again));
		EXPECT_EQ(firstDifference(again, reference), FullSize);
		EXPECT_EQ(again.size(), FullSize);
	}
}
