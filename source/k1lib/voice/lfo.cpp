/*
 * Makes the control signals for vibrato. The LFO advances its phase each sample and turns it into
 * a shape value quantised to steps of 1/64. Each new value is then held for about 17 ms before the
 * next may replace it. The vibrato scales that output by a depth taken from the settings, pressure
 * and modulation wheel, limited to ±12.
 */
#include "lfo.h"

#include <algorithm>

#include "tables.h"

namespace k1lib
{
	Lfo::Lfo(Random& random)
		: m_random(random)
	{
		createRandomValue();
	}

	void Lfo::createRandomValue()
	{
		// Scales next() by 2^-31 and shifts it, so 0 gives -1 and 2^30 gives 0.
		m_randomValue = static_cast<float>(m_random.next()) * (1.0f / 2147483648.0f) * 2.0f - 1.0f;
	}

	float Lfo::process(const VoiceSettings& settings, float sampleRate)
	{
		// speed, raised by the modulation wheel in wheel mode "Speed"
		int speed = settings.lfoSpeed;
		if (settings.vibWheelMode == 1)
			speed += static_cast<int>(settings.modWheel * 32.0f + 0.5f);
		speed = std::clamp<int>(speed, 0, 100);

		// the phase runs on, also while the output is frozen
		const float oldPhase = m_phase;
		const float p = m_phase + lfoSpeed(static_cast<uint8_t>(speed)) / sampleRate;
		m_phase = p - static_cast<float>(static_cast<int>(p));

		// (the count stops at 0 instead of running down for ever)
		if (m_holdSamples > 0)
			--m_holdSamples;
		// While a hold is running the last value is returned unchanged.
		if (m_holdSamples > 0)
			return static_cast<float>(m_value) / 64.0f;

		int v = 0;
		switch (settings.lfoShape)
		{
		case 0: // triangle
		{
			// Folds the phase so that 0 gives -64 and 0.5 gives +64.
			const float x = m_phase <= 0.5f ? m_phase : 1.0f - m_phase;
			v = static_cast<int>((x * 4.0f - 1.0f) * 64.0f);
			break;
		}
		case 1: // saw
			v = static_cast<int>((m_phase * 2.0f - 1.0f) * 64.0f);
			break;
		case 2: // square, unipolar
			v = m_phase < 0.5f ? 0 : 64;
			break;
		case 3: // random, a new value per cycle
			// The phase fell below its previous value, so a cycle wrapped and a new random value
			// is drawn.
			if (oldPhase > m_phase)
				createRandomValue();
			v = static_cast<int>(64.0f * m_randomValue);
			break;
		default: v = 0; break;
		}

		if (v != m_value)
		{
			m_value = static_cast<int8_t>(v);
			// A new value starts a hold of rate * 17 / 1000 samples, which is 816 at 48000 Hz.
			m_holdSamples = (static_cast<int32_t>(sampleRate) * 17) / 1000;
		}

		return static_cast<float>(m_value) / 64.0f;
	}

	float Vibrato::process(const VoiceSettings& settings, float lfo) const
	{
		const int d = std::clamp<int>(settings.vibratoDepth - 50, -50, 50);
		const float s = d < 0 ? -1.0f : 1.0f;
		float depth = vibratoDepth(static_cast<uint8_t>(d < 0 ? -d : d)) * s;

		const int e = settings.pressureToVibrato - 50;
		if (e != 0)
		{
			// Pressure adds to the depth in the direction of its sign, and the clamp keeps the
			// depth from crossing zero.
			depth = depth + static_cast<float>(e) * 12.0f * 0.02f * settings.pressure * s;
			if (d < 0)
				depth = depth < -12.0f ? -12.0f : (depth > 0.0f ? 0.0f : depth);
			else
				depth = depth < 0.0f ? 0.0f : (depth > 12.0f ? 12.0f : depth);
		}

		if (settings.vibWheelMode == 0)
			depth += settings.modWheel;

		// The wheel in depth mode can push past the range, so the sum is clamped again.
		depth = depth < -12.0f ? -12.0f : (depth > 12.0f ? 12.0f : depth);
		return depth * lfo;
	}
}
