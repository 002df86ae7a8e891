#pragma once

#include <cstdint>

#include "k1envelope.h"
#include "singlePreset.h"

namespace k1lib
{
	class Engine;
	class Voice;

	// Fast rational approximation of 2^x (relative error below 0.01 %).
	float fastPow2(float x);

	// One sound generator of a voice: plays one waveform at a pitch, shaped by an envelope.
	class Source
	{
	public:
		Source(const Engine& engine, int index);

		void init(uint8_t key, uint8_t velocity, float sampleRate);

		// One sample: adds the raw waveform value to *left and *right and stores the level
		// that the voice applies to it in envelopeGain.
		void process(float* left, float* right, float& envelopeGain, const Voice& voice);

		void onNoteOff(uint8_t velocity);
		void onNoteOff(uint8_t velocity, uint8_t release);

		const SingleSource& getSource() const;

		bool isFinished() const { return m_env.isFinished(); }
		const Env& getEnv() const { return m_env; }
		double getPitch() const { return m_pitch; }
		double getPhase() const { return m_phase; }
		double getPhaseScale() const { return m_phaseScale; }
		const float* getWaveData() const { return m_waveData; }
		uint32_t getWaveLength() const { return m_waveLength; }
		float getLevelGain() const { return m_levelGain; }
		float getAttackTime() const { return m_attackTime; }
		double getCachedIncrement() const { return m_cachedIncrement; }
		bool hasEnded() const { return m_ended; }

	private:
		float readWave() const;
		float sampleAt(uint32_t k) const;

		const Engine* m_engine;
		uint8_t m_index;
		double m_pitch = 0.0;
		uint8_t m_velocity = 0;
		Env m_env;
		const float* m_waveData = nullptr;
		uint32_t m_waveLength = 0;
		double m_phase = 0.0;
		double m_phaseScale = 0.0;
		float m_sampleRate = 0.0f;
		float m_levelGain = 0.0f;
		float m_decayTime = 0.0f;
		float m_sustainLevel = 0.0f;
		double m_cachedIncrement = -1.0;
		double m_cachedPitch = -1.0;
		double m_minPitch = -128.0;

		// How the data is read: looped data wraps, one-shot data ends in silence; reversed
		// data is read from its end towards its start.
		bool m_looped = true;
		bool m_reverse = false;
		bool m_ended = false;		// a one-shot has played to its end (or there is no data)
		float m_attackTime = 0.0f;
	};
}
