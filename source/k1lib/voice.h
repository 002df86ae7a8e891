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
		// How loud the voice is now: the sum of its sources' envelope levels and gains.
		float getLevel() const
		{
			float level = 0.0f;
			for (unsigned i = 0; i < m_sourceCount; ++i)
				level += m_sourceEnvelope[i] * m_sourceGain[i];
			return level;
		}
		int sourcesCount() const;

		uint8_t getKey() const { return m_key; }
		uint8_t getVelocity() const { return m_velocity; }
		// True once the note has been released (its sources are fading or finished).
		bool isReleased() const { return m_released; }
		// Released with a release of its own (the solo mode's fast release) rather than the single's.
		bool hasOwnRelease() const { return m_ownRelease; }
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
		bool m_ownRelease = false;
	};
}

#include "source.inl"

namespace k1lib
{
	inline float voiceClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

	inline void Voice::process(float* left, float* right)
	{
		if (m_engine->getCurrentSingle().autoBendTime == 0)
		{
			m_pitchModulation = m_engine->getVibratoValue();
		}
		else
		{
			const float t = static_cast<float>(m_sampleCounter) * m_invSampleRate * m_invAutoBendTime;
			const float a = voiceClamp01(1.0f - t);
			const float b = voiceClamp01((t - 1.0f) * 0.5f);
			const float bend = static_cast<float>(static_cast<int>(a * m_autoBendDepth * 128.0f)) / 128.0f;
			m_pitchModulation = bend + b * m_engine->getVibratoValue();
		}

		processVoices(left, right);
		++m_sampleCounter;
	}

	inline void Voice::processVoices(float* left, float* right)
	{
		for (unsigned i = 0; i < m_sourceCount; ++i)
		{
			m_sourceOut[i][0] = 0.0f;
			m_sourceOut[i][1] = 0.0f;
			m_sources[i].process(&m_sourceOut[i][0], &m_sourceOut[i][1], m_sourceEnvelope[i], *this);
		}

		for (unsigned l = 0; l < m_ampModCount; ++l)
		{
			const unsigned c = m_ampMods[l].first;
			const unsigned m = m_ampMods[l].second;
			m_sourceOut[c][0] *= m_sourceOut[m][0];
			m_sourceOut[c][1] *= m_sourceOut[m][1];
		}

		for (unsigned i = 0; i < m_sourceCount; ++i)
		{
			const float g = m_engine->getSourceMixGain(static_cast<unsigned>(m_sourceNumber[i]));
			*left += m_sourceOut[i][0] * g * m_sourceGain[i] * m_sourceEnvelope[i];
			*right += m_sourceOut[i][1] * g * m_sourceGain[i] * m_sourceEnvelope[i];
		}
	}

	inline bool Voice::isFinished() const
	{
		for (unsigned i = 0; i < m_sourceCount; ++i)
			if (!m_sources[i].isFinished())
				return false;
		return true;
	}
}
