#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midiEvent.h"

namespace k1lib
{
	// Converts the engine's audio from its processing rate to the host rate. The caller renders
	// the engine samples each pass asks for, then asks for the next pass:
	//
	//     resampler.beginBlock(outputs, count, events, eventCount);
	//     while (const Resampler::Pass* pass = resampler.nextPass())
	//         render pass->frames samples of pass->events into pass->inputs;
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
		// What the engine renders in one pass: `frames` samples into inputs[0] and inputs[1], each
		// event at the sample given by its offset. The events and their system-exclusive bytes stay
		// valid until the next call of nextPass.
		struct Pass
		{
			float* inputs[2] = {nullptr, nullptr};
			int frames = 0;
			const SMidiEventRef* events = nullptr;
			size_t eventCount = 0;
		};

		Resampler(float engineRate, float hostRate, unsigned channelCount);
		~Resampler();
		Resampler(const Resampler&) = delete;
		Resampler& operator=(const Resampler&) = delete;

		// Starts a block of `count` host samples for outputs[0] and outputs[1]; `events` carry
		// host offsets in ascending order. Their system-exclusive bytes are copied, so the caller
		// may reuse them.
		void beginBlock(float** outputs, int count, const SMidiEventRef* events, size_t eventCount);
		// Converts what the previous pass rendered and hands out the next one; null when the
		// block's outputs are complete.
		const Pass* nextPass();

		// Sizes the buffers for blocks of up to `frames` host samples; a larger block is rendered
		// in pieces of this size. Not to be called while processing.
		void setMaxBlockSize(int frames);
		int getMaxBlockSize() const { return m_maxBlockSize; }
		// Events dropped because the pending store was full, since the last call.
		unsigned takeDroppedEvents();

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
			int64_t time; // engine sample
			SMidiEventRef event;
			size_t bytePosition; // of its system-exclusive bytes in m_pendingBytes
		};

		bool addPending(int64_t time, const SMidiEventRef& e);
		// Sets m_pass to what the converter needs for `count` more host samples (with the events
		// due in that stretch); false when the buffered samples already suffice.
		bool preparePass(int count);
		// Forgets the events the pass applied and converts for `count` host samples; returns the
		// number written.
		int finishPass(float** outputs, int count);
		// Converts `available` input samples for `count` host samples; returns the output count
		// and the input samples used.
		int convert(int available, float** outputs, int count, int& used);

		int64_t engineTimeOf(int64_t hostTime) const;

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
		std::vector<TimedEvent> m_pendingEvents; // in engine-time order; fixed capacity
		std::vector<uint8_t> m_pendingBytes; // their system-exclusive bytes; fixed capacity
		unsigned m_droppedEvents = 0;
		int m_maxBlockSize = 0;
		double m_inputPerOutput; // engine samples per host sample, as the converter steps
		int64_t m_hostPosition = 0; // host samples written so far
		int64_t m_enginePosition = 0; // engine samples rendered so far
		int m_lookahead;

		// the block in progress
		float* m_outputs[2] = {nullptr, nullptr};
		int m_blockCount = 0;
		int m_blockDone = 0;
		bool m_passOpen = false; // handed out, not yet converted
		size_t m_passEvents = 0; // pending events the open pass applies
		int m_passCount = 0; // host samples the open pass is for
		Pass m_pass;
	};
}
