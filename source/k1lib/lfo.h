#pragma once

#include <cstdint>

namespace k1lib
{
	class Engine;

	// The engine's one vibrato LFO: a stepped value between -1 and +1 in multiples of 1/64.
	class Lfo
	{
	public:
		explicit Lfo(const Engine& engine);

		// One step at the given rate; returns the output -1..+1.
		float process(float sampleRate);

		void createRandomValue();

		float getPhase() const { return m_phase; }
		int getValue() const { return m_value; }
		int getHoldSamples() const { return m_holdSamples; }

		// Test aid: places the cycle at a given phase.
		void setPhase(float phase) { m_phase = phase; }

	private:
		const Engine& m_engine;
		float m_phase = 0.0f;
		float m_randomValue = 0.0f;
		int8_t m_value = 0;
		int32_t m_holdSamples = 0;
	};

	// Turns the LFO value into a pitch offset in semitones.
	class Vibrato
	{
	public:
		explicit Vibrato(const Engine& engine) : m_engine(engine) {}

		float process(float sampleRate, float lfo) const;

	private:
		const Engine& m_engine;
	};
}
