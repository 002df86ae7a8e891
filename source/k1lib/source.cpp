/*
 * Sets up and plays one source of a voice. init() reads the source's settings from the current
 * single and fixes the pitch, waveform entry, envelope times and level for one note. process()
 * then runs once per output sample: it steps the envelope, reads the wave by linear interpolation,
 * and advances the phase by an increment derived from the live pitch. That pitch adds vibrato,
 * pitch bend, pressure and master tune, which the engine reads at each call.
 */
#include "source.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "k1engine.h"
#include "tables.h"
#include "voice.h"
#include "waveforms.h"

namespace k1lib
{
	namespace
	{
		// Sign of a value stored with an offset of 50.
		inline float offsetSign(int v) { return v > 49 ? 1.0f : -1.0f; }

		// Magnitude of an offset-50 value as a table index 0..50.
		inline uint8_t offsetMagnitude(int v) { return static_cast<uint8_t>(std::min(std::abs(v - 50), 50)); }

		inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
		inline float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

		// Every table index coming from a single is kept inside its table, whatever the record holds.
		inline uint8_t index100(int v) { return static_cast<uint8_t>(clampInt(v, 0, 100)); }
	}

	// Scales the approximated value by 2^23 and reinterprets the integer as float bits, so the
	// integer part of x lands in the exponent field.
	float fastPow2(float x)
	{
		const int32_t j = static_cast<int32_t>(x);
		float z = x - static_cast<float>(j);
		// Truncation rounds towards zero, so for negative x this turns z into the fraction above
		// the floor; for example -1.5 gives j = -1, z = -0.5, then 0.5.
		if (x < 0.0f)
			z += 1.0f;
		const float v = 8388608.0f * (x + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
		const int32_t bits = static_cast<int32_t>(v);
		float result;
		std::memcpy(&result, &bits, sizeof(result));
		return result;
	}

	Source::Source(const Engine& engine, int index) : m_engine(&engine), m_index(static_cast<uint8_t>(index)) {}

	const SingleSource& Source::getSource() const
	{
		return m_engine->getCurrentSingle().sources[m_index];
	}

	void Source::init(uint8_t key, uint8_t velocity, float sampleRate)
	{
		const SinglePreset& single = m_engine->getCurrentSingle();
		const SingleSource& src = getSource();
		const uint8_t curve = static_cast<uint8_t>(clampInt(single.keyScaleCurve, 0, 4));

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
		// Rounds the pitch up to a whole key: 60.3 gives 65535 - 65474 = 61, while 60.0 gives 60.
		// The result is clamped to the 128 key entries.
		const int t = clampInt(65535 - static_cast<int>(65535.0 - static_cast<double>(pf)), 0, 127);

		const Waveforms& waveforms = m_engine->getWaveforms();
		const SWaveform& wf = waveforms[src.wave];
		const SWaveformKey& entry = wf.keys[t];

		m_sampleRate = sampleRate;
		m_minPitch = src.wave > 203 ? 19.94 : -128.0;
		m_looped = wf.looped;
		m_reverse = wf.reverse;

		// Any missing part of the entry (data, length, root frequency or rate) makes the source
		// silent rather than dividing by zero.
		if (entry.data && entry.length > 0 && entry.rootFrequency > 0.0f && wf.sampleRate > 0.0f)
		{
			m_waveData = entry.data;
			m_waveLength = entry.length;
			m_ended = false;
			// The random start is masked with length - 1, the same mask the looped reads use.
			m_phase = waveforms.canRandomStart(src.wave) ? static_cast<double>(std::rand() & (m_waveLength - 1)) : 0.0;
			// Frequency times this scale gives waveform samples per output sample; root 440 Hz at
			// 44100 Hz both ways and a pitch of 880 Hz step 2 samples.
			m_phaseScale = (1.0 / static_cast<double>(entry.rootFrequency)) * static_cast<double>(wf.sampleRate) / static_cast<double>(sampleRate);
		}
		else
		{
			// undefined waveform: silent, nothing is ever read
			m_waveData = nullptr;
			m_waveLength = 0;
			m_ended = true;
			m_phase = 0.0;
			m_phaseScale = 0.0;
		}

		// velocity and key scaling lengthen or shorten the attack
		const float g = velocityToGain(velocity, static_cast<uint8_t>(clampInt(src.velCurve, 0, 7)));
		int a = src.envAttack;
		if (src.timeModVel != 50)
			a = clampInt(a + static_cast<int>(g * static_cast<float>(src.timeModVel - 50)), 0, 100);
		const float m2 = ksCurveMod(key, curve, false);
		if (src.timeModKeyScale != 50)
			a = clampInt(a + static_cast<int>((m2 * 0.5f + 0.5f) * static_cast<float>(src.timeModKeyScale - 50)), 0, 100);
		m_attackTime = envAttackTime(index100(a));

		const uint32_t delaySamples = static_cast<uint32_t>(envDelayTime(index100(src.envDelay)) * sampleRate);
		m_env.start(delaySamples, m_attackTime);

		// level, modulated by velocity and key position
		float level = static_cast<float>(src.envLevel) * 0.01f;
		if (src.levelModVel != 50)
		{
			// Depth runs 0..1; at 75 it is 0.5, so the level becomes level * (0.5 + 0.5 * g).
			const float depth = static_cast<float>(offsetMagnitude(src.levelModVel)) * 0.02f;
			const float gv = src.levelModVel > 50 ? g : 1.0f - g;
			level = level * ((1.0f - depth) + depth * gv);
		}
		if (src.levelModKeyScale != 50)
		{
			const float depth = static_cast<float>(offsetMagnitude(src.levelModKeyScale)) * 0.02f;
			const float m = src.levelModKeyScale > 50 ? m2 : -m2;
			// With m at 1 the term vanishes; lower key-scale values pull the level down by up to
			// depth.
			level = clampFloat(level + depth * (m - 1.0f) * 0.5f, 0.0f, 1.0f);
		}

		// The level is rounded to a 0..100 table index, so 0.456 reads entry 46.
		m_levelGain = envLevel(index100(static_cast<int>(level * 100.0f + 0.5f)));
		m_decayTime = envDecayTime(index100(src.envDecay));
		m_sustainLevel = envSustainLevel(index100(src.envSustain));
	}

	void Source::onNoteOff(uint8_t velocity)
	{
		// The release comes from the single at note-off time, not from init().
		onNoteOff(velocity, static_cast<uint8_t>(index100(getSource().envRelease)));
	}

	void Source::onNoteOff(uint8_t /*velocity*/, uint8_t release)
	{
		m_env.release(envDecayTime(index100(release)), m_sampleRate);
	}

	inline float Source::sampleAt(uint32_t k) const
	{
		// k is a position in playing order; beyond the end of a one-shot there is silence
		if (m_looped)
			k &= m_waveLength - 1;
		else if (k >= m_waveLength)
			return 0.0f;
		return m_waveData[m_reverse ? m_waveLength - 1 - k : k];
	}

	inline float Source::readWave() const
	{
		const float pf = static_cast<float>(m_phase);
		uint32_t i = static_cast<uint32_t>(static_cast<int32_t>(pf));	// the phase may sit a hair below 0
		const float frac = pf - static_cast<float>(i);
		if (m_looped)
			i &= m_waveLength - 1;
		const float x0 = sampleAt(i);
		const float x1 = sampleAt(i + 1);
		return x0 + (x1 - x0) * frac;
	}

	void Source::process(float* left, float* right, float& envelopeGain, const Voice& voice)
	{
		// The envelope advances even in its delay; there the source adds nothing and its phase
		// stays put.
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
			const int depth = clampInt(src.levelModPressure, 0, 100);
			const float mod = genericDepthModToLevel(depth);
			// Pressure is mapped to 0..127 and inverted for depths below 50, so the level falls as
			// pressure rises or as it falls.
			const int n = static_cast<int>(m_engine->getPressure() * 127.0f + 0.5f);
			const int r = clampInt(depth > 50 ? n : 127 - n, 0, 127);
			q = clampFloat(m_levelGain - pressureToEnvLevel(static_cast<uint8_t>(r)) * mod, 0.0f, 1.0f);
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
		// The pitch is raised by whole octaves until it is at least m_minPitch.
		while (u < m_minPitch)
			u += 12.0;

		double increment;
		// Recomputes the frequency only when the pitch changes; the initial cached pitch of -1
		// forces the first computation unless the pitch is exactly -1.
		if (u == m_cachedPitch)
		{
			increment = m_cachedIncrement;
		}
		else
		{
			// Key 69 is 440 Hz, so a pitch of 81 gives 880 Hz.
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
			// Keeps the fraction and wraps only the integer part, so the phase stays inside the
			// loop without drift.
			m_phase = y - static_cast<double>(j) + static_cast<double>(j & (m_waveLength - 1));
		}
		else
		{
			m_phase = y;
			// From here readWave() is no longer called and the source adds silence until its
			// envelope finishes.
			if (j >= static_cast<int64_t>(m_waveLength))
				m_ended = true;		// a one-shot stays silent after its end
		}
	}
}
