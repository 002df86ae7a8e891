/*
 * Checks the voice lookup tables and their accessors: single entries compared bit for bit,
 * accessor edge cases, the key scaling and velocity curves, and whole tables pinned by a checksum
 * over their float bit patterns so that any changed entry fails. Working on raw bits, the checks
 * also catch an entry that differs only in its last bit or in the sign of zero.
 */
#include "k1lib/voice/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace k1lib;

namespace
{
	// Order-sensitive checksum over the bit patterns, so a single changed value shows.
	uint64_t checksum(const float* values, size_t count)
	{
		// Each float's 32 bits are XORed into the hash and the hash is then multiplied, so the
		// result depends on the order of the values as well as on each one.
		uint64_t h = 1469598103934665603ull;
		for (size_t i = 0; i < count; ++i)
		{
			uint32_t bits;
			// memcpy reads the float's bit pattern without reinterpreting the pointer.
			std::memcpy(&bits, &values[i], 4);
			h = (h ^ bits) * 1099511628211ull;
		}
		return h;
	}

	uint32_t bitsOf(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}
}

TEST(Tables, ListedValuesSpotChecks)
{
	struct Case
	{
		const float* table;
		int index;
		float expected;
	};
	// Neighbouring indexes such as 10 and 11 of pressureToEnvLvl, or 5 and 6 of envLevelToGain,
	// pin where a table turns from zero to nonzero.
	const Case cases[] = {
		{volumeToGain, 0, 0.0272823f},
		{volumeToGain, 53, 0.300275f},
		{volumeToGain, 99, 1.0f},
		{pressureToEnvLvl, 10, 0.0f},
		{pressureToEnvLvl, 11, 0.0000789106f},
		{pressureToEnvLvl, 63, 0.02907154f},
		{pressureToEnvLvl, 126, 0.9993467f},
		{pressureToEnvLvl, 127, 1.0f},
		{vibDepth, 10, 0.15f},
		{vibDepth, 11, 0.235f},
		{vibDepth, 45, 7.0f},
		{vibDepth, 50, 12.0f},
		{envSustainLevelToGain, 0, 0.00298182f},
		{envSustainLevelToGain, 62, 0.25022f},
		{envSustainLevelToGain, 100, 1.0f},
		{envLevelToGain, 5, 0.0f},
		{envLevelToGain, 6, 0.000282368f},
		{envLevelToGain, 79, 0.478589f},
		{envLevelToGain, 100, 1.0f},
		{lfoSpeedToSeconds, 0, 12.32f},
		{lfoSpeedToSeconds, 87, 0.0949285f},
		{lfoSpeedToSeconds, 100, 0.078182f},
		{envAttackToSeconds, 1, 0.00014285714f},
		{envAttackToSeconds, 36, 0.22916912f},
		{envAttackToSeconds, 100, 33.46957f},
		{envDecayToSeconds, 0, 0.00364583f},
		{envDecayToSeconds, 7, 0.02f},
		{envDecayToSeconds, 100, 164.2f},
		{envDelayToSeconds, 16, 0.065941f},
		{envDelayToSeconds, 76, 1.63215f},
		{envDelayToSeconds, 100, 12.0276f},
	};
	for (const auto& c : cases)
		EXPECT_EQ(bitsOf(c.table[c.index]), bitsOf(c.expected)) << "index " << c.index << " expected " << c.expected;
}

TEST(Tables, AccessorEdgeCases)
{
	// The expected values equal 1 / lfoSpeedToSeconds[0] = 1 / 12.32 and, within the tolerance, 1
	// / 0.078182.
	EXPECT_FLOAT_EQ(lfoSpeed(0), 0.0811688f);
	EXPECT_NEAR(lfoSpeed(100), 12.7907f, 1e-4f);
	EXPECT_EQ(envDecayTime(0), 0.00364583f);
	EXPECT_EQ(envAttackTime(0), 0.0f);
	EXPECT_EQ(envDelayTime(0), 0.0f);
	EXPECT_EQ(vibratoDepth(50), 12.0f);
	EXPECT_EQ(vibratoDepth(20), 1.0f);
	// These accessors return the vibDepth entry at the same index.
	EXPECT_EQ(ksToFreq(33), vibDepth[33]);
	EXPECT_EQ(autoBendDepth(44), vibDepth[44]);
	EXPECT_EQ(pressureToFreq(7), vibDepth[7]);
	EXPECT_EQ(pressureToEnvLevel(100), pressureToEnvLvl[100]);
	EXPECT_EQ(volume(75), volumeToGain[75]);
	EXPECT_EQ(envLevel(79), envLevelToGain[79]);
	EXPECT_EQ(envSustainLevel(0), envSustainLevelToGain[0]);
}

TEST(Tables, GenericDepthModToLevel)
{
	// The mapping is symmetric around 50, which gives 0; the distance from 50 selects a
	// pressureToEnvLvl entry: 1 gives index 2, 25 gives index 63, and 50 gives 1.0, the value at
	// index 127.
	EXPECT_EQ(genericDepthModToLevel(50), 0.0f);
	EXPECT_EQ(genericDepthModToLevel(0), 1.0f);
	EXPECT_EQ(genericDepthModToLevel(100), 1.0f);
	EXPECT_EQ(genericDepthModToLevel(75), pressureToEnvLvl[63]);
	EXPECT_EQ(genericDepthModToLevel(25), pressureToEnvLvl[63]);
	EXPECT_EQ(genericDepthModToLevel(51), pressureToEnvLvl[2]);
}

TEST(Tables, KeyScalingCurves)
{
	struct Case
	{
		int key, curve;
		bool stepAsSwitch;
		float expected;
	};
	// Keys outside a curve's range clamp to ±1, e.g. curve 0 gives −1 up to key 36 and +1 from key
	// 96, with 0 at key 66. For curve 4, stepAsSwitch turns the value below the step from −1 into
	// 0.
	const Case cases[] = {
		{20, 0, false, -1.0f},
		{36, 0, false, -1.0f},
		{66, 0, false, 0.0f},
		{96, 0, false, 1.0f},
		{127, 0, false, 1.0f},
		{37, 0, false, -0.967f},
		{67, 0, false, 0.033f},
		{37, 1, false, -0.999f},
		{48, 1, false, -0.938f},
		{72, 1, false, -0.438f},
		{84, 1, false, 0.0f},
		{90, 1, false, 0.5f},
		{40, 2, false, -0.667f},
		{60, 2, false, 0.5f},
		{68, 2, false, 0.646f},
		{80, 2, false, 0.817f},
		{91, 2, false, 0.947f},
		{92, 2, false, 0.957f},
		{127, 2, true, 1.0f},
		{54, 3, false, -1.0f},
		{55, 3, false, -0.917f},
		{66, 3, false, 0.0f},
		{78, 3, false, 1.0f},
		{60, 4, true, 0.0f},
		{66, 4, true, 1.0f},
		{60, 4, false, -1.0f},
		{66, 4, false, 1.0f},
		{0, 4, true, 0.0f},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ksCurveMod(static_cast<uint8_t>(c.key), static_cast<uint8_t>(c.curve), c.stepAsSwitch), c.expected)
			<< "key " << c.key << " curve " << c.curve;

	// every curve runs from -1 to +1 and never falls
	for (int curve = 0; curve < 5; ++curve)
	{
		// ksCurve holds the five curves one after another, 61 points each, 305 entries in all as
		// pinned below.
		EXPECT_EQ(ksCurve[curve * 61], -1.0f);
		EXPECT_EQ(ksCurve[curve * 61 + 60], 1.0f);
		for (int p = 1; p < 61; ++p)
			EXPECT_GE(ksCurve[curve * 61 + p], ksCurve[curve * 61 + p - 1]) << curve << " " << p;
	}
}

TEST(Tables, VelocityCurves)
{
	// Curve 7 gives 0 at velocity 127 but full gain at 64, 1 and 75.
	EXPECT_EQ(velocityToGain(127, 7), 0.0f);
	EXPECT_EQ(velocityToGain(64, 7), 1.0f);
	EXPECT_EQ(velocityToGain(1, 7), 1.0f);
	EXPECT_EQ(velocityToGain(75, 7), 1.0f);
	EXPECT_EQ(velocityToGain(78, 7), 0.5f);
	// Curve 0 matches a straight line from velocity 30 (gain 0) to 107 (gain 1): (64 − 30) / 77 =
	// 34/77; curve 1 matches the square root of a line from 21 to 107, √(43/86) at 64.
	EXPECT_EQ(velocityToGain(64, 0), 34.0f / 77.0f);
	EXPECT_EQ(velocityToGain(30, 0), 0.0f);
	EXPECT_EQ(velocityToGain(107, 0), 1.0f);
	EXPECT_EQ(velocityToGain(64, 1), static_cast<float>(std::sqrt(43.0 / 86.0)));
	EXPECT_EQ(velocityToGain(71, 2), 0.25f);
	EXPECT_EQ(velocityToGain(97, 4), 0.5f);
	EXPECT_EQ(velocityToGain(127, 3), 1.0f);
	EXPECT_EQ(velocityToGain(101, 5), 1.0f);
	EXPECT_EQ(velocityToGain(107, 6), 1.0f);
	for (int curve = 0; curve < 8; ++curve)
	{
		// Velocity 0 is silent on every curve, and every value lies in [0, 1].
		EXPECT_EQ(velocityToGain(0, static_cast<uint8_t>(curve)), 0.0f) << curve;
		for (int v = 0; v < 128; ++v)
		{
			const float g = velocityToGain(static_cast<uint8_t>(v), static_cast<uint8_t>(curve));
			EXPECT_TRUE(g >= 0.0f && g <= 1.0f) << curve << " " << v;
		}
	}
	// the whole set, pinned
	EXPECT_EQ(checksum(velocityToGainCurve, 1024), 0x35bf71603ff4ea8bull) << std::hex << checksum(velocityToGainCurve, 1024);
}

TEST(Tables, WholeTablesPinned)
{
	struct Case
	{
		const char* name;
		const float* table;
		size_t count;
		uint64_t sum;
	};
	const Case cases[] = {
		{"volumeToGain", volumeToGain, 100, 0x42125e04676ac473ull},
		{"pressureToEnvLvl", pressureToEnvLvl, 128, 0xd79f813d2fb4f306ull},
		{"vibDepth", vibDepth, 51, 0x4663f14cf30976b5ull},
		{"ksCurve", ksCurve, 305, 0xf1e7c66599b5d987ull},
		{"envSustainLevelToGain", envSustainLevelToGain, 101, 0x5f8e476a282e9933ull},
		{"envLevelToGain", envLevelToGain, 101, 0x7b8dda52bbe23f13ull},
		{"lfoSpeedToSeconds", lfoSpeedToSeconds, 101, 0x67499c3a42c2d6d9ull},
		{"envAttackToSeconds", envAttackToSeconds, 101, 0x76d20d4ffac2410full},
		{"envDecayToSeconds", envDecayToSeconds, 101, 0x2150b4e961dd1b0cull},
		{"envDelayToSeconds", envDelayToSeconds, 101, 0x75579416f6a7abd7ull},
	};
	// The failure message prints the actual checksum in hex, so a table that changes can be
	// re-pinned from it.
	for (const auto& c : cases)
		EXPECT_EQ(checksum(c.table, c.count), c.sum) << c.name << " 0x" << std::hex << checksum(c.table, c.count);
}
