#include "logging.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace k1lib
{
	LogUnix g_logUnix;

	namespace
	{
		// trivially initialised, so that reaching it from the audio thread allocates nothing
		thread_local int t_deferDepth = 0;
	}

	// --- LogText ---

	LogText& LogText::append(const char* s, size_t n)
	{
		const size_t room = Capacity - m_size;
		if (n > room)
			n = room;
		std::memcpy(m_text + m_size, s, n);
		m_size += n;
		return *this;
	}

	LogText& LogText::operator<<(const char* s)
	{
		return s ? append(s, std::strlen(s)) : *this;
	}

	LogText& LogText::operator<<(double v)
	{
		char digits[32];
		const int n = std::snprintf(digits, sizeof(digits), "%g", v);
		return n > 0 ? append(digits, static_cast<size_t>(n) < sizeof(digits) ? static_cast<size_t>(n) : sizeof(digits) - 1) : *this;
	}

	// --- deferring ---

	bool LogUnix::isDeferring()
	{
		return t_deferDepth > 0;
	}

	DeferredLogScope::DeferredLogScope()
	{
		++t_deferDepth;
	}
	DeferredLogScope::~DeferredLogScope()
	{
		--t_deferDepth;
	}

	// --- LogUnix ---

	LogUnix::LogUnix()
	{
		for (size_t i = 0; i < RingSize; ++i)
			m_cells[i].sequence.store(i, std::memory_order_relaxed);
	}

	void LogUnix::setCapture(Capture capture)
	{
		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		m_capture = std::move(capture);
	}

	void LogUnix::output(const std::string& line)
	{
		std::puts(line.c_str());
		if (m_capture)
			m_capture(line);
	}

	void LogUnix::write(const char* function, int line, const std::string& text)
	{
		if (isDeferring())
		{
			LogText t;
			t << text;
			defer(function, line, t);
			return;
		}

		std::string out;
		out.reserve(text.size() + 48);
		out += function;
		out += '@';
		out += std::to_string(line);
		out += ": ";
		out += text;

		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		flush();
		output(out);
	}

	void LogUnix::defer(const char* function, int line, const LogText& text)
	{
		// a bounded multi-producer queue: a producer claims a cell whose sequence says it is free
		size_t pos = m_enqueue.load(std::memory_order_relaxed);
		Cell* cell = nullptr;
		for (;;)
		{
			cell = &m_cells[pos & (RingSize - 1)];
			const size_t seq = cell->sequence.load(std::memory_order_acquire);
			const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
			if (diff == 0)
			{
				if (m_enqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
					break;
			}
			else if (diff < 0)
			{
				m_dropped.fetch_add(1, std::memory_order_relaxed); // full
				m_pending.store(true, std::memory_order_release);
				return;
			}
			else
			{
				pos = m_enqueue.load(std::memory_order_relaxed);
			}
		}

		LogText prefix;
		prefix << function << '@' << line << ": ";
		// the cell holds a whole prefix and a whole text
		static_assert(sizeof(cell->text) >= 2 * LogText::Capacity, "room for the prefix and the text");
		const size_t n = std::min(prefix.size(), LogText::Capacity);
		const size_t m = std::min(text.size(), LogText::Capacity);
		std::memcpy(cell->text, prefix.data(), n);
		std::memcpy(cell->text + n, text.data(), m);
		cell->size = n + m;
		cell->sequence.store(pos + 1, std::memory_order_release);
		m_pending.store(true, std::memory_order_release);
	}

	void LogUnix::flush()
	{
		if (isDeferring() || !m_pending.load(std::memory_order_acquire))
			return;

		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		m_pending.store(false, std::memory_order_relaxed);
		for (;;)
		{
			const size_t pos = m_dequeue.load(std::memory_order_relaxed);
			Cell& cell = m_cells[pos & (RingSize - 1)];
			if (cell.sequence.load(std::memory_order_acquire) != pos + 1)
				break; // empty, or the next line is still being written
			const std::string line(cell.text, cell.size);
			m_dequeue.store(pos + 1, std::memory_order_relaxed);
			cell.sequence.store(pos + RingSize, std::memory_order_release);
			output(line);
		}

		const unsigned dropped = m_dropped.exchange(0, std::memory_order_relaxed);
		if (dropped)
			output("flush@" + std::to_string(__LINE__) + ": " + std::to_string(dropped) + " log lines dropped");
		std::fflush(stdout);
	}
}
