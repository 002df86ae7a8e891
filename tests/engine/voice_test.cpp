// Sources and voices: pitch, waveform choice, playback of one-shots, auto bend, vibrato fade,
// amplitude modulation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engineTestUtil.h"
#include "dsp/wavImage.h"
#include "k1lib/voice/source.h"
#include "k1lib/voice/tables.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	constexpr double Rate = Engine::ProcessingRate;

	// A wave ROM of the test's own. Single-cycle waveform 0 holds a constant half cycle of
	// (range + 1) x 0.1 in each of its five key ranges, so the first sample of a note tells the
	// range it plays; single-cycle waveform 1 is a sine. Among the sampled waveforms, 204 is a
	// one-shot ramp, 250 the same ramp reversed and 234 a loop of 16 sine cycles.
	std::vector<unsigned char> stepRom()
	{
		const double pi = 3.14159265358979323846;
		testwav::RomBuilder rom;
		rom.cue("");
		for (int block = 0; block < 5; ++block)
			rom.samples.insert(rom.samples.end(), 128, 0.1f * static_cast<float>(block + 1));
		rom.cue("");
		for (int block = 0; block < 5; ++block)
			for (int j = 0; j < 128; ++j)
				rom.samples.push_back(static_cast<float>(std::sin(pi * j / 128.0)));
		for (const char* label : {"w205", "w251r"})
		{
			rom.cue(label);
			for (int j = 0; j < 4096; ++j)
				rom.samples.push_back(static_cast<float>(j + 1) / 4096.0f);
		}
		rom.cue("w235");
		for (int j = 0; j < 4096; ++j)
			rom.samples.push_back(static_cast<float>(std::sin(2.0 * pi * 16.0 * j / 4096.0)));
		rom.cue("");
		return rom.image();
	}

	// An engine that plays the test's wave ROM.
	struct StepRomFixture : EngineFixture
	{
		StepRomFixture()
		{
			const auto rom = stepRom();
			engine->loadWaveforms(rom.data(), static_cast<unsigned>(rom.size()));
		}
	};

	// The frequency of samples [from, from + count) of a sine.
	double frequencyIn(const std::vector<float>& x, size_t from, size_t count)
	{
		return measuredFrequency(
			std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(from + count)), Rate);
	}

	double cents(double hz, double reference)
	{
		return 1200.0 * std::log2(hz / reference);
	}

	struct PitchCase
	{
		const char* what;
		int coarse;
		int fine;
		bool keyTrack;
		uint8_t key;
		double hz;
	};

	class SourcePitch : public ::testing::TestWithParam<PitchCase>
	{
	};

	TEST_P(SourcePitch, PlaysTheExpectedFrequency)
	{
		QuietLog quiet;
		const PitchCase& c = GetParam();
		StepRomFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].wave = 1;
		s.sources[0].coarse = c.coarse;
		s.sources[0].fine = c.fine;
		s.sources[0].keyTrack = c.keyTrack;
		f.play(s);

		f.send(midi(0x90, c.key, 100));
		f.render(25000);
		ASSERT_EQ(f.engine->getVoiceCount(), 1u);
		const double hz = measuredFrequency(f.left, Rate);
		EXPECT_NEAR(cents(hz, c.hz), 0.0, 0.1) << c.what << ": " << hz << " Hz";
	}

	INSTANTIATE_TEST_SUITE_P(Cases, SourcePitch,
		::testing::Values(PitchCase{"key 69", 84, 50, true, 69, 440.0}, PitchCase{"key 57", 84, 50, true, 57, 220.0},
			PitchCase{"fixed pitch, key 90", 84, 50, false, 90, 261.6255653},
			PitchCase{"fixed pitch, key 30", 84, 50, false, 30, 261.6255653},
			PitchCase{"fine 0", 84, 0, true, 69, 440.0 / std::pow(2.0, 1.0 / 12.0)},
			PitchCase{"fine 100", 84, 100, true, 69, 440.0 * std::pow(2.0, 1.0 / 12.0)}, PitchCase{"coarse 72", 72, 50, true, 69, 220.0}));

	TEST(Source, FastPowerOfTwoIsCloseToTheExactOne)
	{
		for (float x = -20.0f; x <= 10.0f; x += 0.013f)
			EXPECT_NEAR(fastPow2(x) / std::exp2(x), 1.0, 1e-4) << x;
	}

	TEST(Source, WaveformEntryFollowsThePitchRoundedUp)
	{
		QuietLog quiet;
		// the key ranges of a single-cycle waveform start at keys 48, 60, 72 and 84
		struct Case
		{
			uint8_t key;
			int fine;
			int range;
		};
		for (const Case c : {Case{71, 50, 2}, Case{71, 65, 3}, Case{47, 50, 0}, Case{48, 50, 1}, Case{127, 100, 4}, Case{0, 0, 0},
				 Case{83, 50, 3}, Case{83, 51, 4}})
		{
			StepRomFixture f;
			SinglePreset s = plainSingle();
			s.sources[0].fine = c.fine;
			f.play(s);
			f.send(midi(0x90, c.key, 100));
			f.render(1);
			EXPECT_FLOAT_EQ(f.left[0], 0.1f * static_cast<float>(c.range + 1)) << int(c.key) << " fine " << c.fine;
		}
	}

	TEST(Source, SampledWaveformsAreRaisedByOctavesBelowTheirLowestPitch)
	{
		QuietLog quiet;
		// The same note at pitch 10 and at pitch 22: a sampled waveform plays both at pitch 22, a
		// single-cycle waveform keeps them an octave apart.
		for (const uint8_t wave : {uint8_t(234), uint8_t(1)})
		{
			double hz[2] = {};
			for (int i = 0; i < 2; ++i)
			{
				StepRomFixture f;
				SinglePreset s = plainSingle();
				s.sources[0].wave = wave;
				s.sources[0].coarse = static_cast<uint8_t>(i == 0 ? 84 - 59 : 84 - 47); // pitch 10 or 22 at key 69
				f.play(s);
				f.send(midi(0x90, 69, 100));
				f.render(40000);
				hz[i] = measuredFrequency(f.left, Rate);
			}
			EXPECT_NEAR(cents(hz[1], hz[0]), wave > 203 ? 0.0 : 1200.0, 0.5) << int(wave);
		}
	}

	TEST(Source, OneShotPlaysOnceThenStaysSilentAndReverseStartsAtTheEnd)
	{
		QuietLog quiet;
		StepRomFixture f;
		for (const uint8_t wave : {uint8_t(204), uint8_t(250)})
		{
			const SWaveform& w = f.engine->getWaveforms()[wave];
			ASSERT_FALSE(w.looped);
			ASSERT_EQ(w.reverse, wave == 250);
			SinglePreset s = plainSingle();
			s.sources[0].wave = wave;
			s.sources[0].coarse = 127; // plays fast: the one-shot ends soon
			f.play(s);
			f.send(midi(0x90, 69, 127));
			f.render(20000);

			// the first value read is the first sample in playing order
			const SWaveformKey& key = w.keys[127];
			EXPECT_EQ(f.left[0], w.reverse ? key.data[key.length - 1] : key.data[0]) << int(wave);

			// the ramp plays once: it ends before the render does, in silence from then on
			size_t last = 0;
			for (size_t i = 0; i < f.left.size(); ++i)
				if (f.left[i] != 0.0f)
					last = i;
			ASSERT_GT(last, 100u);
			ASSERT_LT(last, f.left.size() - 2000);
			// forwards it rises to its end, reversed it falls to its start
			EXPECT_EQ(f.left[last / 2] > f.left[last / 4], !w.reverse) << int(wave);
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
		const auto image = testwav::image(testwav::fmt(1, 1, 50000, 8), testwav::Bytes().raw(data), {{1, 0, "w2"}, {2, 64, ""}});
		f.engine->loadWaveforms(image.data(), static_cast<unsigned>(image.size()));
		ASSERT_EQ(f.engine->getWaveforms()[0].keys[60].length, 0u);
		ASSERT_EQ(f.engine->getWaveforms()[1].keys[60].length, 64u);

		struct Case
		{
			uint8_t wave;
			bool sounds;
		};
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

			// the envelope still runs: the note ends after its release
			f.send(midi(0x80, 60, 0));
			f.render(static_cast<int>(0.5f * Engine::ProcessingRate));
			EXPECT_EQ(f.engine->getVoiceCount(), 0u) << int(c.wave);
		}
	}

	TEST(Source, EnvelopeDelayKeepsTheSourceSilentAndStill)
	{
		QuietLog quiet;
		StepRomFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].envDelay = 20;
		s.sources[0].coarse = 60; // pitch 45 at key 69: the first range, 0.1
		f.play(s);
		f.send(midi(0x90, 69, 100));
		const uint32_t delay = static_cast<uint32_t>(envDelayTime(20) * Engine::ProcessingRate);
		ASSERT_GT(delay, 10u);
		f.render(static_cast<int>(delay) + 4);
		for (uint32_t i = 0; i + 1 < delay; ++i)
			ASSERT_EQ(f.left[i], 0.0f) << i;
		// the waveform starts from its start position when the delay ends (attack 0: full level)
		EXPECT_FLOAT_EQ(f.left[delay - 1], 0.1f);
	}

	TEST(Source, VelocityLevelModulationAndFastRelease)
	{
		QuietLog quiet;
		StepRomFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].levelModVel = 100;
		s.sources[0].coarse = 60;
		f.play(s);
		f.send(midi(0x90, 69, 64));
		f.render(1);
		const float g = velocityToGain(64, 0);
		EXPECT_FLOAT_EQ(f.left[0], 0.1f * envLevel(static_cast<uint8_t>(static_cast<int>(g * 100.0f + 0.5f))));

		// release value 7 ends in about 0.02 s whatever the single's release
		f.render(100);
		f.engine->processMidiNoteOn(70, 100); // Poly 2: a second voice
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

	// The pitch a sine note plays in samples [from, from + count), in semitones above `reference` Hz.
	double semitonesIn(const std::vector<float>& x, size_t from, size_t count, double reference)
	{
		return cents(frequencyIn(x, from, count), reference) / 100.0;
	}

	TEST(Voice, AutoBendDepthFollowsVelocity)
	{
		QuietLog quiet;
		// +12 semitones, grown by half for the hardest note with velocity-to-depth +50, kept for
		// velocity 64
		struct Case
		{
			uint8_t velocity;
			double depth;
		};
		for (const Case c : {Case{127, 18.0}, Case{64, 12.0}})
		{
			StepRomFixture f;
			SinglePreset s = plainSingle();
			s.sources[0].wave = 1;
			s.autoBendDepth = 100;
			s.velToDepth = 100;
			s.autoBendTime = 40;
			f.play(s);
			f.send(midi(0x90, 60, c.velocity));
			f.render(400);
			// the bend falls by depth / time per second: over the first 400 samples by about 1 %
			const double time = envDelayTime(40);
			const double mean = c.depth * (1.0 - 200.0 / Rate / time);
			EXPECT_NEAR(semitonesIn(f.left, 0, 400, 261.6255653), mean, 0.1) << int(c.velocity);
		}
	}

	TEST(Voice, AutoBendReturnsToZeroThenVibratoFadesIn)
	{
		QuietLog quiet;
		StepRomFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].wave = 1;
		s.sources[0].coarse = 96; // key 60 plays key 72, 523 Hz: many cycles in a short window
		s.autoBendDepth = 80; // +, some semitones
		s.autoBendTime = 30;
		s.vibratoDepth = 80;
		s.lfoShape = 2; // square: the vibrato is 0 or its full depth
		s.lfoSpeed = 0; // a cycle of 12.32 s: full depth from 6.16 s on
		f.play(s);
		const double time = envDelayTime(30);
		const double depth = vibratoDepth(30);
		const double bend = autoBendDepth(30);
		const double base = 523.2511306;

		// the LFO's square reaches its upper half after half a cycle
		f.render(static_cast<int>(6.3 * Rate));
		f.send(midi(0x90, 60, 100));
		f.render(static_cast<int>(5.0 * time * Rate));
		const size_t window = 800;
		auto at = [&](double t) { return static_cast<size_t>(t * time * Rate); };
		// the auto bend starts at its depth and falls linearly...
		EXPECT_NEAR(semitonesIn(f.left, at(0.25), window, base), bend * (1.0 - 0.25 - 0.5 * window / Rate / time), 0.1);
		EXPECT_NEAR(semitonesIn(f.left, at(0.5), window, base), bend * (1.0 - 0.5 - 0.5 * window / Rate / time), 0.1);
		// ...to 0 at the auto-bend time, when the vibrato begins to fade in over twice that time
		EXPECT_NEAR(semitonesIn(f.left, at(1.0), window, base), depth * 0.25 * window / Rate / time, 0.1);
		EXPECT_NEAR(semitonesIn(f.left, at(2.0), window, base), depth * (0.5 + 0.25 * window / Rate / time), 0.1);
		// full vibrato after three auto-bend times
		EXPECT_NEAR(semitonesIn(f.left, at(3.5), window, base), depth, 0.05);
	}

	TEST(Voice, WithoutAutoBendTheVibratoActsAtOnce)
	{
		QuietLog quiet;
		StepRomFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].wave = 1;
		s.sources[0].coarse = 96;
		s.autoBendDepth = 100;
		s.vibratoDepth = 80;
		s.lfoShape = 2;
		s.lfoSpeed = 0;
		f.play(s);
		f.render(static_cast<int>(6.3 * Rate));
		f.send(midi(0x90, 60, 100));
		f.render(3000);
		// a depth of 100 would bend by 12 semitones: the note starts at the full vibrato instead
		EXPECT_NEAR(semitonesIn(f.left, 0, 1500, 523.2511306), vibratoDepth(30), 0.05);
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
		// Each source plays waveform 0 in another key range, so its first sample tells which
		// sources sound and which modulate: S1 0.1, S2 0.2, S3 0.3, S4 0.4.
		const uint8_t coarse[4] = {60, 76, 84, 100};
		for (const Case& c : cases)
		{
			StepRomFixture f;
			SinglePreset s = plainSingle();
			s.sourceMode = c.sourceMode;
			for (int i = 0; i < 4; ++i)
			{
				s.sourceMute[i] = c.mute[i];
				s.sources[i].coarse = coarse[i];
			}
			s.ampModS1S2 = c.ampMod12;
			s.ampModS3S4 = c.ampMod34;
			f.play(s);
			f.send(midi(0x90, 60, 100));
			ASSERT_EQ(f.engine->getVoiceCount(), 1u) << c.what;
			f.render(1);

			// the entries' raw values, the carriers multiplied by their modulators, summed with
			// their gains
			std::vector<float> raw;
			for (int n : c.numbers)
				raw.push_back(0.1f * static_cast<float>(n + 1));
			for (const auto& link : c.links)
				raw[link.first] *= raw[link.second];
			float expected = 0.0f;
			for (size_t i = 0; i < raw.size(); ++i)
				expected += raw[i] * c.gains[i];
			EXPECT_NEAR(f.left[0], expected, 1e-6) << c.what;

			// a voice without sources is gone after its first sample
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
		b.sourceMute[0] = true; // S1 silent, but its waveform modulates S2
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
		const float g = envLevel(100) * volume(99);
		for (size_t i = 10; i < 500; ++i)
			ASSERT_NEAR(fm.left[i], f1.left[i] * f2.left[i] / g, 1e-5) << i;
	}
}
