// The vibrato LFO and the vibrato depth.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engineTestUtil.h"
#include "k1lib/voice/lfo.h"
#include "k1lib/voice/tables.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	constexpr float Rate = Engine::ProcessingRate;

	struct LfoFixture : EngineFixture
	{
		LfoFixture(int shape, int speed, int wheelMode = 0)
		{
			SinglePreset s = plainSingle();
			s.lfoShape = shape;
			s.lfoSpeed = speed;
			s.vibWheelMode = wheelMode;
			play(s);
		}
		Lfo& lfo() { return synth().getLfo(); }

		// Steps until the next step computes a new value (no hold running).
		void settle()
		{
			while (lfo().getHoldSamples() > 1)
				lfo().process(synth().getVoiceSettings(), Rate);
		}
	};

	TEST(Lfo, SpeedAndTheWheelInSpeedMode)
	{
		QuietLog quiet;
		struct Case
		{
			int speed, wheelMode, wheel, expectedIndex;
		};
		for (const Case c : {Case{0, 0, 127, 0}, Case{100, 0, 0, 100}, Case{80, 1, 127, 100}, Case{50, 1, 127, 82}, Case{50, 1, 0, 50}})
		{
			LfoFixture f(1, c.speed, c.wheelMode);
			f.send(midi(0xb0, 1, static_cast<uint8_t>(c.wheel)));
			f.lfo().setPhase(0.0f);
			f.lfo().process(f.synth().getVoiceSettings(), Rate);
			EXPECT_EQ(f.lfo().getPhase(), lfoSpeed(static_cast<uint8_t>(c.expectedIndex)) / Rate) << c.speed << " " << c.wheel;
		}
		EXPECT_NEAR(lfoSpeed(0), 0.0811688f, 1e-6f);
		EXPECT_NEAR(lfoSpeed(100), 12.7907f, 1e-4f);
	}

	TEST(Lfo, ShapesAtKnownPhases)
	{
		QuietLog quiet;
		// speed 0 moves the phase by only 1.6e-6 per sample
		struct Case
		{
			int shape;
			float phase;
			int value;
		};
		for (const Case c : {Case{0, 0.25f, 0}, Case{0, 0.0f, -63}, Case{0, 0.5f, 63}, Case{1, 0.75f, 32}, Case{1, 0.0f, -63},
				 Case{2, 0.49f, 0}, Case{2, 0.5f, 64}})
		{
			LfoFixture f(c.shape, 0);
			f.settle();
			f.lfo().setPhase(c.phase);
			const float out = f.lfo().process(f.synth().getVoiceSettings(), Rate);
			EXPECT_EQ(f.lfo().getValue(), c.value) << c.shape << " " << c.phase;
			EXPECT_EQ(out, static_cast<float>(c.value) / 64.0f);
		}
	}

	TEST(Lfo, HoldsEachNewValueFor17Milliseconds)
	{
		QuietLog quiet;
		LfoFixture f(1, 100); // a fast saw changes on almost every sample
		f.settle();
		f.lfo().setPhase(0.3f);
		f.lfo().process(f.synth().getVoiceSettings(), Rate);
		const int held = f.lfo().getValue();
		ASSERT_EQ(f.lfo().getHoldSamples(), 848);
		for (int i = 1; i < 848; ++i)
		{
			const float phase = f.lfo().getPhase();
			f.lfo().process(f.synth().getVoiceSettings(), Rate);
			ASSERT_EQ(f.lfo().getValue(), held) << i;
			ASSERT_NE(f.lfo().getPhase(), phase);
		}
		f.lfo().process(f.synth().getVoiceSettings(), Rate);
		EXPECT_NE(f.lfo().getValue(), held);
	}

	TEST(Lfo, RandomShapeDrawsOnlyWhenThePhaseWraps)
	{
		QuietLog quiet;
		LfoFixture f(3, 100);
		Random& random = f.synth().getRandom();
		random.seed(42);
		const int first = random.next();
		const int second = random.next();

		f.settle();
		random.seed(42);
		f.lfo().setPhase(0.1f);
		f.lfo().process(f.synth().getVoiceSettings(), Rate);
		EXPECT_EQ(random.next(), first); // nothing drawn

		f.settle();
		random.seed(42);
		f.lfo().setPhase(0.99999f);
		f.lfo().process(f.synth().getVoiceSettings(), Rate);
		EXPECT_LT(f.lfo().getPhase(), 0.5f);
		EXPECT_EQ(random.next(), second); // one value drawn
	}

	// Each synth has its own generator, which gives what a C program's rand() gives before and
	// after srand: the sequence of a freshly started program, whatever else draws numbers.
	TEST(Random, GivesTheSequenceOfTheCLibrarysGenerator)
	{
		for (const unsigned seed : {1u, 2u, 4242u, 0x80000001u})
		{
			Random random;
			if (seed != Random::DefaultSeed)
				random.seed(seed);
			std::srand(seed);
			for (int i = 0; i < 2000; ++i)
				ASSERT_EQ(random.next(), std::rand()) << "seed " << seed << ", value " << i;
		}
		Random a, b;
		for (int i = 0; i < 100; ++i)
			a.next();
		b.seed(Random::DefaultSeed);
		a.seed(Random::DefaultSeed);
		EXPECT_EQ(a.next(), b.next());
	}

	TEST(Vibrato, DepthFromSinglePressureAndWheel)
	{
		QuietLog quiet;
		struct Case
		{
			int depth, pressureDepth;
			uint8_t pressure;
			int wheelMode;
			uint8_t wheel;
			float expected;
		};
		const Case cases[] = {
			{50, 100, 127, 1, 0, 12.0f}, // pressure alone opens the full range
			{50, 0, 127, 1, 0, 0.0f}, // a negative pressure depth never passes zero
			{20, 50, 0, 0, 127, -2.0f}, // -3 semitones plus a full wheel
			{100, 50, 0, 0, 127, 12.0f}, // 13 limited to 12
			{80, 50, 0, 1, 127, 3.0f}, // the wheel sets the speed in mode 1, not the depth
			{20, 100, 127, 1, 0, -12.0f}, // widened in the direction of the depth: -3 - 12, limited
			{20, 0, 127, 1, 0, 0.0f}, // narrowed, never past zero
		};
		for (const Case& c : cases)
		{
			EngineFixture f;
			SinglePreset s = plainSingle();
			s.vibratoDepth = static_cast<uint8_t>(c.depth);
			s.pressureToVibrato = static_cast<uint8_t>(c.pressureDepth);
			s.vibWheelMode = c.wheelMode;
			f.play(s);
			f.send(midi(0xd0, c.pressure, 0));
			f.send(midi(0xb0, 1, c.wheel));
			const Vibrato vibrato;
			const VoiceSettings settings = f.synth().getVoiceSettings();
			EXPECT_FLOAT_EQ(vibrato.process(settings, 1.0f), c.expected) << c.depth << " " << c.pressureDepth;
			EXPECT_FLOAT_EQ(vibrato.process(settings, -0.5f), -0.5f * c.expected);
		}
	}
}
