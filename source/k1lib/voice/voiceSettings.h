#pragma once

#include <cstdint>
#include <cstring>

namespace k1lib
{
	// What the sounding notes, the LFO and the vibrato read while they play: the controllers and
	// the current single's values that act at once. The engine fills it whenever one of them
	// changes (at an event, or when a parameter ramp moves one of them), so it is constant over
	// every stretch of samples the voices render.
	//
	// Only 32-bit fields, so that two records compare bytewise.
	struct VoiceSettings
	{
		// controllers
		float modWheel = 0.0f; // 0..1
		float pressure = 0.0f; // channel pressure 0..1
		float pitchBendSemitones = 0.0f; // bend range x wheel
		float masterTune = 0.0f; // semitones
		float pressureFreqOffset = 0.0f; // semitones, for sources with pressure to frequency
		float sourceMixGain[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // S1..S4

		// the current single
		int32_t autoBend = 0; // auto-bend time is not 0
		int32_t vibABend[4] = {}; // per source: vibrato and auto bend move the pitch
		int32_t pressureToFreq[4] = {}; // per source: pressure moves the pitch
		int32_t levelByPressure[4] = {}; // per source: pressure moves the level
		float pressureLevelCut[4] = {}; // per source: what pressure takes from the level now
		int32_t lfoSpeed = 0;
		int32_t lfoShape = 0;
		int32_t vibWheelMode = 0;
		int32_t vibratoDepth = 50;
		int32_t pressureToVibrato = 50;

		// output: the single's volume as a gain, the pan and the volume controller
		float outputGain = 1.0f;
		float panLeft = 1.0f;
		float panRight = 1.0f;
		float volume = 1.0f;

		bool operator==(const VoiceSettings& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
		bool operator!=(const VoiceSettings& o) const { return !(*this == o); }
	};
}
