#pragma once

// The per-sample work of a source, inline so that the voice's sample loop runs without calls.

#include "source.h"

namespace k1lib
{
	inline float Source::sampleAt(uint32_t k) const
	{
		// k is a position in playing order; beyond the end of a one-shot there is silence
		if (m_looped)
			k &= m_waveLength - 1;
		else if (k >= m_waveLength)
			return 0.0f;
		return m_waveData[m_reverse ? m_waveLength - 1 - k : k];
	}

	// The value at read position `phase` of looped data of length mask + 1, played forwards,
	// interpolated between its two samples.
	inline float readLoop(const float* data, uint32_t mask, double phase)
	{
		const float pf = static_cast<float>(phase);
		const uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(pf)); // the phase may sit a hair below 0
		const float frac = pf - static_cast<float>(i);
		const float x0 = data[i & mask];
		const float x1 = data[(i + 1) & mask];
		return x0 + (x1 - x0) * frac;
	}

	// The read position `phase` moved by `increment` in looped data of length mask + 1. The new
	// position y keeps its fraction and wraps its whole part j = trunc(float(y)) with the mask.
	// While j stays inside the data, y - j + j is y itself, so only a step that reaches
	// `wrapPosition` (the smallest position whose single-precision value is the length) wraps.
	inline double stepLoop(double phase, double increment, uint32_t mask, double wrapPosition)
	{
		const double y = phase + increment;
		if (y < wrapPosition)
			return y;
		const int64_t j = static_cast<int64_t>(static_cast<float>(y));
		return y - static_cast<double>(j) + static_cast<double>(j & mask);
	}

	inline float Source::readWave(double phase) const
	{
		if (m_looped && !m_reverse)
			return readLoop(m_waveData, m_waveLength - 1, phase); // the common case: a loop played forwards
		const float pf = static_cast<float>(phase);
		uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(pf));
		const float frac = pf - static_cast<float>(i);
		if (m_looped)
			i &= m_waveLength - 1;
		const float x0 = sampleAt(i);
		const float x1 = sampleAt(i + 1);
		return x0 + (x1 - x0) * frac;
	}

	inline double Source::advance(double phase, double increment)
	{
		if (m_looped)
			return stepLoop(phase, increment, m_waveLength - 1, m_wrapPosition);
		const double y = phase + increment;
		if (y >= m_wrapPosition)
			m_ended = true; // a one-shot stays silent after its end
		return y;
	}

	inline double Source::increment(const VoiceSettings& settings, float pitchModulation)
	{
		const double v = settings.vibABend[m_index] ? pitchModulation : 0.0f;
		const double f = settings.pressureToFreq[m_index] ? settings.pressureFreqOffset : 0.0f;
		double u = m_pitch + v + settings.pitchBendSemitones + f + settings.masterTune;
		while (u < m_minPitch)
			u += 12.0;

		if (u != m_cachedPitch)
		{
			const float frequency = 440.0f * fastPow2(static_cast<float>(u - 69.0) / 12.0f);
			m_cachedIncrement = static_cast<double>(frequency) * m_phaseScale;
			m_cachedPitch = u;
		}
		return m_cachedIncrement;
	}

	inline int Source::render(
		const VoiceSettings& settings, const float* pitchModulation, bool steady, float* out, float* envelopeGain, int count)
	{
		// the level, which pressure may move
		float level = m_levelGain;
		if (settings.levelByPressure[m_index])
		{
			const float q = m_levelGain - settings.pressureLevelCut[m_index];
			level = q < 0.0f ? 0.0f : (q > 1.0f ? 1.0f : q);
		}

		// the state lives in locals for the stretch
		const float decayTime = m_decayTime;
		const float sustainLevel = m_sustainLevel;
		const float sampleRate = m_sampleRate;
		Env env = m_env;
		double phase = m_phase;
		float modulation = pitchModulation[0];
		double step = increment(settings, modulation);
		int finishedAt = count;

		int k = 0;
		while (k < count)
		{
			if (pitchModulation[k] != modulation)
			{
				modulation = pitchModulation[k];
				step = increment(settings, modulation);
			}

			if (m_looped && !m_reverse && !m_ended && !env.inDelay())
			{
				// A loop played forwards, past its delay: the envelope steps a run of samples in
				// one stage, at one pitch, and the waveform is read along it.
				int end = count;
				if (!steady)
				{
					end = k + 1;
					while (end < count && pitchModulation[end] == modulation)
						++end;
				}
				const float* data = m_waveData;
				const uint32_t mask = m_waveLength - 1;
				const double wrapPosition = m_wrapPosition;
				float* runOut = out + k;
				float* runGain = envelopeGain + k;
				const int n = env.processRun(end - k, sustainLevel,
					[&](int i, float e)
					{
						runGain[i] = level * e;
						runOut[i] = readLoop(data, mask, phase);
						phase = stepLoop(phase, step, mask, wrapPosition);
					});
				if (n > 0)
				{
					if (finishedAt == count && env.isFinished())
						finishedAt = k;
					k += n;
					continue;
				}
			}

			// one sample of any other kind: the delay, the attack, a one-shot or reverse reading
			const float e = env.process(decayTime, sustainLevel, sampleRate);
			if (finishedAt == count && env.isFinished())
				finishedAt = k;
			if (env.inDelay())
			{
				// silent, and the read position waits
				out[k] = 0.0f;
				envelopeGain[k] = 0.0f;
			}
			else
			{
				envelopeGain[k] = level * e;
				if (m_ended)
				{
					out[k] = 0.0f;
				}
				else
				{
					out[k] = readWave(phase);
					phase = advance(phase, step);
				}
			}
			++k;
		}

		m_env = env;
		m_phase = phase;
		return finishedAt;
	}
}
