// Sources and voices: pitch, waveform choice, playback of one-shots, auto bend, vibrato fade,
// amplitude modulation.

#include <gtest/gtest.h>

#include <cmath>

#include "engineTestUtil.h"
#include "../dsp/wavImage.h"
#include "k1lib/source.h"
#include "k1lib/tables.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	struct PitchCase
	{
		const char* what;
		int coarse;
		int fine;
		bool keyTrack;
		uint8_t key;
		double hz;
	};

	class SourcePitch : public ::testing::TestWithParam<PitchCase> {};

	TEST_P(SourcePitch, PlaysTheExpectedFrequency)
	{
		QuietLog quiet;
		const PitchCase& c = GetParam();
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].coarse = c.coarse;
		s.sources[0].fine = c.fine;
		s.sources[0].keyTrack = c.keyTrack;
		f.play(s);

		f.send(midi(0x90, c.key, 100));
		f.render(2);
		ASSERT_EQ(f.engine->getVoiceCount(), 1u);
		const double hz = sourceFrequency(f.voice().getSourceEntry(0));
		EXPECT_NEAR(1200.0 * std::log2(hz / c.hz), 0.0, 0.1) << c.what << ": " << hz << " Hz";
	}

	INSTANTIATE_TEST_SUITE_P(Cases, SourcePitch, ::testing::Values(
		PitchCase{"key 69", 84, 50, true, 69, 440.0},
		PitchCase{"key 57", 84, 50, true, 57, 220.0},
		PitchCase{"fixed pitch, key 90", 84, 50, false, 90, 261.6255653},
		PitchCase{"fixed pitch, key 30", 84, 50, false, 30, 261.6255653},
		PitchCase{"fine 0", 84, 0, true, 69, 440.0 / std::pow(2.0, 1.0 / 12.0)},
		PitchCase{"fine 100", 84, 100, true, 69, 440.0 * std::pow(2.0, 1.0 / 12.0)},
		PitchCase{"coarse 72", 72, 50, true, 69, 220.0}));

	TEST(Source, FastPowerOfTwoIsCloseToTheExactOne)
	{
		for (float x = -20.0f; x <= 10.0f; x += 0.013f)
			EXPECT_NEAR(fastPow2(x) / std::exp2(x), 1.0, 1e-4) << x;
	}

	TEST(Source, WaveformEntryFollowsThePitchRoundedUp)
	{
		QuietLog quiet;
		struct Case { uint8_t key; int fine; unsigned entry; };
		for (const Case c : {Case{71, 50, 71}, Case{71, 65, 72}, Case{47, 50, 47}, Case{48, 50, 48}, Case{127, 100, 127}, Case{0, 0, 0}})
		{
			EngineFixture f;
			SinglePreset s = plainSingle();
			s.sources[0].fine = c.fine;
			f.play(s);
			f.send(midi(0x90, c.key, 100));
			const Source& src = f.voice().getSourceEntry(0);
			const SWaveform& wf = f.engine->getWaveforms()[0];
			EXPECT_EQ(src.getWaveData(), wf.keys[c.entry].data) << int(c.key) << " fine " << c.fine;
		}

		// keys 71 and 72 sit in different key ranges of a single-cycle waveform
		EngineFixture f;
		EXPECT_NE(f.engine->getWaveforms()[0].keys[71].data, f.engine->getWaveforms()[0].keys[72].data);
	}

	TEST(Source, SampledWaveformsAreRaisedByOctavesBelowTheirLowestPitch)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].wave = 210;
		s.sources[0].coarse = 84 - 59;	// pitch 10 at key 69
		f.play(s);
		f.send(midi(0x90, 69, 100));
		f.render(2);
		const double hz = sourceFrequency(f.voice().getSourceEntry(0));
		EXPECT_NEAR(1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (22.0 - 69.0) / 12.0))), 0.0, 0.1);

		// a single-cycle waveform is never raised
		s.sources[0].wave = 0;
		f.play(s);
		f.send(midi(0x90, 69, 100));
		f.render(2);
		const double low = sourceFrequency(f.voice().getSourceEntry(0));
		EXPECT_NEAR(1200.0 * std::log2(low / (440.0 * std::pow(2.0, (10.0 - 69.0) / 12.0))), 0.0, 0.1);
	}

	// Finds a waveform by its flags.
	int findWave(const Waveforms& w, bool looped, bool reverse)
	{
		for (int i = 204; i < 256; ++i)
			if (w[static_cast<uint8_t>(i)].looped == looped && w[static_cast<uint8_t>(i)].reverse == reverse && !w[static_cast<uint8_t>(i)].alternate)
				return i;
		return -1;
	}

	TEST(Source, OneShotPlaysOnceThenStaysSilentAndReverseStartsAtTheEnd)
	{
		QuietLog quiet;
		EngineFixture f;
		for (const bool reverse : {false, true})
		{
			const int wave = findWave(f.engine->getWaveforms(), false, reverse);
			ASSERT_GE(wave, 0);
			SinglePreset s = plainSingle();
			s.sources[0].wave = static_cast<uint8_t>(wave);
			s.sources[0].coarse = 127;	// plays fast: the one-shot ends soon
			f.play(s);
			f.send(midi(0x90, 69, 127));

			const Voice& v = f.voice();
			const Source& src = v.getSourceEntry(0);
			const SWaveformKey& key = f.engine->getWaveforms()[static_cast<uint8_t>(wave)].keys[127];
			ASSERT_GT(key.length, 0u);

			// the first value read is the first sample in playing order
			Source probe(*f.engine, 0);
			probe.init(69, 127, Engine::ProcessingRate);
			float l = 0, r = 0, g = 0;
			probe.process(&l, &r, g, v);
			EXPECT_EQ(l, reverse ? key.data[key.length - 1] : key.data[0]) << "reverse " << reverse;

			int n = 0;
			while (!src.hasEnded() && n < 400000)
			{
				f.render(1000);
				n += 1000;
			}
			ASSERT_TRUE(src.hasEnded());
			EXPECT_LT(src.getPhase(), key.length + 64.0);
			f.render(2000);
			for (float x : f.left)
				ASSERT_EQ(x, 0.0f);
			f.engine->clearAllVoices();
		}
	}

	TEST(Source, UndefinedWaveformIsSilentAndTheVoiceStillEnds)
	{
		QuietLog quiet;
		EngineFixture f;
		// A tiny wave ROM: one 64-sample region defines waveform 2; every other one, waveform 1
		// among them, stays undefined (no data, length 0).
		const std::vector<unsigned char> data(128, 200);
		const auto image = testwav::image(testwav::fmt(1, 1, 50000, 8), testwav::Bytes().raw(data),
										  {{1, 0, "w2"}, {2, 64, ""}});
		f.engine->loadWaveforms(image.data(), static_cast<unsigned>(image.size()));
		ASSERT_EQ(f.engine->getWaveforms()[0].keys[60].length, 0u);
		ASSERT_EQ(f.engine->getWaveforms()[1].keys[60].length, 64u);

		struct Case { uint8_t wave; bool sounds; };
		for (const Case c : {Case{0, false}, Case{1, true}, Case{234, false}})
		{
			SinglePreset s = plainSingle();
			s.sources[0].wave = c.wave;
			f.play(s);
			f.send(midi(0x90, 60, 100));
			ASSERT_EQ(f.engine->getVoiceCount(), 1u);
			f.render(50);
			bool any = false;
			for (float x : f.left)
				any |= x != 0.0f;
			EXPECT_EQ(any, c.sounds) << int(c.wave);
			EXPECT_EQ(f.voice().getSourceEntry(0).hasEnded(), !c.sounds) << int(c.wave);

			// the envelope still runs: the note ends after its release
			f.send(midi(0x80, 60, 0));
			f.render(static_cast<int>(0.5f * Engine::ProcessingRate));
			EXPECT_EQ(f.engine->getVoiceCount(), 0u) << int(c.wave);
		}
	}

	TEST(Source, EnvelopeDelayKeepsTheSourceSilentAndStill)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].envDelay = 20;
		f.play(s);
		f.send(midi(0x90, 69, 100));
		const uint32_t delay = static_cast<uint32_t>(envDelayTime(20) * Engine::ProcessingRate);
		ASSERT_GT(delay, 10u);
		f.render(static_cast<int>(delay) - 2);
		for (float x : f.left)
			ASSERT_EQ(x, 0.0f);
		EXPECT_EQ(f.voice().getSourceEntry(0).getPhase(), 0.0);
		f.render(4);
		EXPECT_GT(f.voice().getSourceEntry(0).getPhase(), 0.0);
	}

	TEST(Source, VelocityLevelModulationAndFastRelease)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].levelModVel = 100;
		f.play(s);
		f.send(midi(0x90, 69, 64));
		const float g = velocityToGain(64, 0);
		EXPECT_EQ(f.voice().getSourceEntry(0).getLevelGain(), envLevel(static_cast<uint8_t>(static_cast<int>(g * 100.0f + 0.5f))));

		// release value 7 ends in about 0.02 s whatever the single's release
		f.render(100);
		f.engine->processMidiNoteOn(70, 100);	// Poly 2: a second voice
		f.render(100);
		auto& voices = const_cast<std::list<Voice>&>(f.engine->getVoices());
		voices.back().onNoteOff(127, 7);
		int n = 0;
		while (f.engine->getVoiceCount() == 2 && n < 5000)
		{
			f.render(1);
			++n;
		}
		EXPECT_NEAR(n, envDecayTime(7) * Engine::ProcessingRate, 0.3 * envDecayTime(7) * Engine::ProcessingRate);
	}

	TEST(Voice, AutoBendDepthFollowsVelocity)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.autoBendDepth = 100;
		s.velToDepth = 100;
		s.autoBendTime = 40;
		f.play(s);
		f.send(midi(0x90, 60, 127));
		EXPECT_FLOAT_EQ(f.voice().getAutoBendDepth(), 18.0f);
		f.render(1);
		EXPECT_FLOAT_EQ(f.voice().getPitchModulation(), 18.0f);
	}

	TEST(Voice, AutoBendReturnsToZeroThenVibratoFadesIn)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.autoBendDepth = 80;	// +, some semitones
		s.autoBendTime = 30;
		s.vibratoDepth = 80;
		s.lfoSpeed = 100;
		f.play(s);
		f.send(midi(0x90, 60, 100));
		const float time = f.voice().getAutoBendTime();
		ASSERT_NEAR(time, envDelayTime(30), 1e-6);
		const float depth = f.voice().getAutoBendDepth();
		const float rate = Engine::ProcessingRate;

		for (int n = 0; n < static_cast<int>(4.0f * time * rate); ++n)
		{
			f.render(1);
			const float t = static_cast<float>(n) / rate / time;
			const float a = std::min(std::max(1.0f - t, 0.0f), 1.0f);
			const float b = std::min(std::max((t - 1.0f) * 0.5f, 0.0f), 1.0f);
			const float expected = std::trunc(a * depth * 128.0f) / 128.0f + b * f.engine->getVibratoValue();
			ASSERT_NEAR(f.voice().getPitchModulation(), expected, 1e-4) << n;
		}
		// full vibrato after three auto-bend times
		EXPECT_FLOAT_EQ(f.voice().getPitchModulation(), f.engine->getVibratoValue());
	}

	TEST(Voice, WithoutAutoBendTheVibratoActsAtOnce)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.autoBendDepth = 100;
		s.vibratoDepth = 100;
		f.play(s);
		f.send(midi(0x90, 60, 100));
		for (int n = 0; n < 3000; ++n)
		{
			f.render(1);
			ASSERT_EQ(f.voice().getPitchModulation(), f.engine->getVibratoValue());
		}
	}

	TEST(Voice, SourcesAndAmplitudeModulationLinks)
	{
		QuietLog quiet;
		struct Case
		{
			const char* what;
			int sourceMode;
			bool mute[4];
			int ampMod12;
			int ampMod34;
			std::vector<int> numbers;
			std::vector<float> gains;
			std::vector<std::pair<unsigned, unsigned>> links;
		};
		const Case cases[] = {
			{"two sources, S2 muted", 0, {false, true, false, false}, 1, 0, {0}, {1}, {}},
			{"S1 muted modulates S2", 0, {true, false, false, false}, 1, 0, {0, 1}, {0, 1}, {{1, 0}}},
			{"S1 sounds and modulates", 0, {false, false, false, false}, 2, 0, {0, 1}, {1, 1}, {{1, 0}}},
			{"S1 muted without modulation", 0, {true, false, false, false}, 0, 0, {1}, {1}, {}},
			{"four sources, S3 modulates S4", 1, {false, true, true, false}, 0, 1, {0, 2, 3}, {1, 0, 1}, {{2, 1}}},
			{"all muted", 1, {true, true, true, true}, 0, 0, {}, {}, {}},
		};
		for (const Case& c : cases)
		{
			EngineFixture f;
			SinglePreset s = plainSingle();
			s.sourceMode = c.sourceMode;
			for (int i = 0; i < 4; ++i)
				s.sourceMute[i] = c.mute[i];
			s.ampModS1S2 = c.ampMod12;
			s.ampModS3S4 = c.ampMod34;
			f.play(s);
			f.send(midi(0x90, 60, 100));
			ASSERT_EQ(f.engine->getVoiceCount(), 1u) << c.what;
			const Voice& v = f.voice();
			ASSERT_EQ(v.getSourceEntries(), c.numbers.size()) << c.what;
			for (unsigned i = 0; i < c.numbers.size(); ++i)
			{
				EXPECT_EQ(v.getSourceNumber(i), c.numbers[i]) << c.what;
				EXPECT_EQ(v.getSourceGain(i), c.gains[i]) << c.what;
			}
			ASSERT_EQ(v.getAmpModCount(), c.links.size()) << c.what;
			for (unsigned i = 0; i < c.links.size(); ++i)
				EXPECT_EQ(v.getAmpMod(i), c.links[i]) << c.what;

			// a voice without sources is gone after its first sample
			f.render(1);
			EXPECT_EQ(f.engine->getVoiceCount(), c.numbers.empty() ? 0u : 1u) << c.what;
		}
	}

	TEST(Voice, ModulatedSourceIsTheProductOfBothWaveforms)
	{
		QuietLog quiet;
		SinglePreset a = plainSingle();
		a.sourceMute[0] = false;
		a.sourceMute[1] = false;
		a.sources[1].wave = 3;
		SinglePreset b = a;
		b.sourceMute[0] = true;	// S1 silent, but its waveform modulates S2
		b.ampModS1S2 = 1;
		SinglePreset onlyS1 = a, onlyS2 = a;
		onlyS1.sourceMute[1] = true;
		onlyS2.sourceMute[0] = true;

		EngineFixture f1, f2, fm;
		f1.play(onlyS1);
		f2.play(onlyS2);
		fm.play(b);
		for (EngineFixture* f : {&f1, &f2, &fm})
		{
			f->send(midi(0x90, 60, 100));
			f->render(500);
		}
		// S1 and S2 run with identical envelopes (attack 0, sustain full): the product of the
		// two raw waveforms under one envelope gain g is (s1 g)(s2 g) / g
		const float g = fm.voice().getSourceEntry(1).getLevelGain() * volume(99);
		for (size_t i = 10; i < 500; ++i)
			ASSERT_NEAR(fm.left[i], f1.left[i] * f2.left[i] / g, 1e-5) << i;
	}
}
