#include "source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tables.h"
#include "waveforms.h"

namespace k1lib
{
	namespace
	{
		// Sign of a value stored with an offset of 50.
		inline float offsetSign(int v)
		{
			return v > 49 ? 1.0f : -1.0f;
		}

		// Magnitude of an offset-50 value as a table index 0..50.
		inline uint8_t offsetMagnitude(int v)
		{
			return static_cast<uint8_t>(std::min(std::abs(v - 50), 50));
		}

		// Every table index coming from a single is kept inside its table, whatever the record holds.
		inline uint8_t index100(int v)
		{
			return static_cast<uint8_t>(std::clamp<int>(v, 0, 100));
		}
	}

	float fastPow2(float x)
	{
		const int32_t j = static_cast<int32_t>(x);
		float z = x - static_cast<float>(j);
		if (x < 0.0f)
			z += 1.0f;
		const float v = 8388608.0f * (x + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
		const int32_t bits = static_cast<int32_t>(v);
		float result;
		std::memcpy(&result, &bits, sizeof(result));
		return result;
	}

	void Source::init(
		const SinglePreset& single, const Waveforms& waveforms, int index, uint8_t key, uint8_t velocity, float sampleRate, Random& random)
	{
		m_index = static_cast<uint8_t>(index & 3);
		const SingleSource& src = single.sources[m_index];
		const uint8_t curve = static_cast<uint8_t>(std::clamp<int>(single.keyScaleCurve, 0, 4));

		m_velocity = velocity;

		// base pitch in semitones on the key scale
		double p = src.keyTrack ? static_cast<double>(src.coarse) + key - 84 : static_cast<double>(src.coarse) - 24;
		p += (src.fine - 50) * 0.02;

		// key scaling to pitch (curve 4 acts as a 0/1 switch here)
		const float ksSwitch = ksCurveMod(std::min<uint8_t>(key, 127), curve, true);
		p += offsetSign(src.freqKeyScaleToFreq) * ksToFreq(offsetMagnitude(src.freqKeyScaleToFreq)) * ksSwitch;
		m_pitch = p;

		// the waveform's playback entry for the pitch, rounded up to a whole key
		const float pf = static_cast<float>(p);
		const int t = std::clamp<int>(65535 - static_cast<int>(65535.0 - static_cast<double>(pf)), 0, 127);

		const SWaveform& wf = waveforms[src.wave];
		const SWaveformKey& entry = wf.keys[t];

		m_sampleRate = sampleRate;
		m_cachedIncrement = -1.0;
		m_cachedPitch = -1.0;
		m_minPitch = src.wave > 203 ? 19.94 : -128.0;
		m_looped = wf.looped;
		m_reverse = wf.reverse;

		if (entry.data && entry.length > 0 && entry.rootFrequency > 0.0f && wf.sampleRate > 0.0f)
		{
			m_waveData = entry.data;
			m_waveLength = entry.length;
			m_wrapPosition = static_cast<double>(m_waveLength) * (1.0 - 1.0 / 33554432.0); // half a float step below the length
			m_ended = false;
			m_phase = waveforms.canRandomStart(src.wave) ? static_cast<double>(random.next() & (m_waveLength - 1)) : 0.0;
			m_phaseScale =
				(1.0 / static_cast<double>(entry.rootFrequency)) * static_cast<double>(wf.sampleRate) / static_cast<double>(sampleRate);
		}
		else
		{
			// undefined waveform: silent, nothing is ever read
			m_waveData = nullptr;
			m_waveLength = 0;
			m_wrapPosition = 0.0;
			m_ended = true;
			m_phase = 0.0;
			m_phaseScale = 0.0;
		}

		// velocity and key scaling lengthen or shorten the attack
		const float g = velocityToGain(velocity, static_cast<uint8_t>(std::clamp<int>(src.velCurve, 0, 7)));
		int a = src.envAttack;
		if (src.timeModVel != 50)
			a = std::clamp<int>(a + static_cast<int>(g * static_cast<float>(src.timeModVel - 50)), 0, 100);
		const float m2 = ksCurveMod(key, curve, false);
		if (src.timeModKeyScale != 50)
			a = std::clamp<int>(a + static_cast<int>((m2 * 0.5f + 0.5f) * static_cast<float>(src.timeModKeyScale - 50)), 0, 100);
		const float attackTime = envAttackTime(index100(a));

		const uint32_t delaySamples = static_cast<uint32_t>(envDelayTime(index100(src.envDelay)) * sampleRate);
		m_env = Env();
		m_env.start(delaySamples, attackTime);

		// level, modulated by velocity and key position
		float level = static_cast<float>(src.envLevel) * 0.01f;
		if (src.levelModVel != 50)
		{
			const float depth = static_cast<float>(offsetMagnitude(src.levelModVel)) * 0.02f;
			const float gv = src.levelModVel > 50 ? g : 1.0f - g;
			level = level * ((1.0f - depth) + depth * gv);
		}
		if (src.levelModKeyScale != 50)
		{
			const float depth = static_cast<float>(offsetMagnitude(src.levelModKeyScale)) * 0.02f;
			const float m = src.levelModKeyScale > 50 ? m2 : -m2;
			level = std::clamp<float>(level + depth * (m - 1.0f) * 0.5f, 0.0f, 1.0f);
		}

		m_levelGain = envLevel(index100(static_cast<int>(level * 100.0f + 0.5f)));
		m_decayTime = envDecayTime(index100(src.envDecay));
		m_sustainLevel = envSustainLevel(index100(src.envSustain));
	}

	void Source::onNoteOff(const SinglePreset& single)
	{
		onNoteOff(static_cast<uint8_t>(index100(single.sources[m_index].envRelease)));
	}

	void Source::onNoteOff(uint8_t release)
	{
		m_env.release(envDecayTime(index100(release)), m_sampleRate);
	}

}
