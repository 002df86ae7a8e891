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
		constexpr size_t MaxPendingEvents = 4096;
		constexpr size_t MaxPendingBytes = 512 * 1024;
		constexpr int DefaultMaxBlock = 4096;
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
		m_engineEvents.reserve(MaxPendingEvents);
		m_pendingEvents.reserve(MaxPendingEvents);
		m_pendingBytes.reserve(MaxPendingBytes);
		setMaxBlockSize(DefaultMaxBlock);
	}

	void Resampler::setMaxBlockSize(int frames)
	{
		if (frames <= 0)
			return;
		m_maxBlockSize = frames;
		// one block's engine samples, the converter's unread rest and the largest look-ahead
		const size_t samples = static_cast<size_t>(std::ceil(static_cast<double>(frames) * m_inputPerOutput)) + 2 * MaxLookahead + 64;
		for (auto& b : m_inputBuffers)
			if (b.capacity() < samples)
				b.reserve(samples);
	}

	unsigned Resampler::takeDroppedEvents()
	{
		const unsigned d = m_droppedEvents;
		m_droppedEvents = 0;
		return d;
	}

	bool Resampler::addPending(int64_t time, const SMidiEventRef& e)
	{
		if (m_pendingEvents.size() == m_pendingEvents.capacity() ||
			e.sysexSize > m_pendingBytes.capacity() - m_pendingBytes.size())
		{
			++m_droppedEvents;
			return false;
		}
		TimedEvent timed{time, e, m_pendingBytes.size()};
		if (e.isSysex())
			m_pendingBytes.insert(m_pendingBytes.end(), e.sysex, e.sysex + e.sysexSize);
		timed.event.sysex = nullptr;	// set from bytePosition when the event is due
		auto at = std::upper_bound(m_pendingEvents.begin(), m_pendingEvents.end(), time,
			[](int64_t t, const TimedEvent& p) { return t < p.time; });
		m_pendingEvents.insert(at, timed);
		return true;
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
		std::vector<SMidiEventRef> refs;
		for (const auto& e : events)
			refs.push_back(SMidiEventRef::of(e));
		process(outputs, count, refs.data(), refs.size());
		events.clear();
	}

	void Resampler::process(float** outputs, int count, const SMidiEventRef* events, size_t eventCount)
	{
		if (m_engineRate == m_hostRate)
		{
			m_engine.processAudio(outputs, count, events, eventCount);
			return;
		}
		if (count <= 0)
			return;

		// every event gets its engine time now; it is applied when the engine renders that sample
		for (size_t i = 0; i < eventCount; ++i)
			addPending(engineTimeOf(m_hostPosition + std::max(events[i].offset, 0)), events[i]);

		int done = 0;
		while (done < count)
		{
			float* out[2] = {outputs[0] + done, outputs[1] + done};
			const int produced = processResample(out, std::min(count - done, m_maxBlockSize));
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
				SMidiEventRef e = m_pendingEvents[i].event;
				e.offset = static_cast<int32_t>(std::max<int64_t>(m_pendingEvents[i].time - m_enginePosition, 0));
				if (e.isSysex())
					e.sysex = m_pendingBytes.data() + m_pendingEvents[i].bytePosition;
				m_engineEvents.push_back(e);
			}

			float* in[2] = {m_inputBuffers[0].data() + have, m_inputBuffers[m_channelCount > 1 ? 1 : 0].data() + have};
			m_engine.processAudio(in, frames, m_engineEvents.data(), m_engineEvents.size());
			m_engineEvents.clear();
			m_enginePosition = target;

			// forget the applied events; the bytes of those still waiting move to the front
			m_pendingEvents.erase(m_pendingEvents.begin(), m_pendingEvents.begin() + static_cast<std::ptrdiff_t>(due));
			if (m_pendingEvents.empty())
			{
				m_pendingBytes.clear();
			}
			else if (due)
			{
				size_t first = m_pendingBytes.size();
				for (const auto& p : m_pendingEvents)
					if (p.event.isSysex())
						first = std::min(first, p.bytePosition);
				m_pendingBytes.erase(m_pendingBytes.begin(), m_pendingBytes.begin() + static_cast<std::ptrdiff_t>(first));
				for (auto& p : m_pendingEvents)
					if (p.event.isSysex())
						p.bytePosition -= first;
			}
		}

		const int available = static_cast<int>(getBufferedInput());

		const unsigned channels = std::min<uint32_t>(m_channelCount, 2);
		int produced = 0;
		int used = 0;
		for (unsigned i = 0; i < channels; ++i)
		{
			auto& buffer = m_inputBuffers[i];
			used = 0;
			int result = 0;
			if (m_resamplers[i])
				result = resample_process(m_resamplers[i], static_cast<double>(m_factor), buffer.data(), available, 0, &used, outputs[i], count);
			produced = std::max(result, 0);
			used = std::min(std::max(used, 0), available);

			if (used >= static_cast<int>(buffer.size()))
				buffer.clear();
			else
				buffer.erase(buffer.begin(), buffer.begin() + used);
		}

		m_hostPosition += produced;
		return produced;
	}
}
