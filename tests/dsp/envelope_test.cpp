/*
 * Tests the envelope Env by driving it one sample at a time. start() takes a delay in samples and
 * an attack time, each process() call takes the decay time, sustain level and rate and returns the
 * output, and release() takes a release time. The tests read state() and level() between calls and
 * compare how many steps a segment takes with its time multiplied by Rate. The death tests exist
 * only in builds without NDEBUG.
 */
#include "k1lib/voice/k1envelope.h"
#include "k1lib/voice/tables.h"

#include <gtest/gtest.h>

#include <cmath>

using k1lib::Env;

namespace
{
	// Sample rate for every call; a segment of t seconds should take about t × Rate steps, e.g.
	// 0.01 s gives 499.2.
	constexpr float Rate = 49920.0f;

	// Steps until the envelope reaches 'state' (or gives up); returns the number of steps taken.
	int runUntil(Env& env, int state, float decay, float sustain, int limit = 10000000)
	{
		int n = 0;
		// The limit stops the loop if the state never comes; the count then equals the limit and
		// the caller's step check fails. The call that enters the state is counted.
		while (env.state() != state && n < limit)
		{
			env.process(decay, sustain, Rate);
			++n;
		}
		return n;
	}
}

TEST(Envelope, ConstructedFinished)
{
	Env env;
	EXPECT_TRUE(env.isFinished());
	EXPECT_EQ(env.level(), 0.0f);
}

TEST(Envelope, DelayKeepsSourceSilentForExactlyItsSamples)
{
	// Expected silent calls: 0 for delay 0, 0 for 1, 1 for 2 and 99 for 100.
	for (unsigned delay : {0u, 1u, 2u, 100u})
	{
		Env env;
		env.start(delay, 0.01f);
		unsigned silent = 0;
		for (;;)
		{
			const float out = env.process(0.1f, 0.5f, Rate);
			if (!env.inDelay())
			{
				EXPECT_EQ(out, 0.0f); // positive attack time: the attack starts at 0
				break;
			}
			EXPECT_EQ(out, 0.0f);
			++silent;
		}
		// the attack starts in the sample whose count is no longer below the delay
		EXPECT_EQ(silent, delay == 0 ? 0u : delay - 1) << delay;
		EXPECT_EQ(env.state(), Env::Attack);
	}
}

TEST(Envelope, AttackZeroIsFullAtOnceThenDecays)
{
	Env env;
	env.start(0, 0.0f);
	// A zero attack time gives 1.0 at once while still reporting Attack; the decay only starts on
	// the next call.
	EXPECT_EQ(env.process(0.5f, 0.5f, Rate), 1.0f);
	EXPECT_EQ(env.state(), Env::Attack);
	EXPECT_EQ(env.process(0.5f, 0.5f, Rate), 1.0f); // enters the decay from 1.0
	EXPECT_EQ(env.state(), Env::Decay);
	EXPECT_LT(env.process(0.5f, 0.5f, Rate), 1.0f);
}

TEST(Envelope, SegmentTimingMatchesItsSampleCount)
{
	struct Case
	{
		float attack, decay, sustain;
	};
	const Case cases[] = {{0.01f, 0.1f, 0.25f}, {0.5f, 1.0f, 0.01f}, {2.0f, 0.02f, 0.5f}};
	for (const auto& c : cases)
	{
		Env env;
		env.start(0, c.attack);
		// With a zero delay this first call already moves into the attack, so runUntil counts only
		// attack steps.
		env.process(c.decay, c.sustain, Rate); // leaves the delay
		const int attackSteps = runUntil(env, Env::Decay, c.decay, c.sustain);
		const double attackN = c.attack * Rate;
		// Tolerance is 0.2% plus 2 steps: for a 0.5 s attack, 24960 ± 51.92.
		EXPECT_NEAR(attackSteps, attackN, attackN * 0.002 + 2) << c.attack;
		// The attack hands over to the decay at about 0.999, not at 1.0.
		EXPECT_NEAR(env.level(), 0.999f, 0.0005f);

		const int decaySteps = runUntil(env, Env::Sustain, c.decay, c.sustain);
		const double decayN = c.decay * Rate;
		EXPECT_NEAR(decaySteps, decayN, decayN * 0.002 + 2) << c.decay;
		EXPECT_LE(env.level(), c.sustain);
		EXPECT_GT(env.level(), c.sustain * 0.999f);

		// the sustain holds
		const float held = env.level();
		for (int i = 0; i < 1000; ++i)
			EXPECT_EQ(env.process(c.decay, c.sustain, Rate), held);

		env.release(c.decay, Rate);
		EXPECT_EQ(env.state(), Env::Release);
		const int releaseSteps = runUntil(env, Env::Finished, c.decay, c.sustain);
		const double releaseN = c.decay * Rate; // the release curve is fitted to its own start level
		EXPECT_NEAR(releaseSteps, releaseN, releaseN * 0.002 + 2);
		// The release ends between 0.00099 and 0.001 rather than at zero.
		EXPECT_LE(env.level(), 0.001f);
		EXPECT_GT(env.level(), 0.00099f);
		EXPECT_TRUE(env.isFinished());
	}
}

TEST(Envelope, SustainOneHoldsWhereTheAttackEnded)
{
	{
		Env env;
		env.start(0, 0.01f);
		// With sustain 1.0 there is nothing to decay: one call after the attack ends the envelope
		// is in Sustain and holds the attack's end level unchanged.
		env.process(0.2f, 1.0f, Rate);
		runUntil(env, Env::Decay, 0.2f, 1.0f);
		const float end = env.level();
		EXPECT_NEAR(end, 0.999f, 0.0005f);
		env.process(0.2f, 1.0f, Rate);
		EXPECT_EQ(env.state(), Env::Sustain);
		EXPECT_EQ(env.level(), end);
	}
	{
		Env env;
		env.start(0, 0.0f);
		runUntil(env, Env::Sustain, 0.2f, 1.0f, 10);
		EXPECT_EQ(env.state(), Env::Sustain);
		EXPECT_EQ(env.level(), 1.0f);
	}
}

TEST(Envelope, ReleaseDuringDelayFinishesSilently)
{
	Env env;
	env.start(1000, 0.01f);
	for (int i = 0; i < 10; ++i)
		env.process(0.1f, 0.5f, Rate);
	// Released while still in the delay, the envelope finishes at once with level 0 and keeps
	// returning 0.
	env.release(0.3f, Rate);
	EXPECT_TRUE(env.isFinished());
	EXPECT_EQ(env.level(), 0.0f);
	EXPECT_EQ(env.process(0.1f, 0.5f, Rate), 0.0f);
}

TEST(Envelope, ReleaseDuringAttackContinuesFromTheOutput)
{
	Env env;
	env.start(0, 1.0f);
	float out = 0.0f;
	// 2000 samples into a 1 s attack (49920 samples) the output is only partway up.
	for (int i = 0; i < 2000; ++i)
		out = env.process(0.1f, 0.5f, Rate);
	ASSERT_EQ(env.state(), Env::Attack);
	ASSERT_GT(out, 0.01f);
	ASSERT_LT(out, 0.9f);
	env.release(0.1f, Rate);
	EXPECT_EQ(env.state(), Env::Release);
	const float next = env.process(0.1f, 0.5f, Rate);
	// The first release step continues from the last attack output and falls by less than 1%.
	EXPECT_LT(next, out);
	EXPECT_GT(next, out * 0.99f);
}

TEST(Envelope, ReleaseWithoutTimeEndsAtMinimumLevel)
{
	Env env;
	env.start(0, 0.0f);
	env.process(0.1f, 0.5f, Rate);
	env.release(0.0f, Rate);
	EXPECT_TRUE(env.isFinished());
	// A zero release time finishes immediately at 0.001, the same level a timed release ends at.
	EXPECT_EQ(env.level(), 0.001f);
}

TEST(Envelope, ReleaseRestartsFromTheCurrentLevel)
{
	Env env;
	env.start(0, 0.0f);
	runUntil(env, Env::Sustain, 0.01f, 0.5f);
	env.release(1.0f, Rate);
	for (int i = 0; i < 100; ++i)
		env.process(0.01f, 0.5f, Rate);
	const float level = env.level();
	env.release(0.01f, Rate); // a faster release from where the first one got
	const int steps = runUntil(env, Env::Finished, 0.01f, 0.5f);
	// The second release still takes 0.01 × Rate = 499.2 steps (±1% plus 2) although it starts
	// below the sustain level.
	EXPECT_NEAR(steps, 0.01 * Rate, 0.01 * Rate * 0.01 + 2);
	EXPECT_LT(level, 0.5f);
}

#ifndef NDEBUG
TEST(EnvelopeDeathTest, DecayWithoutTimeNeedsFullSustain)
{
	Env env;
	env.start(0, 0.0f);
	// This call is the zero-time attack; the next enters a zero-time decay with sustain below 1,
	// which must trip the assertion with this message.
	env.process(0.0f, 0.5f, Rate);
	EXPECT_DEATH(env.process(0.0f, 0.5f, Rate), "this will sound bad, use a minimum decay instead");
}

TEST(EnvelopeDeathTest, CoefficientMustBeFinite)
{
	Env env;
	EXPECT_DEATH(env.initCoeff(1.0f, 0.001f, 0.1f, 0.0f), "isnan");
}
#endif

TEST(Envelope, CoefficientUsesDoubleLogarithmsOverASinglePrecisionSampleCount)
{
	// Every decay time of the table against several sustain levels: the first decay step must
	// be exactly 1 + coefficient with the segment length computed as a float product.
	int differsFromDoubleLength = 0;
	for (int d = 0; d <= 100; ++d)
		for (int s : {0, 37, 80, 99})
		{
			// Decay index 0 still has a positive time and sustain index 0 a positive level, so the
			// logarithm and the division below stay finite.
			const float decay = k1lib::envDecayTime(static_cast<uint8_t>(d));
			const float sustain = k1lib::envSustainLevel(static_cast<uint8_t>(s));
			Env env;
			env.start(0, 0.0f);
			env.process(decay, sustain, Rate); // attack, full at once
			env.process(decay, sustain, Rate); // enters the decay from 1.0
			env.process(decay, sustain, Rate); // first decay step
			const double logs = std::log(static_cast<double>(sustain)) - std::log(1.0);
			// The assertion below requires the length decay × Rate as a float product widened
			// afterwards; coeffDoubleLength multiplies in double for contrast.
			const float coeff = static_cast<float>(logs / static_cast<double>(decay * Rate));
			const float coeffDoubleLength = static_cast<float>(logs / (static_cast<double>(decay) * static_cast<double>(Rate)));
			// From 1.0 the first decay step adds level × coefficient, so the level must be exactly
			// 1 + coeff.
			ASSERT_EQ(env.level(), 1.0f + 1.0f * coeff) << d << " " << s;
			differsFromDoubleLength += coeff != coeffDoubleLength;
		}
	EXPECT_GT(differsFromDoubleLength, 0); // the cases do tell the two apart
}
