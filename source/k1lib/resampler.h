#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midiEvent.h"

namespace k1lib
{
	class AudioRenderer;

	// Renders the engine at its processing rate and converts the audio to the host rate.
	// Every event of a host block reaches the renderer exactly once, at the engine sample
	// that corresponds to its host offset.
	class Resampler
	{
	public:
		Resampler(AudioRenderer& engine, float engineRate, float hostRate, unsigned channelCount);
		~Resampler();
		Resampler(const Resampler&) = delete;
		Resampler& operator=(const Resampler&) = delete;

		// Fills `count` samples of outputs[0] and outputs[1]; `events` carry host offsets in
		// ascending order. Events are handed on (and removed from the list) once delivered.
		void process(float** outputs, int count, std::vector<SMidiEvent>& events);

		// One pass; returns the number of host samples written.
		int processResample(float** outputs, int count, std::vector<SMidiEvent>& events);

		// Removes the events of the first `consumed` samples and times the rest from there.
		static void clearMidiEvents(std::vector<SMidiEvent>& events, int total, int consumed);

		float getEngineRate() const { return m_engineRate; }
		float getHostRate() const { return m_hostRate; }
		float getRatio() const { return m_ratio; }
		// Engine samples a pass of `count` host samples feeds the renderer.
		int neededInput(int count) const;
		size_t getBufferedInput() const { return m_inputBuffers.empty() ? 0 : m_inputBuffers[0].size(); }

	private:
		AudioRenderer& m_engine;
		float m_engineRate;
		float m_hostRate;
		float m_ratio;
		float m_factor;
		uint32_t m_channelCount;
		std::vector<void*> m_resamplers;
		std::vector<std::vector<float>> m_inputBuffers;
		std::vector<SMidiEvent> m_engineEvents;
		std::vector<SMidiEvent> m_pendingEvents;
		bool m_channelsShared = true;	// both channels carried the same signal so far	// events of a block in which the engine rendered nothing
	};
}
