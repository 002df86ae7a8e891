#include "resampler.h"

#include <algorithm>
#include <libresample.h>

#include "k1engine.h"

namespace k1lib
{
	Resampler::Resampler(AudioRenderer& engine, float engineRate, float hostRate, unsigned channelCount)
		: m_engine(engine)
		, m_engineRate(engineRate)
		, m_hostRate(hostRate)
		, m_ratio(engineRate / hostRate)
		, m_factor(hostRate / engineRate)
		, m_channelCount(channelCount)
	{
		m_resamplers.resize(channelCount, nullptr);
		m_inputBuffers.resize(channelCount);
		for (auto& r : m_resamplers)
			r = resample_open(1, static_cast<double>(m_factor), static_cast<double>(m_factor));
		for (auto& b : m_inputBuffers)
			b.reserve(8192);
		m_engineEvents.reserve(256);
	}

	Resampler::~Resampler()
	{
		for (void* r : m_resamplers)
			if (r)
				resample_close(r);
	}

	int Resampler::neededInput(int count) const
	{
		return static_cast<int>(static_cast<float>(static_cast<float>(count) * m_ratio + 0.5f));
	}

	void Resampler::process(float** outputs, int count, std::vector<SMidiEvent>& events)
	{
		if (m_engineRate == m_hostRate)
		{
			m_engine.processAudio(outputs, count, events);
			return;
		}

		// events of an earlier block that found no engine samples to land in come first
		if (!m_pendingEvents.empty())
		{
			for (auto& e : events)
				m_pendingEvents.push_back(std::move(e));
			events.swap(m_pendingEvents);
			m_pendingEvents.clear();
		}

		int done = 0;
		int remaining = count;
		while (remaining > 0)
		{
			float* out[2] = {outputs[0] + done, outputs[1] + done};
			const size_t before = getBufferedInput();
			const int produced = processResample(out, remaining, events);
			if (produced <= 0 && before > 0 && getBufferedInput() == before)
			{
				// the converter neither took input nor gave output: end the block in silence
				// rather than spin
				std::fill(out[0], out[0] + remaining, 0.0f);
				std::fill(out[1], out[1] + remaining, 0.0f);
				break;
			}
			done += std::max(produced, 0);
			remaining -= std::max(produced, 0);
		}

		// whatever the engine has not been given yet waits for the next block, at its start
		if (!events.empty())
		{
			for (auto& e : events)
			{
				e.offset = 0;
				m_pendingEvents.push_back(std::move(e));
			}
			events.clear();
		}
	}

	int Resampler::processResample(float** outputs, int count, std::vector<SMidiEvent>& events)
	{
		const int needed = neededInput(count);
		const int have = static_cast<int>(getBufferedInput());

		if (have < needed)
		{
			for (auto& b : m_inputBuffers)
				b.resize(static_cast<size_t>(needed), 0.0f);

			// The stretch rendered now covers engine samples have..needed-1, counted from the
			// first sample the converter has not taken yet, which lines up with host sample 0
			// of this pass. Every event of the pass maps into 0..needed-1: one that maps before
			// `have` (already rendered) is applied at once, the others at their own sample.
			const int frames = needed - have;
			m_engineEvents.clear();
			for (auto& e : events)
			{
				const int hostOffset = std::max(e.offset, 0);
				const int engineOffset = static_cast<int>(static_cast<float>(static_cast<float>(hostOffset) * m_ratio + 0.5f));
				SMidiEvent moved = std::move(e);
				moved.offset = std::min(std::max(engineOffset - have, 0), frames - 1);
				m_engineEvents.push_back(std::move(moved));
			}
			events.clear();

			float* in[2] = {m_inputBuffers[0].data() + have, m_inputBuffers[m_channelCount > 1 ? 1 : 0].data() + have};
			m_engine.processAudio(in, frames, m_engineEvents);
			m_engineEvents.clear();
		}

		// While both channels have carried the same signal since the start (a centred pan), the
		// second converter would repeat the first one's work exactly: convert once and copy.
		// When they first differ, the second converter takes a copy of the first one's state,
		// which is the state it would have reached itself.
		const unsigned channels = std::min<uint32_t>(m_channelCount, 2);
		if (m_channelsShared && channels == 2 &&
			!std::equal(m_inputBuffers[0].begin(), m_inputBuffers[0].begin() + needed, m_inputBuffers[1].begin()))
		{
			m_channelsShared = false;
			if (m_resamplers[0])
			{
				if (m_resamplers[1])
					resample_close(m_resamplers[1]);
				m_resamplers[1] = resample_dup(m_resamplers[0]);
			}
		}

		int produced = 0;
		int used = 0;
		for (unsigned i = 0; i < channels; ++i)
		{
			auto& buffer = m_inputBuffers[i];
			if (i == 1 && m_channelsShared)
			{
				std::copy(outputs[0], outputs[0] + produced, outputs[1]);
			}
			else
			{
				used = 0;
				int result = 0;
				if (m_resamplers[i])
					result = resample_process(m_resamplers[i], static_cast<double>(m_factor), buffer.data(), needed, 0, &used, outputs[i], count);
				produced = std::max(result, 0);
				used = std::min(std::max(used, 0), needed);
			}

			if (used >= static_cast<int>(buffer.size()))
				buffer.clear();
			else
				buffer.erase(buffer.begin(), buffer.begin() + used);
		}

		// events still waiting (the engine rendered nothing in this pass) move on in time
		for (auto& e : events)
			e.offset = std::max(e.offset - produced, 0);

		return produced;
	}

	void Resampler::clearMidiEvents(std::vector<SMidiEvent>& events, int total, int consumed)
	{
		if (events.empty())
			return;
		if (consumed >= total)
		{
			events.clear();
			return;
		}
		for (size_t i = events.size(); i-- > 0;)
		{
			if (events[i].offset >= consumed)
			{
				events[i].offset -= consumed;
			}
			else
			{
				events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i) + 1);
				return;
			}
		}
	}
}
