#pragma once

// The per-sample work of a source, inline so that the voice's sample loop runs without calls.
// Included by voice.h, where Voice is complete.

#include "k1engine.h"
#include "tables.h"

namespace k1lib
{
	inline int sourceClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
	inline float sourceClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

	inline float Source::sampleAt(uint32_t k) const
	{
		// k is a position in playing order; beyond the end of a one-shot there is silence
		if (m_looped)
			k &= m_waveLength - 1;
		else if (k >= m_waveLength)
			return 0.0f;
		return m_waveData[m_reverse ? m_waveLength - 1 - k : k];
	}

	inline const SingleSource& Source::getSource() const
	{
		return m_engine->getCurrentSingle().sources[m_index];
	}

	inline float Source::readWave() const
	{
		const float pf = static_cast<float>(m_phase);
		uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(pf));	// the phase may sit a hair below 0
		const float frac = pf - static_cast<float>(i);
		if (m_looped && !m_reverse)
		{
			// the common case: a loop played forwards
			const uint32_t mask = m_waveLength - 1;
			const float x0 = m_waveData[i & mask];
			const float x1 = m_waveData[(i + 1) & mask];
			return x0 + (x1 - x0) * frac;
		}
		if (m_looped)
			i &= m_waveLength - 1;
		const float x0 = sampleAt(i);
		const float x1 = sampleAt(i + 1);
		return x0 + (x1 - x0) * frac;
	}

	inline void Source::process(float* left, float* right, float& envelopeGain, const Voice& voice)
	{
		const float env = m_env.process(m_decayTime, m_sustainLevel, m_sampleRate);
		if (m_env.inDelay())
		{
			envelopeGain = 0.0f;
			return;
		}

		const SingleSource& src = getSource();

		const float w = m_ended ? 0.0f : readWave();

		float q = m_levelGain;
		if (src.levelModPressure != 50)
		{
			const int depth = sourceClampInt(src.levelModPressure, 0, 100);
			const float mod = genericDepthModToLevel(depth);
			const int n = static_cast<int>(m_engine->getPressure() * 127.0f + 0.5f);
			const int r = sourceClampInt(depth > 50 ? n : 127 - n, 0, 127);
			q = sourceClampFloat(m_levelGain - pressureToEnvLevel(static_cast<uint8_t>(r)) * mod, 0.0f, 1.0f);
		}

		envelopeGain = q * env;
		*left += w;
		*right += w;

		if (m_ended)
			return;

		// pitch of this sample
		const double v = src.vibABend ? voice.getPitchModulation() : 0.0f;
		const double f = src.pressureToFreq ? m_engine->getPressureFreqOffset() : 0.0f;
		double u = m_pitch + v + m_engine->getPitchBendSemitones() + f + m_engine->getMasterTune();
		while (u < m_minPitch)
			u += 12.0;

		double increment;
		if (u == m_cachedPitch)
		{
			increment = m_cachedIncrement;
		}
		else
		{
			const float frequency = 440.0f * fastPow2(static_cast<float>(u - 69.0) / 12.0f);
			increment = static_cast<double>(frequency) * m_phaseScale;
			m_cachedPitch = u;
			m_cachedIncrement = increment;
		}

		// advance the read position
		const double y = m_phase + increment;
		const int64_t j = static_cast<int64_t>(static_cast<float>(y));
		if (m_looped)
		{
			m_phase = y - static_cast<double>(j) + static_cast<double>(j & (m_waveLength - 1));
		}
		else
		{
			m_phase = y;
			if (j >= static_cast<int64_t>(m_waveLength))
				m_ended = true;		// a one-shot stays silent after its end
		}
	}
}
