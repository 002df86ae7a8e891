/*
 * Declares the synth's lookup tables, defined elsewhere, with inline accessors that index them
 * directly and do no range checks. Each caller must keep its index inside the table's declared
 * size. Several accessors share one table: frequency key scaling, auto-bend depth and pressure to
 * frequency all read vibDepth.
 */
#pragma once

#include <cstdint>

namespace k1lib
{
	extern const float volumeToGain[100];
	extern const float pressureToEnvLvl[128];
	extern const float vibDepth[51];
	extern const float ksCurve[305];
	extern const float envSustainLevelToGain[101];
	extern const float envLevelToGain[101];
	extern const float lfoSpeedToSeconds[101];
	extern const float envAttackToSeconds[101];
	extern const float envDecayToSeconds[101];
	extern const float envDelayToSeconds[101];
	extern const float velocityToGainCurve[1024];

	/* The curve table holds eight rows of 128 velocities, so curve must be 0..7 and velocity
	   0..127; for example, curve 2 and velocity 100 read entry 356. */
	inline float velocityToGain(uint8_t velocity, uint8_t curve)
	{
		return velocityToGainCurve[curve * 128 + velocity];
	}
	inline float envDelayTime(uint8_t v)
	{
		return envDelayToSeconds[v];
	}
	inline float envDecayTime(uint8_t v)
	{
		return envDecayToSeconds[v];
	}
	inline float envAttackTime(uint8_t v)
	{
		return envAttackToSeconds[v];
	}
	/* Returns the reciprocal of the table's time for v, which gives cycles per second. */
	inline float lfoSpeed(uint8_t v)
	{
		return 1.0f / lfoSpeedToSeconds[v];
	}
	inline float envLevel(uint8_t v)
	{
		return envLevelToGain[v];
	}
	inline float envSustainLevel(uint8_t v)
	{
		return envSustainLevelToGain[v];
	}
	inline float vibratoDepth(uint8_t v)
	{
		return vibDepth[v];
	}
	/* These three share vibDepth's 51 entries, so v must be a magnitude 0..50. */
	inline float ksToFreq(uint8_t v)
	{
		return vibratoDepth(v);
	}
	inline float autoBendDepth(uint8_t v)
	{
		return vibratoDepth(v);
	}
	inline float pressureToFreq(uint8_t v)
	{
		return vibratoDepth(v);
	}
	inline float pressureToEnvLevel(uint8_t v)
	{
		return pressureToEnvLvl[v];
	}
	inline float volume(uint8_t v)
	{
		return volumeToGain[v];
	}
	float genericDepthModToLevel(int depth);
	float ksCurveMod(uint8_t key, uint8_t curve, bool stepAsSwitch);
}
