#pragma once

#include <cstdint>
#include <utility>

#include "source.h"

namespace k1lib
{
	class Engine;

	// One sounding note: two or four sources, their amplitude modulation, auto bend and vibrato.
	class Voice
	{
	public:
		static constexpr unsigned MaxSources = 4;

		Voice(const Engine& engine, uint8_t key, uint8_t velocity, float sampleRate);

		// Adds one sample of the voice to *left and *right.
		void process(float* left, float* right);
		void processVoices(float* left, float* right);

		void onNoteOff(uint8_t velocity);
		void onNoteOff(uint8_t velocity, uint8_t release);

		bool isFinished() const;
		int sourcesCount() const;

		uint8_t getKey() const { return m_key; }
		uint8_t getVelocity() const { return m_velocity; }
		// True once the note has been released (its sources are fading or finished).
		bool isReleased() const { return m_released; }
		float getPitchModulation() const { return m_pitchModulation; }
		float getAutoBendTime() const { return m_autoBendTime; }
		float getAutoBendDepth() const { return m_autoBendDepth; }
		unsigned getSourceEntries() const { return m_sourceCount; }
		const Source& getSourceEntry(unsigned i) const { return m_sources[i]; }
		int getSourceNumber(unsigned i) const { return m_sourceNumber[i]; }
		float getSourceGain(unsigned i) const { return m_sourceGain[i]; }
		unsigned getAmpModCount() const { return m_ampModCount; }
		std::pair<unsigned, unsigned> getAmpMod(unsigned i) const { return m_ampMods[i]; }

	private:
		const Engine* m_engine;
		uint8_t m_key;
		uint8_t m_velocity;
		float m_invSampleRate;

		// fixed room for four entries, so that nothing is allocated per note or per sample
		Source m_sources[MaxSources];
		unsigned m_sourceCount = 0;
		std::pair<unsigned, unsigned> m_ampMods[2];	// (carrier entry, modulator entry)
		unsigned m_ampModCount = 0;

		float m_sourceOut[MaxSources][2] = {};
		float m_sourceEnvelope[MaxSources] = {};
		float m_sourceGain[MaxSources] = {};
		int32_t m_sourceNumber[MaxSources] = {};
		uint32_t m_sampleCounter = 0;
		float m_autoBendTime = 0.0f;
		float m_invAutoBendTime = 0.0f;
		float m_autoBendDepth = 0.0f;
		float m_pitchModulation = 0.0f;
		bool m_released = false;
	};
}
