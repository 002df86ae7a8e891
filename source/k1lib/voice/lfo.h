#pragma once

#include <cstdint>

#include "random.h"
#include "voiceSettings.h"

namespace k1lib
{

	// The engine's one vibrato LFO: a stepped value between -1 and +1 in multiples of 1/64.
	class Lfo
	{
	public:
		// Random values come from `random`, the synth's generator; the first is drawn here.
		explicit Lfo(Random& random);

		// One step at the given rate with the single's LFO settings; returns the output -1..+1.
		float process(const VoiceSettings& settings, float sampleRate);

		void createRandomValue();

		float getPhase() const { return m_phase; }
		int getValue() const { return m_value; }
		int getHoldSamples() const { return m_holdSamples; }

		// Test aid: places the cycle at a given phase.
		void setPhase(float phase) { m_phase = phase; }

	private:
		Random& m_random;
		float m_phase = 0.0f;
		float m_randomValue = 0.0f;
		int8_t m_value = 0;
		int32_t m_holdSamples = 0;
	};

	// Turns the LFO value into a pitch offset in semitones.
	class Vibrato
	{
	public:
		// The offset for the LFO value `lfo` with the single's depth, pressure and wheel.
		float process(const VoiceSettings& settings, float lfo) const;
	};
}
