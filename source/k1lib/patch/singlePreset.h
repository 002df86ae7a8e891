#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/staticArray.h"

namespace k1lib
{
	// One source of a single, as the instrument stores it (offset-50 values hold value + 50).
	struct SingleSource
	{
		int32_t fine = 0;
		int32_t coarse = 0;
		uint8_t wave = 0;
		bool keyTrack = false;
		bool vibABend = false;
		bool pressureToFreq = false;
		int32_t velCurve = 0;
		int32_t envLevel = 0;
		int32_t envDelay = 0;
		int32_t envAttack = 0;
		int32_t envDecay = 0;
		int32_t envSustain = 0;
		int32_t envRelease = 0;
		int32_t levelModVel = 0;
		int32_t levelModPressure = 0;
		int32_t levelModKeyScale = 0;
		int32_t timeModVel = 0;
		int32_t timeModKeyScale = 0;
		int32_t freqKeyScaleToFreq = 0;

		bool operator==(const SingleSource& o) const;
		bool operator!=(const SingleSource& o) const { return !(*this == o); }
	};

	// One complete sound program.
	struct SinglePreset
	{
		char name[11] = {};
		uint8_t volume = 0;
		int32_t polyMode = 0;
		int32_t sourceMode = 0;
		int32_t ampModS1S2 = 0;
		int32_t ampModS3S4 = 0;
		uint8_t pressureToFreq = 0;
		uint8_t vibratoDepth = 0;
		uint8_t pressureToVibrato = 0;
		int32_t pitchBendDepth = 0;
		uint8_t lfoSpeed = 0;
		int32_t lfoShape = 0;
		int32_t keyScaleCurve = 0;
		int32_t vibWheelMode = 0;
		uint8_t autoBendDepth = 0;
		uint8_t autoBendTime = 0;
		uint8_t velToDepth = 0;
		uint8_t autoBendKeyScaleToTime = 0;
		bool sourceMute[4] = {};
		StaticArray<SingleSource, 4> sources;

		// The name up to its terminating NUL.
		std::string getName() const { return std::string(name, strnlen(name, sizeof(name))); }

		bool operator==(const SinglePreset& o) const;
		bool operator!=(const SinglePreset& o) const { return !(*this == o); }
	};

	struct MultiSection
	{
		int32_t singleNumber = 0; // within its bank, 0..7
		int32_t singleBank = 0; // 0..7
		int32_t zoneLow = 0;
		int32_t zoneHigh = 0;
		int32_t channel = 0;
		int32_t velSwitch = 0;
		int32_t unused = 0; // always 0 after decoding
		int32_t mode1 = 0; // 4 bits
		int32_t mode2 = 0; // 2 bits
		int32_t transpose = 0; // offset 24
		int32_t tune = 0; // offset 50
		int32_t level = 0;

		bool operator==(const MultiSection& o) const;
	};

	// A combination of up to eight singles, as it arrives in a bank dump.
	struct MultiPreset
	{
		char name[11] = {};
		int32_t volume = 0;
		MultiSection sections[8];

		bool operator==(const MultiPreset& o) const;
	};

	enum class StorageLocation : uint8_t
	{
		InternalUpper = 0, // I: internal singles 0..31
		InternalLower = 1, // i: internal singles 32..63
		ExternalUpper = 2, // E: card singles 0..31
		ExternalLower = 3 // e: card singles 32..63
	};
}
