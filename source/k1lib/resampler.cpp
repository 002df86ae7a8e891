#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <libresample.h>

#include "k1engine.h"

namespace k1lib
{
	namespace
	{
		// Engine samples the high-quality converter reads beyond the time of the output sample it
		// computes: the half width of its filter (18 zero crossings, widened when it reduces the
		// rate) plus its own margin of 10.
		int converterReach(double factor)
		{
			return static_cast<int>(std::ceil(18.0 * std::max(1.0, 1.0 / factor))) + 10;
		}

		constexpr int MaxLookahead = 4096;
	}

	Resampler::Resampler(AudioRenderer& engine, float engineRate, float hostRate, unsigned channelCount)
		: m_engine(engine)
		, m_engineRate(engineRate)
		, m_hostRate(hostRate)
		, m_ratio(engineRate / hostRate)
		, m_factor(hostRate / engineRate)
		, m_channelCount(channelCount)
		, m_inputPerOutput(1.0 / static_cast<double>(m_factor))
		, m_lookahead(converterReach(static_cast<double>(m_factor)) + 2)
	{
		m_resamplers.resize(channelCount, nullptr);
		m_inputBuffers.resize(channelCount);
		for (auto& r : m_resamplers)
			r = resample_open(1, static_cast<double>(m_factor), static_cast<double>(m_factor));
		for (auto& b : m_inputBuffers)
			b.reserve(8192);
		m_engineEvents.reserve(256);
		m_pendingEvents.reserve(256);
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

	int64_t Resampler::engineTimeOf(int64_t hostTime) const
	{
		return std::llround(static_cast<double>(hostTime) * m_inputPerOutput) + m_lookahead + 1;
	}

	void Resampler::process(float** outputs, int count, std::vector<SMidiEvent>& events)
	{
		if (m_engineRate == m_hostRate)
		{
			m_engine.processAudio(outputs, count, events);
			return;
		}
		if (count <= 0)
			return;

		// every event gets its engine time now; it is applied when the engine renders that sample
		for (auto& e : events)
		{
			const int64_t time = engineTimeOf(m_hostPosition + std::max(e.offset, 0));
			auto at = std::upper_bound(m_pendingEvents.begin(), m_pendingEvents.end(), time,
				[](int64_t t, const TimedEvent& p) { return t < p.time; });
			m_pendingEvents.insert(at, TimedEvent{time, std::move(e)});
		}
		events.clear();

		int done = 0;
		while (done < count)
		{
			float* out[2] = {outputs[0] + done, outputs[1] + done};
			const int produced = processResample(out, count - done);
			if (produced <= 0)
			{
				// the converter wants more than the look-ahead gave it: read further ahead from now on
				if (m_lookahead >= MaxLookahead)
				{
					std::fill(out[0], out[0] + (count - done), 0.0f);
					std::fill(out[1], out[1] + (count - done), 0.0f);
					m_hostPosition += count - done;
					break;
				}
				m_lookahead += 8;
				continue;
			}
			done += produced;
		}
	}

	int Resampler::processResample(float** outputs, int count)
	{
		// render up to the engine sample the converter needs for the last host sample of the pass
		const int64_t target = static_cast<int64_t>(std::ceil(static_cast<double>(m_hostPosition + count) * m_inputPerOutput)) + m_lookahead;
		if (m_enginePosition < target)
		{
			const int frames = static_cast<int>(target - m_enginePosition);
			const size_t have = getBufferedInput();
			for (auto& b : m_inputBuffers)
				b.resize(have + static_cast<size_t>(frames), 0.0f);

			// the events due in this stretch; one whose time has passed (the look-ahead grew) is
			// applied at its first sample
			size_t due = 0;
			while (due < m_pendingEvents.size() && m_pendingEvents[due].time < target)
				++due;
			m_engineEvents.clear();
			for (size_t i = 0; i < due; ++i)
			{
				SMidiEvent& e = m_pendingEvents[i].event;
				e.offset = static_cast<int32_t>(std::max<int64_t>(m_pendingEvents[i].time - m_enginePosition, 0));
				m_engineEvents.push_back(std::move(e));
			}
			m_pendingEvents.erase(m_pendingEvents.begin(), m_pendingEvents.begin() + static_cast<std::ptrdiff_t>(due));

			float* in[2] = {m_inputBuffers[0].data() + have, m_inputBuffers[m_channelCount > 1 ? 1 : 0].data() + have};
			m_engine.processAudio(in, frames, m_engineEvents);
			m_engineEvents.clear();
			m_enginePosition = target;
		}

		const int available = static_cast<int>(getBufferedInput());

		// While both channels have carried the same signal since the start (a centred pan), the
		// second converter would repeat the first one's work exactly: convert once and copy.
		// When they first differ, the second converter takes a copy of the first one's state,
		// which is the state it would have reached itself.
		const unsigned channels = std::min<uint32_t>(m_channelCount, 2);
		if (m_channelsShared && channels == 2 &&
			!std::equal(m_inputBuffers[0].begin(), m_inputBuffers[0].begin() + available, m_inputBuffers[1].begin()))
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
					result = resample_process(m_resamplers[i], static_cast<double>(m_factor), buffer.data(), available, 0, &used, outputs[i], count);
				produced = std::max(result, 0);
				used = std::min(std::max(used, 0), available);
			}

			if (used >= static_cast<int>(buffer.size()))
				buffer.clear();
			else
				buffer.erase(buffer.begin(), buffer.begin() + used);
		}

		m_hostPosition += produced;
		return produced;
	}
}
