#pragma once

#include <algorithm>
#include <cstdint>

#include "source.h"
#include "voiceSettings.h"

namespace k1lib
{
	class Waveforms;

	// One sounding note: two or four sources, their amplitude modulation, auto bend and vibrato.
	class Voice
	{
	public:
		static constexpr unsigned MaxSources = 4;
		// The longest stretch render() takes at once.
		static constexpr int MaxRender = 64;

		// A voice without sources (a free slot of the engine's pool).
		Voice() = default;
		// Note on, for the single as it is now; random start positions come from `random`.
		Voice(const SinglePreset& single, const Waveforms& waveforms, uint8_t key, uint8_t velocity, float sampleRate, Random& random);

		// Adds `count` samples (at most MaxRender) of the voice to mix[0..count-1]; vibrato[k] is
		// the engine's vibrato offset of sample k. Returns true when the voice has finished: it
		// stops after adding the sample in which it finished.
		bool render(const VoiceSettings& settings, const float* vibrato, float* mix, int count);
		template <unsigned Count> bool render(const VoiceSettings& settings, const float* vibrato, float* mix, int count);

		// Release with the single's release times (the velocity is not used).
		void onNoteOff(const SinglePreset& single, uint8_t velocity);
		// Release with the given release value for all sources (the solo mode's fast release).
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
		static int sourcesCount(const SinglePreset& single) { return single.sourceMode != 0 ? 4 : 2; }

		uint8_t getKey() const { return m_key; }
		uint8_t getVelocity() const { return m_velocity; }
		// True once the note has been released (its sources are fading or finished).
		bool isReleased() const { return m_released; }
		// Released with a release of its own (the solo mode's fast release) rather than the single's.
		bool hasOwnRelease() const { return m_ownRelease; }

	private:
		uint8_t m_key = 0;
		uint8_t m_velocity = 0;
		float m_invSampleRate = 0.0f;

		// fixed room for four entries, so that nothing is allocated per note or per sample
		Source m_sources[MaxSources];
		unsigned m_sourceCount = 0;
		unsigned m_ampMods[2][2] = {}; // (carrier entry, modulator entry)
		unsigned m_ampModCount = 0;

		float m_sourceEnvelope[MaxSources] = {};
		float m_sourceGain[MaxSources] = {};
		int32_t m_sourceNumber[MaxSources] = {};
		uint32_t m_sampleCounter = 0;
		float m_autoBendTime = 0.0f;
		float m_invAutoBendTime = 0.0f;
		float m_autoBendDepth = 0.0f;
		bool m_released = false;
		bool m_ownRelease = false;
	};
}

#include "source.inl"

namespace k1lib
{
	inline bool Voice::render(const VoiceSettings& settings, const float* vibrato, float* mix, int count)
	{
		switch (m_sourceCount)
		{
		case 1: return render<1>(settings, vibrato, mix, count);
		case 2: return render<2>(settings, vibrato, mix, count);
		case 3: return render<3>(settings, vibrato, mix, count);
		case 4: return render<4>(settings, vibrato, mix, count);
		default:
			// a voice without sources ends in its first sample
			++m_sampleCounter;
			return true;
		}
	}

	template <unsigned Count> inline bool Voice::render(const VoiceSettings& settings, const float* vibrato, float* mix, int count)
	{
		// the pitch modulation: vibrato alone, or the auto bend that gives way to the vibrato
		float modulation[MaxRender];
		const float* pitchModulation = vibrato;
		if (settings.autoBend)
		{
			for (int k = 0; k < count; ++k)
			{
				const float t = static_cast<float>(m_sampleCounter + static_cast<uint32_t>(k)) * m_invSampleRate * m_invAutoBendTime;
				const float a = std::clamp(1.0f - t, 0.0f, 1.0f);
				const float b = std::clamp((t - 1.0f) * 0.5f, 0.0f, 1.0f);
				const float bend = static_cast<float>(static_cast<int>(a * m_autoBendDepth * 128.0f)) / 128.0f;
				modulation[k] = bend + b * vibrato[k];
			}
			pitchModulation = modulation;
		}

		// each source's raw waveform and envelope gain for the stretch
		float out[Count][MaxRender];
		float envelope[Count][MaxRender];
		bool steady = true;
		for (int k = 1; k < count; ++k)
			steady = steady && pitchModulation[k] == pitchModulation[0];
		int finishedAt = 0;
		for (unsigned i = 0; i < Count; ++i)
		{
			const int at = m_sources[i].render(settings, pitchModulation, steady, out[i], envelope[i], count);
			finishedAt = at > finishedAt ? at : finishedAt;
		}
		// the voice ends in the sample in which its last source finished
		const bool finished = finishedAt < count;
		const int n = finished ? finishedAt + 1 : count;

		// a carrier is multiplied by its modulator's raw waveform
		for (unsigned l = 0; l < m_ampModCount; ++l)
		{
			float* carrier = out[m_ampMods[l][0]];
			const float* modulator = out[m_ampMods[l][1]];
			for (int k = 0; k < n; ++k)
				carrier[k] *= modulator[k];
		}

		// each entry's gain: the source-mix gain of its source, or 0 for a muted modulator
		float gain[Count];
		for (unsigned i = 0; i < Count; ++i)
			gain[i] = m_sourceGain[i] != 0.0f ? settings.sourceMixGain[m_sourceNumber[i]] : 0.0f;

		for (int k = 0; k < n; ++k)
		{
			float sum = mix[k];
			for (unsigned i = 0; i < Count; ++i)
				sum += out[i][k] * gain[i] * envelope[i][k];
			mix[k] = sum;
		}
		for (unsigned i = 0; i < Count; ++i)
			m_sourceEnvelope[i] = envelope[i][n - 1];
		m_sampleCounter += static_cast<uint32_t>(n);
		return finished;
	}

	inline bool Voice::isFinished() const
	{
		for (unsigned i = 0; i < m_sourceCount; ++i)
			if (!m_sources[i].isFinished())
				return false;
		return true;
	}
}
