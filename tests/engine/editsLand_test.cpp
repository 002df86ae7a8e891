// An edit lands in the single that was current when it arrived, whole, whatever program changes,
// state loads and dumps follow it: no single ever takes another single's value or a value half way
// along a glide. Host sequences as hosts make them: a state restored, every parameter set, a program
// change at the first sample; edits and program changes at random within and across blocks, from
// the audio thread and from another.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "engineTestUtil.h"
#include "k1lib/facade/plugin.h"
#include "pluginTestAccess.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	constexpr unsigned Block = 256;
	// the parameters a single holds (the source mix belongs to none)
	constexpr unsigned SingleParams = Param_SourceMix12;

	struct Rig
	{
		QuietHost host;
		std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(&host);
		std::vector<float> left = std::vector<float>(Block), right = std::vector<float>(Block);

		Rig() { plugin->setSampleRate(44100.0f); }

		void render(unsigned blocks = 1)
		{
			float* out[2] = {left.data(), right.data()};
			for (unsigned i = 0; i < blocks; ++i)
				plugin->process(out, Block);
		}
		// long enough for every glide to end
		void settle() { render(40); }

		std::vector<SinglePreset> memory()
		{
			std::vector<SinglePreset> all(plugin->getSingleCount());
			for (unsigned i = 0; i < all.size(); ++i)
				plugin->getSingle(all[i], i);
			return all;
		}
	};

	int plainOf(EParam p, float normalised)
	{
		const CParam& c = g_params[p];
		return static_cast<int>(std::round(std::clamp(normalised * c.m_range + c.m_min, c.m_min, c.m_max)));
	}

	int valueIn(const SinglePreset& s, EParam p)
	{
		int v = 0;
		EXPECT_TRUE(ParameterConverter::getValue(v, p, s));
		return v;
	}

	// The parameters of the tests: every one a single holds, but the names and the two amplitude
	// modulation switches (which also move sources).
	std::vector<EParam> testedParameters()
	{
		std::vector<EParam> out;
		for (unsigned p = Param_Name10 + 1; p < SingleParams; ++p)
			if (p != Param_AmpModS1S2 && p != Param_AmpModS3S4)
				out.push_back(static_cast<EParam>(p));
		return out;
	}

	// Each single holds, for each parameter, exactly `expected` where given, else what it held.
	void expectMemory(Rig& rig, const std::vector<SinglePreset>& before, const std::map<std::pair<unsigned, unsigned>, int>& expected)
	{
		const std::vector<SinglePreset> after = rig.memory();
		ASSERT_EQ(after.size(), before.size());
		std::set<unsigned> edited;
		for (const auto& e : expected)
			edited.insert(e.first.first);
		for (unsigned s = 0; s < after.size(); ++s)
		{
			if (!edited.count(s))
			{
				EXPECT_EQ(after[s], before[s]) << "single " << s << " was not edited";
				continue;
			}
			for (EParam p : testedParameters())
			{
				const auto it = expected.find({s, static_cast<unsigned>(p)});
				const int want = it != expected.end() ? it->second : valueIn(before[s], p);
				EXPECT_EQ(valueIn(after[s], p), want) << "single " << s << ", " << g_params[p].m_longName;
			}
		}
	}

	// A restored project: single 28 edited and current when saved. The host then sets every
	// parameter to the values it kept and the song's first event, at the first sample, selects
	// another single; some hosts play a few blocks before the program change.
	TEST(EditsLand, AStateRestoreThenEveryParameterThenAProgramChange)
	{
		QuietLog quiet;
		for (unsigned blocksBefore : {0u, 1u, 3u})
		{
			SCOPED_TRACE(blocksBefore);
			std::vector<uint8_t> chunk;
			{
				Rig saved;
				SinglePreset edited;
				saved.plugin->getSingle(edited, 28);
				edited.sources[0].wave = 131;
				edited.sources[0].envDecay = 25;
				edited.sources[0].envSustain = 0;
				edited.sources[0].envRelease = 34;
				saved.plugin->setSingle(28, edited);
				saved.plugin->setCurrentSingleIndex(28);
				saved.settle();
				ASSERT_TRUE(saved.plugin->getState(chunk));
			}

			Rig rig;
			ASSERT_TRUE(rig.plugin->setState(chunk));
			const std::vector<SinglePreset> before = rig.memory();
			// the values the host kept: those of single 1 (another single's sound)
			Rig reference;
			reference.plugin->setCurrentSingleIndex(1);
			std::map<std::pair<unsigned, unsigned>, int> expected;
			for (unsigned p = 0; p < g_paramCount; ++p)
			{
				const auto param = static_cast<EParam>(p);
				const float value = reference.plugin->getParameter(param);
				if (rig.plugin->setParameter(param, value) && p < SingleParams)
					expected[{28u, p}] = plainOf(param, value);
			}
			ASSERT_FALSE(expected.empty());
			rig.render(blocksBefore);
			rig.plugin->addMidiEvent(midi(0xc0, 1, 0, 0));
			rig.settle();
			ASSERT_EQ(rig.plugin->getCurrentSingleIndex(), 1u);
			expectMemory(rig, before, expected);
		}
	}

	// Edits between blocks and program changes inside blocks (MIDI, at random samples) and between
	// them (the host's program menu), all on one thread: each edit's single is known.
	TEST(EditsLand, RandomEditsAndProgramChangesWithinAndAcrossBlocks)
	{
		QuietLog quiet;
		std::mt19937 random(7);
		const std::vector<EParam> params = testedParameters();
		const unsigned singles[] = {3, 9, 17, 40, 41, 60};
		Rig rig;
		rig.plugin->setCurrentSingleIndex(singles[0]);
		rig.settle();
		const std::vector<SinglePreset> before = rig.memory();
		std::map<std::pair<unsigned, unsigned>, int> expected;
		unsigned current = singles[0];

		for (int round = 0; round < 400; ++round)
		{
			for (int k = std::uniform_int_distribution<int>(0, 4)(random); k > 0; --k)
			{
				const EParam p = params[std::uniform_int_distribution<size_t>(0, params.size() - 1)(random)];
				const unsigned steps = static_cast<unsigned>(g_params[p].m_range);
				const float v = static_cast<float>(std::uniform_int_distribution<unsigned>(0, steps)(random)) / g_params[p].m_range;
				rig.plugin->setParameter(p, v);
				expected[{current, static_cast<unsigned>(p)}] = plainOf(p, v);
			}
			const unsigned next = singles[std::uniform_int_distribution<size_t>(0, std::size(singles) - 1)(random)];
			unsigned blocks = std::uniform_int_distribution<unsigned>(0, 3)(random);
			switch (std::uniform_int_distribution<int>(0, 3)(random))
			{
			case 0: // the host's program menu between blocks
				rig.plugin->setCurrentSingleIndex(next);
				current = next;
				break;
			case 1: // a program change at a random sample of the next block (bank select first)
			{
				const int at = std::uniform_int_distribution<int>(0, Block - 1)(random);
				rig.plugin->addMidiEvent(midi(0xb0, 32, static_cast<uint8_t>(next / 64), at));
				rig.plugin->addMidiEvent(midi(0xc0, static_cast<uint8_t>(next % 64), 0, at));
				blocks = std::max(blocks, 1u);
				current = next;
				break;
			}
			default: break;
			}
			rig.render(blocks);
			ASSERT_EQ(rig.plugin->getCurrentSingleIndex(), current);
		}
		rig.settle();
		expectMemory(rig, before, expected);
	}

	// Edits from a thread of the host's while the audio thread changes programs: which single an
	// edit meets is up to the race, but it meets one whole. Each edit moves a parameter to an end of
	// its range, so that a value half way along a glide, or another single's value, shows.
	TEST(EditsLand, EditsFromAnotherThreadWhileTheAudioThreadChangesPrograms)
	{
		QuietLog quiet;
		const unsigned singles[] = {5, 6, 7, 8};
		Rig rig;
		rig.plugin->setCurrentSingleIndex(singles[0]);
		rig.settle();
		const std::vector<SinglePreset> before = rig.memory();
		const std::vector<EParam> params = testedParameters();

		std::atomic<bool> done{false};
		std::thread audio(
			[&]
			{
				for (int block = 0; block < 1200; ++block)
				{
					if (block % 3 == 0)
						rig.plugin->addMidiEvent(midi(0xc0, static_cast<uint8_t>(singles[(block / 3) % 4]), 0, (block * 37) % Block));
					rig.render();
				}
				done = true;
			});
		std::mt19937 random(11);
		while (!done)
		{
			const EParam p = params[std::uniform_int_distribution<size_t>(0, params.size() - 1)(random)];
			rig.plugin->setParameter(p, std::uniform_int_distribution<int>(0, 1)(random) ? 1.0f : 0.0f);
			std::this_thread::yield();
		}
		audio.join();
		rig.settle();

		const std::vector<SinglePreset> after = rig.memory();
		for (unsigned s = 0; s < after.size(); ++s)
		{
			if (std::find(std::begin(singles), std::end(singles), s) == std::end(singles))
			{
				EXPECT_EQ(after[s], before[s]) << s;
				continue;
			}
			for (EParam p : params)
			{
				const int v = valueIn(after[s], p);
				const int lowest = static_cast<int>(g_params[p].m_min);
				const int highest = static_cast<int>(g_params[p].m_max);
				EXPECT_TRUE(v == valueIn(before[s], p) || v == lowest || v == highest)
					<< "single " << s << ", " << g_params[p].m_longName << ": " << v;
			}
		}
		// the host's view and the engine agree at the end
		std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*rig.plugin));
		for (unsigned p = 0; p < g_paramCount; ++p)
		{
			const float engineValue = std::clamp(PluginTestAccess::engine(*rig.plugin).getVSTParam(p), 0.0f, 1.0f);
			EXPECT_EQ(rig.plugin->getParameter(static_cast<EParam>(p)), engineValue) << g_params[p].m_longName;
		}
	}

	// A dump into the current position, a swap of sources and a state load also let the edits
	// gliding into the single they leave land there first (or go with it).
	TEST(EditsLand, EditsLandBeforeTheCurrentSingleIsReplaced)
	{
		QuietLog quiet;
		Rig rig;
		rig.plugin->setCurrentSingleIndex(12);
		rig.settle();
		SinglePreset s;
		rig.plugin->getSingle(s, 12);
		const float wave = 77.0f / 255.0f;
		rig.plugin->setParameter(Param_SourceS1Wave, wave);
		rig.render(2); // half way along the glide
		rig.plugin->setCurrentSingleName("SWAPPED"); // an edit in place does not end the glide
		rig.plugin->swapSources(0, 1);
		rig.settle();
		SinglePreset got;
		rig.plugin->getSingle(got, 12);
		EXPECT_EQ(got.sources[1].wave, 77) << "the edit went with its source";
		EXPECT_EQ(got.sources[0].wave, s.sources[1].wave);
	}
}
