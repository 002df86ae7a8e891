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
		// ascending order. Their system-exclusive bytes are copied, so the caller may reuse them.
		void process(float** outputs, int count, const SMidiEventRef* events, size_t eventCount);
		void process(float** outputs, int count, std::vector<SMidiEvent>& events);

		// Sizes the buffers for blocks of up to `frames` host samples; a larger block is rendered
		// in pieces of this size. Not to be called while processing.
		void setMaxBlockSize(int frames);
		int getMaxBlockSize() const { return m_maxBlockSize; }
		// Events dropped because the pending store was full, since the last call.
		unsigned takeDroppedEvents();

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
			SMidiEventRef event;
			size_t bytePosition;	// of its system-exclusive bytes in m_pendingBytes
		};

		bool addPending(int64_t time, const SMidiEventRef& e);
		// Converts `available` input samples for `count` host samples; returns the output count
		// and the input samples used.
		int convert(int available, float** outputs, int count, int& used);

		int64_t engineTimeOf(int64_t hostTime) const;

		AudioRenderer& m_engine;
		float m_engineRate;
		float m_hostRate;
		float m_ratio;
		float m_factor;
		uint32_t m_channelCount;
		std::vector<void*> m_resamplers;
		// While both channels carry the same samples only the first is converted and the second
		// output is a copy; its converter then lags and takes the first one's state (copied, no
		// allocation) when the channels part.
		bool m_canCopyState = false;
		bool m_secondFollowsFirst = false;
		std::vector<std::vector<float>> m_inputBuffers;
		std::vector<SMidiEventRef> m_engineEvents;
		std::vector<TimedEvent> m_pendingEvents;	// in engine-time order; fixed capacity
		std::vector<uint8_t> m_pendingBytes;	// their system-exclusive bytes; fixed capacity
		unsigned m_droppedEvents = 0;
		int m_maxBlockSize = 0;
		double m_inputPerOutput;	// engine samples per host sample, as the converter steps
		int64_t m_hostPosition = 0;		// host samples written so far
		int64_t m_enginePosition = 0;	// engine samples rendered so far
		int m_lookahead;
	};
}
