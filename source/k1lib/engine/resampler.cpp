#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <libresample.h>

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

		// libresample keeps a converter's state in this record (libresample 0.1.3); its header does
		// not show it. Copying a converter's state into another converter of the same factor,
		// which resample_dup does with new allocations, takes the moving parts of it: the input
		// history, the pending output and the positions. stateCopyWorks() checks the record
		// against the library before anything relies on it.
		struct ConverterState
		{
			float* Imp;
			float* ImpD;
			float LpScl;
			unsigned Nmult;
			unsigned Nwing;
			double minFactor;
			double maxFactor;
			unsigned XSize;
			float* X;
			unsigned Xp;
			unsigned Xread;
			unsigned Xoff;
			unsigned YSize;
			float* Y;
			unsigned Yp;
			double Time;
		};

		// True when `handle` looks like a high-quality converter of `factor` through the record.
		bool recordMatches(void* handle, double factor)
		{
			const ConverterState* s = static_cast<const ConverterState*>(handle);
			return s->minFactor == factor && s->maxFactor == factor && s->Nmult == 35 && s->Imp && s->ImpD && s->X && s->Y &&
				s->XSize > 0 && s->XSize < (1u << 24) && s->YSize > 0 && s->YSize < (1u << 24) &&
				static_cast<int>(s->Xoff) == resample_get_filter_width(handle) && s->Xoff < s->XSize && s->Xp <= s->XSize + s->Xoff &&
				s->Xread <= s->XSize + s->Xoff && s->Yp <= s->YSize;
		}

		// Makes converter `to` continue exactly as converter `from` would (same factor, both
		// checked with recordMatches); allocates nothing.
		void copyConverterState(void* to, const void* from)
		{
			ConverterState* t = static_cast<ConverterState*>(to);
			const ConverterState* f = static_cast<const ConverterState*>(from);
			std::copy(f->X, f->X + f->XSize + f->Xoff, t->X);
			std::copy(f->Y, f->Y + f->YSize, t->Y);
			t->Xp = f->Xp;
			t->Xread = f->Xread;
			t->Yp = f->Yp;
			t->Time = f->Time;
		}

		// True when the two converters (same factor, checked with recordMatches) are in the same
		// state, so that they would go on alike.
		bool statesEqual(const void* a, const void* b)
		{
			const ConverterState* s = static_cast<const ConverterState*>(a);
			const ConverterState* t = static_cast<const ConverterState*>(b);
			return s->Xp == t->Xp && s->Xread == t->Xread && s->Yp == t->Yp && s->Time == t->Time &&
				std::equal(s->X, s->X + s->XSize + s->Xoff, t->X) && std::equal(s->Y, s->Y + s->YSize, t->Y);
		}

		// Whether the state copy gives bit for bit what a second converter fed the same samples
		// gives: two converters of `factor` part company after a copy and must agree. Decided
		// once per process, off the audio thread (a new converter's first use).
		bool stateCopyWorks(void* prototype, double factor)
		{
			static const bool works = [&]
			{
				void* a = resample_dup(prototype);
				void* b = resample_dup(prototype);
				void* c = resample_dup(prototype);
				bool ok = a && b && c && recordMatches(a, factor) && recordMatches(b, factor) && recordMatches(c, factor);
				if (ok)
				{
					std::vector<float> in(4000), outA(8000), outB(8000), outC(8000);
					for (size_t i = 0; i < in.size(); ++i)
						in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) + 0.3 * std::sin(0.71 * static_cast<double>(i)));
					int used = 0;
					// b and c take the same first half; a lags behind, then takes b's state
					const int half = 2000;
					int nb = resample_process(b, factor, in.data(), half, 0, &used, outB.data(), 8000);
					int nc = resample_process(c, factor, in.data(), half, 0, &used, outC.data(), 8000);
					copyConverterState(a, b);
					const int na = resample_process(a, factor, in.data() + half, half, 0, &used, outA.data(), 8000);
					nb = resample_process(b, factor, in.data() + half, half, 0, &used, outB.data(), 8000);
					nc = resample_process(c, factor, in.data() + half, half, 0, &used, outC.data(), 8000);
					ok = na > 0 && na == nb && nb == nc && std::equal(outA.begin(), outA.begin() + na, outB.begin()) &&
						std::equal(outA.begin(), outA.begin() + na, outC.begin()) && recordMatches(a, factor);
				}
				for (void* h : {a, b, c})
					if (h)
						resample_close(h);
				return ok;
			}();
			return works;
		}

		constexpr int MaxLookahead = 4096;
		constexpr size_t MaxPendingEvents = 4096;
		constexpr size_t MaxPendingBytes = 512 * 1024;
		constexpr int DefaultMaxBlock = 4096;
	}

	Resampler::Resampler(float engineRate, float hostRate, unsigned channelCount)
		: m_engineRate(engineRate)
		, m_hostRate(hostRate)
		, m_ratio(engineRate / hostRate)
		, m_factor(hostRate / engineRate)
		, m_channelCount(channelCount)
		, m_inputPerOutput(1.0 / static_cast<double>(m_factor))
		, m_lookahead(converterReach(static_cast<double>(m_factor)) + 2)
	{
		m_resamplers.resize(channelCount, nullptr);
		m_inputBuffers.resize(channelCount);
		m_resamplers[0] = resample_open(1, static_cast<double>(m_factor), static_cast<double>(m_factor));
		for (size_t i = 1; i < m_resamplers.size(); ++i)
			m_resamplers[i] = m_resamplers[0] ? resample_dup(m_resamplers[0]) : nullptr;
		m_canCopyState = channelCount >= 2 && m_resamplers[0] && m_resamplers[1] &&
			stateCopyWorks(m_resamplers[0], static_cast<double>(m_factor)) &&
			recordMatches(m_resamplers[0], static_cast<double>(m_factor)) && recordMatches(m_resamplers[1], static_cast<double>(m_factor));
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
		if (m_pendingEvents.size() == m_pendingEvents.capacity() || e.sysexSize > m_pendingBytes.capacity() - m_pendingBytes.size())
		{
			++m_droppedEvents;
			return false;
		}
		TimedEvent timed{time, e, m_pendingBytes.size()};
		if (e.isSysex())
			m_pendingBytes.insert(m_pendingBytes.end(), e.sysex, e.sysex + e.sysexSize);
		timed.event.sysex = nullptr; // set from bytePosition when the event is due
		auto at = std::upper_bound(
			m_pendingEvents.begin(), m_pendingEvents.end(), time, [](int64_t t, const TimedEvent& p) { return t < p.time; });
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

	void Resampler::beginBlock(float** outputs, int count, const SMidiEventRef* events, size_t eventCount)
	{
		m_outputs[0] = outputs[0];
		m_outputs[1] = outputs[1];
		m_blockCount = std::max(count, 0);
		m_blockDone = 0;
		m_passOpen = false;
		m_passEvents = 0;
		if (m_engineRate == m_hostRate)
		{
			// one pass straight into the outputs, the events as they are
			m_pass.inputs[0] = outputs[0];
			m_pass.inputs[1] = outputs[1];
			m_pass.frames = m_blockCount;
			m_pass.events = events;
			m_pass.eventCount = eventCount;
			return;
		}

		// every event gets its engine time now; it is applied when the engine renders that sample
		for (size_t i = 0; i < eventCount && m_blockCount > 0; ++i)
			addPending(engineTimeOf(m_hostPosition + std::max(events[i].offset, 0)), events[i]);
	}

	const Resampler::Pass* Resampler::nextPass()
	{
		if (m_engineRate == m_hostRate)
		{
			const bool first = m_blockDone == 0 && m_blockCount > 0;
			m_blockDone = m_blockCount;
			return first ? &m_pass : nullptr;
		}

		while (m_blockDone < m_blockCount)
		{
			if (!m_passOpen)
			{
				m_passCount = std::min(m_blockCount - m_blockDone, m_maxBlockSize);
				if (preparePass(m_passCount))
				{
					m_passOpen = true;
					return &m_pass;
				}
			}
			m_passOpen = false;

			float* out[2] = {m_outputs[0] + m_blockDone, m_outputs[1] + m_blockDone};
			const int produced = finishPass(out, m_passCount);
			if (produced <= 0)
			{
				// the converter wants more than the look-ahead gave it: read further ahead from now on
				if (m_lookahead >= MaxLookahead)
				{
					const int rest = m_blockCount - m_blockDone;
					std::fill(out[0], out[0] + rest, 0.0f);
					std::fill(out[1], out[1] + rest, 0.0f);
					m_hostPosition += rest;
					m_blockDone = m_blockCount;
					break;
				}
				m_lookahead += 8;
				continue;
			}
			m_blockDone += produced;
		}
		return nullptr;
	}

	bool Resampler::preparePass(int count)
	{
		// render up to the engine sample the converter needs for the last host sample of the pass
		m_passEvents = 0;
		const int64_t target =
			static_cast<int64_t>(std::ceil(static_cast<double>(m_hostPosition + count) * m_inputPerOutput)) + m_lookahead;
		if (m_enginePosition >= target)
			return false;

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

		m_pass.inputs[0] = m_inputBuffers[0].data() + have;
		m_pass.inputs[1] = m_inputBuffers[m_channelCount > 1 ? 1 : 0].data() + have;
		m_pass.frames = frames;
		m_pass.events = m_engineEvents.data();
		m_pass.eventCount = m_engineEvents.size();
		m_passEvents = due;
		m_enginePosition = target;
		return true;
	}

	int Resampler::finishPass(float** outputs, int count)
	{
		const size_t due = m_passEvents;
		m_passEvents = 0;
		if (due)
		{
			// forget the applied events; the bytes of those still waiting move to the front
			m_engineEvents.clear();
			m_pendingEvents.erase(m_pendingEvents.begin(), m_pendingEvents.begin() + static_cast<std::ptrdiff_t>(due));
			if (m_pendingEvents.empty())
			{
				m_pendingBytes.clear();
			}
			else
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
		else if (m_pendingEvents.empty())
		{
			m_pendingBytes.clear();
		}
		m_engineEvents.clear();

		const int available = static_cast<int>(getBufferedInput());
		int used = 0;
		const int produced = convert(available, outputs, count, used);
		for (auto& buffer : m_inputBuffers)
		{
			if (used >= static_cast<int>(buffer.size()))
				buffer.clear();
			else
				buffer.erase(buffer.begin(), buffer.begin() + used);
		}

		m_hostPosition += produced;
		return produced;
	}

	int Resampler::convert(int available, float** outputs, int count, int& used)
	{
		auto run = [&](unsigned channel)
		{
			int channelUsed = 0;
			int result = 0;
			if (m_resamplers[channel])
				result = resample_process(m_resamplers[channel], static_cast<double>(m_factor), m_inputBuffers[channel].data(), available,
					0, &channelUsed, outputs[channel], count);
			used = std::min(std::max(channelUsed, 0), available);
			return std::max(result, 0);
		};

		const unsigned channels = std::min<uint32_t>(m_channelCount, 2);
		if (channels < 2)
			return run(0);

		// the same samples in both channels, and converters that would go on alike: one
		// conversion serves both
		const bool same = m_canCopyState &&
			std::equal(m_inputBuffers[0].begin(), m_inputBuffers[0].begin() + available, m_inputBuffers[1].begin()) &&
			(m_secondFollowsFirst || statesEqual(m_resamplers[0], m_resamplers[1]));
		if (same)
		{
			const int produced = run(0);
			std::copy(outputs[0], outputs[0] + produced, outputs[1]);
			m_secondFollowsFirst = true;
			return produced;
		}
		if (m_secondFollowsFirst)
		{
			// the channels part: the second converter continues from where the first one is
			copyConverterState(m_resamplers[1], m_resamplers[0]);
			m_secondFollowsFirst = false;
		}
		run(0);
		return run(1);
	}
}
