#pragma once

#include <cstdint>

#include "k1envelope.h"
#include "random.h"
#include "k1lib/patch/singlePreset.h"
#include "voiceSettings.h"

namespace k1lib
{
	class Waveforms;

	// Fast rational approximation of 2^x (relative error below 0.01 %).
	float fastPow2(float x);

	// One sound generator of a voice: plays one waveform at a pitch, shaped by an envelope.
	class Source
	{
	public:
		Source() = default;

		// Note on: source `index` of `single`, which plays `waveforms`; a looped waveform starts
		// at a position drawn from `random`.
		void init(const SinglePreset& single, const Waveforms& waveforms, int index, uint8_t key, uint8_t velocity, float sampleRate,
			Random& random);

		// Renders `count` samples with `settings`; pitchModulation[k] is the voice's vibrato and
		// auto bend in sample k (`steady` when it is the same in all of them). Stores each
		// sample's raw waveform value in out[k] and the level that the voice applies to it in
		// envelopeGain[k]. Returns the first k after which the envelope is finished, or `count`
		// when it is still running.
		int render(const VoiceSettings& settings, const float* pitchModulation, bool steady, float* out, float* envelopeGain, int count);

		// Release with the single's release time for this source.
		void onNoteOff(const SinglePreset& single);
		// Release with the given release value (0..100).
		void onNoteOff(uint8_t release);

		bool isFinished() const { return m_env.isFinished(); }

	private:
		// The read increment for the pitch with `pitchModulation`, cached while the pitch stays.
		double increment(const VoiceSettings& settings, float pitchModulation);
		// The waveform at read position `phase`, interpolated.
		float readWave(double phase) const;
		float sampleAt(uint32_t k) const;
		// The read position after `phase` moved by `increment` samples.
		double advance(double phase, double increment);

		uint8_t m_index = 0;
		double m_pitch = 0.0;
		uint8_t m_velocity = 0;
		Env m_env;
		const float* m_waveData = nullptr;
		uint32_t m_waveLength = 0;
		// the smallest position whose single-precision value reaches the end of the data
		double m_wrapPosition = 0.0;
		double m_phase = 0.0;
		double m_phaseScale = 0.0;
		float m_sampleRate = 0.0f;
		float m_levelGain = 0.0f;
		float m_decayTime = 0.0f;
		float m_sustainLevel = 0.0f;
		double m_cachedIncrement = -1.0; // read increment at m_cachedPitch
		double m_cachedPitch = -1.0;
		double m_minPitch = -128.0;

		// How the data is read: looped data wraps, one-shot data ends in silence; reversed
		// data is read from its end towards its start.
		bool m_looped = true;
		bool m_reverse = false;
		bool m_ended = false; // a one-shot has played to its end (or there is no data)
	};
}
