// The LV2 plug-in through its interfaces: state that refuses bad chunks and takes the VST form's,
// MIDI replies on the MIDI output, and parameter ports that act as the VST form's setParameter.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "k1lib/facade/stateChunk.h"
#include "k1lib/patch/sysex.h"
#include "lv2Harness.h"

namespace
{
	using namespace k1lib;
	using lv2test::Instance;

	// The parameter values a saved chunk holds.
	std::vector<float> chunkValues(const std::vector<uint8_t>& chunk)
	{
		StateChunk::Loaded loaded;
		if (!StateChunk::read(loaded, chunk))
			return {};
		return std::vector<float>(loaded.values, loaded.values + loaded.valueCount);
	}

	double rms(Instance& plugin, unsigned blocks)
	{
		double sum = 0.0;
		for (unsigned b = 0; b < blocks; ++b)
		{
			plugin.run(Instance::MaxBlock);
			for (uint32_t i = 0; i < Instance::MaxBlock; ++i)
				sum += double(plugin.left()[i]) * plugin.left()[i] + double(plugin.right()[i]) * plugin.right()[i];
		}
		return std::sqrt(sum / (2.0 * blocks * Instance::MaxBlock));
	}

	TEST(Lv2State, RefusedChunkChangesNothing)
	{
		Instance plugin;
		ASSERT_TRUE(plugin.valid());
		plugin.run(64);
		const std::vector<uint8_t> before = plugin.chunk();
		ASSERT_GT(before.size(), 10000u);

		std::vector<uint8_t> badVersion = before;
		badVersion[0] ^= 0x7F;
		struct Case
		{
			const char* what;
			std::vector<uint8_t> bytes;
			uint32_t type;
		};
		const Case cases[] = {
			{"cut to 3 bytes", std::vector<uint8_t>(before.begin(), before.begin() + 3), lv2test::urid(LV2_ATOM__Chunk)},
			{"cut in the middle", std::vector<uint8_t>(before.begin(), before.begin() + before.size() / 2), lv2test::urid(LV2_ATOM__Chunk)},
			{"unknown version", badVersion, lv2test::urid(LV2_ATOM__Chunk)},
			{"not a chunk", before, lv2test::urid(LV2_ATOM__String)},
			{"no value", {}, lv2test::urid(LV2_ATOM__Chunk)},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			EXPECT_NE(plugin.restore(c.bytes, c.type), LV2_STATE_SUCCESS);
			EXPECT_TRUE(plugin.chunk() == before);
		}
	}

	TEST(Lv2State, TakesTheChunkOfAnotherInstanceWholeAndKeepsItAgainstTheHostsPorts)
	{
		// an edited single and parameter in one instance, its chunk restored into another
		Instance a;
		ASSERT_TRUE(a.valid());
		a.run(64);
		a.control(Param_LfoSpeed) = 12.0f;
		a.control(Param_SourceMix12) = -0.5f;
		a.run(64);
		const std::vector<uint8_t> chunk = a.chunk();
		const std::vector<float> values = chunkValues(chunk);
		ASSERT_EQ(values.size(), g_paramCount);
		EXPECT_FLOAT_EQ(values[Param_LfoSpeed], 12.0f / 100.0f);

		Instance b;
		ASSERT_TRUE(b.valid());
		b.run(64);
		ASSERT_FALSE(b.chunk() == chunk);
		EXPECT_EQ(b.restore(chunk), LV2_STATE_SUCCESS);
		EXPECT_TRUE(b.chunk() == chunk);

		// a host restores its own port values with the state: they are not edits, the chunk's hold
		b.control(Param_LfoSpeed) = 50.0f;
		b.run(64);
		EXPECT_TRUE(b.chunk() == chunk);
		// the next change is
		b.control(Param_LfoSpeed) = 60.0f;
		b.run(64);
		EXPECT_FLOAT_EQ(chunkValues(b.chunk())[Param_LfoSpeed], 0.6f);
	}

	TEST(Lv2Midi, RepliesGoOutOnTheMidiOutput)
	{
		Instance plugin;
		ASSERT_TRUE(plugin.valid());
		plugin.run(64);
		ASSERT_TRUE(plugin.midiOut().empty());
		// an identity request and a request for single 5, late in the block
		plugin.addMidi({0xF0, 0x40, 0x00, 0x60, 0xF7}, 10);
		plugin.addMidi({0xF0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 5, 0xF7}, 20);
		plugin.run(64);
		const auto out = plugin.midiOut();
		ASSERT_EQ(out.size(), 2u);
		std::vector<uint8_t> identity;
		Sysex::writeMachineIdResponse(identity, 0);
		EXPECT_EQ(out[0], identity);
		EXPECT_EQ(out[1].front(), 0xF0);
		EXPECT_EQ(out[1].back(), 0xF7);
		EXPECT_GT(out[1].size(), 80u);
		plugin.run(64);
		EXPECT_TRUE(plugin.midiOut().empty());
	}

	TEST(Lv2Ports, AnEditIsTakenWhenThePortChangesAndOnlyThen)
	{
		Instance plugin, untouched;
		ASSERT_TRUE(plugin.valid() && untouched.valid());
		// the ports' first values are the host's defaults, not edits: the program keeps its own
		plugin.run(64);
		untouched.run(64);
		const std::vector<float> program = chunkValues(plugin.chunk());
		ASSERT_EQ(program.size(), g_paramCount);
		EXPECT_NE(program[Param_SourceS1Wave], 0.0f);
		EXPECT_EQ(plugin.control(Param_SourceS1Wave), 0.0f);

		// a changed port is an edit, in the parameter's own unit: the lowest volume, a switch (whole
		// numbers are taken to the nearest)
		plugin.control(Param_Volume) = 1.3f;
		plugin.control(Param_SourceS2Mute) = 0.8f;
		for (Instance* i : {&plugin, &untouched})
			i->addMidi({0x90, 60, 100}, 0);
		const double quiet = rms(plugin, 40);
		const double loud = rms(untouched, 40);
		EXPECT_GT(loud, 0.01);
		EXPECT_LT(quiet, loud * 0.5);
		const std::vector<float> edited = chunkValues(plugin.chunk());
		for (unsigned p = 0; p < g_paramCount; ++p)
		{
			const float expected = p == Param_Volume ? 0.0f : (p == Param_SourceS2Mute ? 1.0f : program[p]);
			EXPECT_EQ(edited[p], expected) << g_params[p].m_longName;
		}
	}
}
