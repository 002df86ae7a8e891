#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midiEvent.h"

namespace k1lib
{
	class AudioRenderer;

	// Renders the engine at its processing rate and converts the audio to the host rate.
	//
	// Timing: host sample h of the output stream corresponds to engine sample h x ratio. The
	// engine renders exactly what the converter needs for a block plus a fixed look-ahead, and
	// every event is applied at engine sample round((host position + offset) x ratio) + look-ahead
	// + 1, which always lies in the stretch still to be rendered. So every event reaches the engine
	// exactly once, at the same sample whatever the host's block size, and the output does not
	// depend on how the host cuts its blocks.
	class Resampler
	{
	public:
		Resampler(AudioRenderer& engine, float engineRate, float hostRate, unsigned channelCount);
		~Resampler();
		Resampler(const Resampler&) = delete;
		Resampler& operator=(const Resampler&) = delete;

		// Fills `count` samples of outputs[0] and outputs[1]; `events` carry host offsets in
		// ascending order. The events are taken over (the list is left empty).
		void process(float** outputs, int count, std::vector<SMidiEvent>& events);

		// One pass: renders what the converter needs for `count` host samples (with the events
		// due in that stretch) and converts; returns the number of host samples written.
		int processResample(float** outputs, int count);

		float getEngineRate() const { return m_engineRate; }
		float getHostRate() const { return m_hostRate; }
		float getRatio() const { return m_ratio; }
		// Engine samples that `count` host samples span, rounded to the nearest.
		int neededInput(int count) const;
		size_t getBufferedInput() const { return m_inputBuffers.empty() ? 0 : m_inputBuffers[0].size(); }
		// Engine samples rendered ahead of the converter's need; events are delayed by one more.
		int getLookahead() const { return m_lookahead; }

	private:
		struct TimedEvent
		{
			int64_t time;	// engine sample
			SMidiEvent event;
		};

		int64_t engineTimeOf(int64_t hostTime) const;

		AudioRenderer& m_engine;
		float m_engineRate;
		float m_hostRate;
		float m_ratio;
		float m_factor;
		uint32_t m_channelCount;
		std::vector<void*> m_resamplers;
		std::vector<std::vector<float>> m_inputBuffers;
		std::vector<SMidiEvent> m_engineEvents;
		std::vector<TimedEvent> m_pendingEvents;	// in engine-time order
		double m_inputPerOutput;	// engine samples per host sample, as the converter steps
		int64_t m_hostPosition = 0;		// host samples written so far
		int64_t m_enginePosition = 0;	// engine samples rendered so far
		int m_lookahead;
		bool m_channelsShared = true;	// both channels carried the same signal so far
	};
}
