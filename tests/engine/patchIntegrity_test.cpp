// Patch data through the facade: received edits reach the parameters and the saved state, dumps
// land where their own headers say, playing a single leaves its stored bytes alone, and a bank
// chunk's single count does not decide how much of it is read. Whatever replaces the current single, its
// bend range follows, as on a program change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

#include "engineTestUtil.h"
#include "k1lib/params/parameterConverter.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/patch/sysex.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	// Keeps every system-exclusive reply the facade sends and every parameter report it gives the
	// host. QuietHost silences all other reports.
	class NullListener : public QuietHost
	{
	public:
		void sendMidi(const SMidiEvent& e) override { sent.push_back(e.sysex); }
		void onParameterChanged(EParam p, float v) override { changed.emplace_back(p, v); }

		std::vector<std::vector<uint8_t>> sent;
		std::vector<std::pair<EParam, float>> changed;
	};

	// One facade running at 44.1 kHz together with its own listener. Each test builds fresh
	// instances so that no state carries over.
	struct Instance
	{
		NullListener listener;
		std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(&listener);
		std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);

		Instance() { plugin->setSampleRate(44100.0f); }

		// All events are queued before the first process call, so the first of the n blocks of 256
		// frames takes them. After the call, left and right hold only the last block's output.
		void blocks(int n, std::vector<SMidiEvent> events = {})
		{
			for (const auto& e : events)
				plugin->addMidiEvent(e);
			float* out[2] = {left.data(), right.data()};
			for (int i = 0; i < n; ++i)
				plugin->process(out, 256);
		}

		// If the facade has no single at that index, a non-fatal failure is recorded and a default
		// single is returned.
		SinglePreset single(unsigned index) const
		{
			SinglePreset s;
			EXPECT_TRUE(plugin->getSingle(s, index));
			return s;
		}
	};

	// Unlike parameterChangeMessage, this checks that the parameter has a nonzero cursor. A
	// parameter without a system-exclusive address then fails the test instead of sending cursor
	// 0.
	std::vector<uint8_t> parameterChange(EParam param, uint8_t raw)
	{
		uint8_t source = 0;
		const ParameterCursor cursor = ParameterConverter::toCursor(source, param);
		EXPECT_NE(cursor, 0);
		Sysex::SysexResult::ParameterChange change;
		change.parameter = cursor;
		change.source = source;
		change.value = raw;
		std::vector<uint8_t> message;
		Sysex::writeParameterChange(message, 0, change);
		return message;
	}

	// Maps a plain value linearly from the parameter's m_min..m_max onto 0..1, the scale
	// getParameter reports.
	float normalised(EParam p, float plain)
	{
		return (plain - g_params[p].m_min) / (g_params[p].m_max - g_params[p].m_min);
	}

	TEST(PatchIntegrity, ReceivedEditSurvivesSaveAndReload)
	{
		QuietLog quiet;
		Instance a;
		a.plugin->setCurrentSingleIndex(7);
		ASSERT_TRUE(a.plugin->setSingle(7, plainSingle())); // volume 99 stored, parameter 100
		// These blocks let the stored single reach the parameters, so that after the clear
		// `changed` holds only the edit's own reports.
		a.blocks(2);

		// volume 40 stored (parameter value 41), and the first letter of the name to 'Z'
		a.listener.changed.clear();
		a.blocks(1, {sysex(parameterChange(Param_Volume, 40)), sysex(parameterChange(Param_Name01, 'Z'))});
		EXPECT_EQ(a.plugin->getCurrentSingle().volume, 40);
		EXPECT_EQ(a.plugin->getCurrentSingle().getName(), "Zest");
		// The stored byte 40 appears as parameter value 41, the same offset as the 99/100 pair
		// above.
		const float volume = normalised(Param_Volume, 41.0f);
		EXPECT_FLOAT_EQ(a.plugin->getParameter(Param_Volume), volume);
		EXPECT_FLOAT_EQ(a.plugin->getParameter(Param_Name01), normalised(Param_Name01, 'Z'));
		// the host hears of both, once each
		ASSERT_EQ(a.listener.changed.size(), 2u);
		EXPECT_TRUE(a.listener.sent.empty());

		std::vector<uint8_t> chunk;
		ASSERT_TRUE(a.plugin->getState(chunk));

		Instance b;
		// The value is checked right after setState and again after 20 blocks. Settling must
		// therefore not overwrite the restored parameter.
		ASSERT_TRUE(b.plugin->setState(chunk));
		EXPECT_FLOAT_EQ(b.plugin->getParameter(Param_Volume), volume);
		b.blocks(20);
		EXPECT_EQ(b.plugin->getCurrentSingleIndex(), 7u);
		EXPECT_EQ(b.plugin->getCurrentSingle().volume, 40);
		EXPECT_EQ(b.plugin->getCurrentSingle().getName(), "Zest");
		EXPECT_FLOAT_EQ(b.plugin->getParameter(Param_Volume), volume);

		// renaming through the facade moves the name parameters as well
		b.plugin->setCurrentSingleName("Quiet");
		// "Quiet" has five letters, so the name's later characters, up to the tenth, read as
		// spaces.
		EXPECT_FLOAT_EQ(b.plugin->getParameter(Param_Name01), normalised(Param_Name01, 'Q'));
		EXPECT_FLOAT_EQ(b.plugin->getParameter(Param_Name10), normalised(Param_Name10, ' '));
	}

	TEST(PatchIntegrity, EveryDumpInOneEventLandsWhereItsHeaderSays)
	{
		QuietLog quiet;
		Instance f;
		const std::vector<SinglePreset> before = [&]
		{
			std::vector<SinglePreset> v;
			for (unsigned i = 0; i < 192; ++i)
				v.push_back(f.single(i));
			return v;
		}();

		// a bank file in one event: internal 0..31 and 32..63, the multis, then card 32..63
		std::vector<SinglePreset> block(32);
		std::vector<uint8_t> buffer, dump;
		// Each page of 32 gets source-0 coarse values base..base+31, so every slot identifies its
		// page and place. The dump is built in `dump` and then appended to the shared buffer.
		auto addSingles = [&](StorageLocation loc, int32_t coarseBase)
		{
			for (unsigned i = 0; i < 32; ++i)
			{
				block[i] = plainSingle();
				block[i].sources[0].coarse = coarseBase + static_cast<int32_t>(i);
			}
			ASSERT_TRUE(Sysex::writeSingles(dump, block, 0, loc, 0));
			buffer.insert(buffer.end(), dump.begin(), dump.end());
		};
		addSingles(StorageLocation::InternalUpper, 0);
		addSingles(StorageLocation::InternalLower, 32);
		// A hand-built multi dump: a header, 32 zero records of 76 bytes each with its checksum in
		// byte 75, then the end byte. The facade refuses it without touching any single.
		std::vector<uint8_t> multis{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40};
		std::vector<uint8_t> record(76, 0);
		record[75] = Sysex::getChecksum(record.data(), 75);
		for (int i = 0; i < 32; ++i)
			multis.insert(multis.end(), record.begin(), record.end());
		multis.push_back(0xf7);
		buffer.insert(buffer.end(), multis.begin(), multis.end());
		addSingles(StorageLocation::ExternalLower, 64);

		f.blocks(1, {sysex(buffer)});

		// InternalUpper fills slots 0..31 and InternalLower 32..63. ExternalLower lands at
		// 96..127, so slot i holds coarse i-32. Slots 64..95 and 128..191 must stay as they were.
		for (unsigned i = 0; i < 64; ++i)
			EXPECT_EQ(f.single(i).sources[0].coarse, static_cast<int32_t>(i)) << i;
		for (unsigned i = 64; i < 96; ++i)
			EXPECT_EQ(f.single(i), before[i]) << i;
		for (unsigned i = 96; i < 128; ++i)
			EXPECT_EQ(f.single(i).sources[0].coarse, static_cast<int32_t>(i - 32)) << i;
		for (unsigned i = 128; i < 192; ++i)
			EXPECT_EQ(f.single(i), before[i]) << i;

		// the replies follow the messages: 64 stored, 32 multis refused, 32 stored
		const std::vector<uint8_t> ok{0xf0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xf7};
		const std::vector<uint8_t> refused{0xf0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xf7};
		// 128 replies for 128 records: 96 acknowledged singles and 32 refusals. So there is one
		// reply per record, not one per message.
		ASSERT_EQ(f.listener.sent.size(), 128u);
		EXPECT_EQ(std::count(f.listener.sent.begin(), f.listener.sent.end(), ok), 96);
		EXPECT_EQ(std::count(f.listener.sent.begin(), f.listener.sent.end(), refused), 32);
	}

	TEST(PatchIntegrity, PlayingASingleKeepsItsReceivedBytes)
	{
		QuietLog quiet;
		Instance f;
		f.plugin->setCurrentSingleIndex(5);

		// fields beyond their parameters' ranges, as a dump can carry them
		SinglePreset odd = plainSingle();
		// These fields lie beyond their parameters' ranges; the dump must store them unchanged.
		odd.volume = 120;
		odd.lfoSpeed = 127;
		odd.autoBendTime = 120;
		odd.sources[0].envLevel = 127;
		odd.sources[0].envAttack = 115;
		odd.sources[0].envRelease = 127;
		std::vector<uint8_t> dump;
		ASSERT_TRUE(Sysex::writeSingle(dump, odd, 0, StorageLocation::InternalUpper, 5));

		f.blocks(1, {sysex(dump)});
		ASSERT_EQ(f.single(5), odd);
		// Volume 120 is reported to the host clamped to the top of the range, 1.0.
		EXPECT_EQ(f.plugin->getParameter(Param_Volume), 1.0f); // the host sees the end of the range

		// 40 blocks of 256 frames is about 0.23 s. The peak is taken from the last block only, so
		// the note must still sound there.
		f.blocks(40, {midi(0x90, 60, 100)});
		float peak = 0.0f;
		for (float x : f.left)
		{
			ASSERT_TRUE(std::isfinite(x));
			peak = std::max(peak, std::abs(x));
		}
		EXPECT_GT(peak, 0.01f);
		f.blocks(4, {midi(0x80, 60, 0)});

		EXPECT_EQ(f.single(5), odd);
		EXPECT_TRUE(f.plugin->isSingleModified(5)); // modified by the dump, not by playing
		f.listener.sent.clear();
		// A dump request for the current slot. The reply must be byte-for-byte the dump received,
		// which proves that playing rewrote none of the out-of-range fields.
		f.blocks(1, {sysex({0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 5, 0xf7})});
		ASSERT_EQ(f.listener.sent.size(), 1u);
		EXPECT_EQ(f.listener.sent[0], dump);

		// an edit still writes only values the field's parameter allows
		ASSERT_TRUE(f.plugin->setParameter(Param_Volume, 0.5f));
		f.blocks(40);
		// Worked example: 0.5 × 99 + 1 = 50.5; lround rounds it away from zero to 51; minus 1
		// gives a stored volume of 50.
		EXPECT_EQ(f.plugin->getCurrentSingle().volume, static_cast<uint8_t>(std::lround(0.5f * 99.0f + 1.0f) - 1));
	}

	TEST(PatchIntegrity, ChunkSingleCountDoesNotDecideWhatIsRead)
	{
		QuietLog quiet;
		Instance a;
		// Every 11th slot gets a distinct source-2 coarse value (i % 100). Slot 767 gets its own
		// name, so a read that stops early would show.
		for (unsigned i = 0; i < 768; i += 11)
		{
			SinglePreset s = plainSingle();
			s.sources[2].coarse = static_cast<int32_t>(i % 100);
			a.plugin->setSingle(i, s);
		}
		SinglePreset last = plainSingle();
		std::strcpy(last.name, "Last one");
		a.plugin->setSingle(767, last);
		std::vector<uint8_t> chunk;
		ASSERT_TRUE(a.plugin->getState(chunk));
		// the count sits just before the 24 dumps (this facade's listener adds no custom data)
		ASSERT_GT(chunk.size(), 24u * 2825u + 4u);
		// The chunk ends in 24 dumps of 2825 bytes (768 singles in 24 pages of 32). The 4-byte
		// count sits just before them, written lowest byte first.
		const size_t countAt = chunk.size() - 24 * 2825 - 4;

		// The counts 0, 767, 1 and 100000 must all restore all 768 singles unchanged.
		for (const uint32_t count : {0u, 767u, 1u, 100000u})
		{
			std::vector<uint8_t> c(chunk);
			for (int i = 0; i < 4; ++i)
				c[countAt + i] = static_cast<uint8_t>(count >> (8 * i));
			Instance b;
			ASSERT_TRUE(b.plugin->setState(c)) << count;
			for (unsigned i = 0; i < 768; ++i)
				ASSERT_EQ(b.single(i), a.single(i)) << count << " " << i;
		}

		// fewer bytes than 24 dumps is a cut chunk, whatever its count says
		std::vector<uint8_t> cut(chunk.begin(), chunk.end() - 2825);
		// Dropping one dump and writing the count 736 (23 × 32) makes the count match the shorter
		// data. The chunk must still be refused.
		for (int i = 0; i < 4; ++i)
			cut[countAt + i] = static_cast<uint8_t>(736u >> (8 * i));
		Instance c;
		EXPECT_FALSE(c.plugin->setState(cut));
		// A refused state leaves the instance on its factory content.
		EXPECT_EQ(c.single(0), c.plugin->getFactorySingle(0));
	}

	// The pitch of A4 held with the bend wheel fully up, measured on the facade's output.
	double bentUpFrequency(Instance& f)
	{
		// A bend of 0x7f/0x7f is the 14-bit maximum, 8191 steps above the centre 8192. This gives
		// the 8191/8192 factor in the expected pitches.
		f.blocks(1, {midi(0xe0, 0x7f, 0x7f), midi(0x90, 69, 100)});
		std::vector<float> played;
		for (int i = 0; i < 60; ++i)
		{
			f.blocks(1);
			played.insert(played.end(), f.left.begin(), f.left.end());
		}
		// Releasing the note and recentring the wheel leaves the instance ready for a second
		// measurement.
		f.blocks(1, {midi(0x80, 69, 0), midi(0xe0, 0, 64)});
		// past the attack and the resampler's start
		return measuredFrequency(std::vector<float>(played.begin() + 2048, played.end()), 44100.0);
	}

	// Each case starts from a 12-semitone single at the current position and replaces it one way.
	// The synth's bend range must then match the new single's depth.
	TEST(PatchIntegrity, BendRangeFollowsTheCurrentSingleWhateverReplacesIt)
	{
		QuietLog quiet;
		constexpr unsigned position = 7;
		SinglePreset wide = plainSingle();
		wide.pitchBendDepth = 12;
		SinglePreset narrow = plainSingle();
		narrow.pitchBendDepth = 2;

		struct Case
		{
			const char* way;
			std::function<void(Instance&)> replace;
			bool plain; // the new content is `narrow`, whose pitch can be measured
		};
		const Case cases[] = {
			{"single dump into the current position",
				[&](Instance& f)
				{
					std::vector<uint8_t> dump;
					ASSERT_TRUE(Sysex::writeSingle(dump, narrow, 0, StorageLocation::InternalUpper, position));
					f.blocks(1, {sysex(dump)});
				},
				true},
			{"single import", [&](Instance& f) { ASSERT_TRUE(f.plugin->setSingle(position, narrow)); }, true},
			{"page import over the current single",
				[&](Instance& f)
				{
					std::vector<SinglePreset> page;
					for (unsigned i = 0; i < 32; ++i)
						page.push_back(f.single(i));
					page[position] = narrow;
					ASSERT_TRUE(f.plugin->setSingles(0, page));
				},
				true},
			{"whole state with the same current position",
				[&](Instance& f)
				{
					Instance other;
					ASSERT_TRUE(other.plugin->setSingle(position, narrow));
					other.plugin->setCurrentSingleIndex(position);
					std::vector<uint8_t> chunk;
					ASSERT_TRUE(other.plugin->getState(chunk));
					ASSERT_TRUE(f.plugin->setState(chunk));
				},
				true},
			{"program chunk (a host's preset) of the current single",
				[&](Instance& f)
				{
					Instance other;
					ASSERT_TRUE(other.plugin->setSingle(0, narrow));
					std::vector<uint8_t> program;
					ASSERT_TRUE(other.plugin->getCurrentSingle(program));
					ASSERT_TRUE(f.plugin->setCurrentSingle(program));
				},
				true},
			{"received bend depth change", [&](Instance& f) { f.blocks(1, {sysex(parameterChange(Param_PitchBendDepth, 2))}); }, true},
			{"factory restore", [&](Instance& f) { ASSERT_TRUE(f.plugin->restoreFactorySingle(position)); }, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.way);
			Instance f;
			ASSERT_TRUE(f.plugin->setSingle(position, wide));
			f.plugin->setCurrentSingleIndex(position);
			f.blocks(2);
			// With a range of 12: 440 × 2^(12 × 8191/8192 / 12) is just under 880 Hz.
			EXPECT_NEAR(bentUpFrequency(f), 440.0 * std::exp2(12.0 * 8191.0 / 8192.0 / 12.0), 0.5);

			c.replace(f);
			f.blocks(2);
			ASSERT_EQ(f.plugin->getCurrentSingleIndex(), position);
			const SinglePreset now = f.plugin->getCurrentSingle();
			// The depth must have left 12, otherwise the range check below would prove nothing.
			ASSERT_NE(now.pitchBendDepth, 12);
			{
				// The engine is reached directly here, so its mutex is held while the synth is
				// read.
				std::lock_guard<EngineMutex> lock(PluginTestAccess::engineLock(*f.plugin));
				Engine& engine = PluginTestAccess::engine(*f.plugin);
				EXPECT_EQ(EngineTestAccess::synth(engine).getPitchBendRange(), now.pitchBendDepth);
			}
			if (c.plain)
			{
				EXPECT_EQ(now, narrow);
				// With a range of 2 the bent pitch is 440 × 2^(2 × 8191/8192 / 12), about 494 Hz.
				EXPECT_NEAR(bentUpFrequency(f), 440.0 * std::exp2(2.0 * 8191.0 / 8192.0 / 12.0), 0.5);
			}
		}
	}
}
