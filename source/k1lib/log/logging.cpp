/*
 * Collects log lines from any thread and sends each one to an optional capture callback, to the
 * host's log or standard error when its level passes the console level, and to an optional file.
 * write formats a line as function@line: text and, under one recursive lock, first drains deferred
 * lines with flush so they come out before it. While a DeferredLogScope lives on a thread, lines
 * go instead through defer into a fixed ring of cells, taking no lock. A later flush from a thread
 * that is not deferring outputs them and reports how many were dropped because the ring was full.
 */
#include "logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace k1lib
{
	LogUnix g_logUnix;

	namespace
	{
		// trivially initialised, so that reaching it from the audio thread allocates nothing
		thread_local int t_deferDepth = 0;

		// The whole of `text` to `fd`, however many calls it takes.
		bool writeAll(int fd, const char* text, size_t size)
		{
			// Loops because write may take only part of the bytes; EINTR retries, while an error
			// or a zero-byte write gives up with false.
			while (size > 0)
			{
				const ssize_t n = ::write(fd, text, size);
				if (n < 0 && errno == EINTR)
					continue;
				if (n <= 0)
					return false;
				text += n;
				size -= static_cast<size_t>(n);
			}
			return true;
		}

		bool shows(LogLevel lowest, LogLevel level)
		{
			// Off hides every level; otherwise a level shows when its enum value is at least that
			// of `lowest`.
			return lowest != LogLevel::Off && static_cast<int>(level) >= static_cast<int>(lowest);
		}
	}

	// --- LogText ---

	LogText& LogText::append(const char* s, size_t n)
	{
		const size_t room = Capacity - m_size;
		// Text past Capacity is dropped silently, so a long line is cut, never overflows.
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
		// snprintf returns the length it wanted, which may exceed the buffer, so the count is
		// clamped to the 31 characters actually written.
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
		// Cell i starts with sequence i, which marks it free for the producer that claims position
		// i. The mask indexing elsewhere needs RingSize to be a power of two.
		for (size_t i = 0; i < RingSize; ++i)
			m_cells[i].sequence.store(i, std::memory_order_relaxed);
		// Warning is the console level when Q7R_LOG is unset or empty.
		applyEnvironment(LogLevel::Warning);
	}

	LogUnix::~LogUnix()
	{
		closeFile();
	}

	void LogUnix::setCapture(Capture capture)
	{
		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		m_capture = std::move(capture);
	}

	void LogUnix::setConsoleLevel(LogLevel lowest)
	{
		m_consoleLevel.store(lowest, std::memory_order_relaxed);
	}

	void LogUnix::setHostLog(HostLog log, void* handle)
	{
		// taken under the lock: once this returns, no line goes to the previous host's log
		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		m_hostLog = log;
		// A handle without a log is kept as null, so output never passes a stale handle.
		m_hostLogHandle = log ? handle : nullptr;
	}

	bool LogUnix::setFile(const std::string& path, bool fresh, std::string& error)
	{
		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		closeFile();
		// A missing file (ENOENT) is not an error: there is simply nothing to keep.
		if (fresh && std::rename(path.c_str(), (path + ".old").c_str()) != 0 && errno != ENOENT)
		{
			error = "cannot keep " + path + " as " + path + ".old: " + std::strerror(errno);
			return false;
		}
		// Fresh mode truncates; otherwise lines are appended after what the file already holds.
		const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0644);
		if (fd < 0)
		{
			error = "cannot write " + path + ": " + std::strerror(errno);
			return false;
		}
		m_file = fd;
		m_filePath = path;
		m_fileFresh = fresh;
		// Counts only what this handle writes, which is what the fresh-file limit measures.
		m_fileSize = 0;
		return true;
	}

	void LogUnix::closeFile()
	{
		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		if (m_file >= 0)
			::close(m_file);
		m_file = -1;
		m_filePath.clear();
	}

	void LogUnix::applyEnvironment(LogLevel defaultLowest)
	{
		std::string problems;
		LogLevel lowest = defaultLowest;
		if (const char* level = std::getenv("Q7R_LOG"); level && *level)
		{
			if (!std::strcmp(level, "all"))
				lowest = LogLevel::Info;
			else if (!std::strcmp(level, "warnings"))
				lowest = LogLevel::Warning;
			else if (!std::strcmp(level, "none"))
				lowest = LogLevel::Off;
			else
				problems = std::string("Q7R_LOG=") + level + " is not one of all, warnings or none: ignored";
		}
		setConsoleLevel(lowest);

		if (const char* path = std::getenv("Q7R_LOG_FILE"); path && *path)
		{
			std::string error;
			if (!setFile(path, false, error))
				problems += (problems.empty() ? "" : "; ") + ("Q7R_LOG_FILE: " + error);
		}
		if (!problems.empty())
			write(__func__, __LINE__, problems, LogLevel::Warning);
	}

	void LogUnix::output(const std::string& line, LogLevel level)
	{
		// The capture sees every line, whatever its level; the file also gets every level.
		if (m_capture)
			m_capture(line);
		if (shows(consoleLevel(), level))
		{
			if (m_hostLog)
				m_hostLog(m_hostLogHandle, level, line.c_str());
			else
				writeAll(STDERR_FILENO, (line + '\n').c_str(), line.size() + 1);
		}
		if (m_file >= 0)
			writeToFile(line);
	}

	void LogUnix::writeToFile(const std::string& line)
	{
		if (m_fileFresh && m_fileSize + line.size() + 1 > FreshFileLimit)
		{
			// a long run starts the file again, the lines before kept in PATH.old
			const std::string path = m_filePath;
			std::string error;
			// setFile takes the same recursive lock again; if it fails the line is not written and
			// the file stays closed.
			if (!setFile(path, true, error))
				return;
		}
		if (writeAll(m_file, (line + '\n').c_str(), line.size() + 1))
			m_fileSize += line.size() + 1;
	}

	void LogUnix::write(const char* function, int line, const std::string& text, LogLevel level)
	{
		if (isDeferring())
		{
			LogText t;
			t << text;
			defer(function, line, t, level);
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
		// Deferred lines go out first, so lines keep their order.
		flush();
		output(out, level);
	}

	void LogUnix::defer(const char* function, int line, const LogText& text, LogLevel level)
	{
		// a bounded multi-producer queue: a producer claims a cell whose sequence says it is free
		size_t pos = m_enqueue.load(std::memory_order_relaxed);
		Cell* cell = nullptr;
		for (;;)
		{
			cell = &m_cells[pos & (RingSize - 1)];
			const size_t seq = cell->sequence.load(std::memory_order_acquire);
			// diff 0: the cell is free for pos; below 0: it still holds an unread line from the
			// previous lap, so the ring is full; above 0: another producer took pos, so pos is
			// reloaded.
			const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
			if (diff == 0)
			{
				// On failure compare_exchange_weak stores the current enqueue position in pos, and
				// the loop retries with it.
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
		cell->level = level;
		// Setting pos + 1 publishes the cell; the release pairs with the acquire in flush, so the
		// reader sees the whole text.
		cell->sequence.store(pos + 1, std::memory_order_release);
		m_pending.store(true, std::memory_order_release);
	}

	void LogUnix::flush()
	{
		// A deferring thread never drains, so it never waits on the lock.
		if (isDeferring() || !m_pending.load(std::memory_order_acquire))
			return;

		std::lock_guard<std::recursive_mutex> lock(m_outputLock);
		// Cleared before draining: a line published meanwhile sets it again and is picked up by
		// the next flush.
		m_pending.store(false, std::memory_order_relaxed);
		for (;;)
		{
			const size_t pos = m_dequeue.load(std::memory_order_relaxed);
			Cell& cell = m_cells[pos & (RingSize - 1)];
			if (cell.sequence.load(std::memory_order_acquire) != pos + 1)
				break; // empty, or the next line is still being written
			const std::string line(cell.text, cell.size);
			const LogLevel level = cell.level;
			m_dequeue.store(pos + 1, std::memory_order_relaxed);
			// pos + RingSize is the sequence the producer of the next lap at this cell expects,
			// freeing it.
			cell.sequence.store(pos + RingSize, std::memory_order_release);
			output(line, level);
		}

		const unsigned dropped = m_dropped.exchange(0, std::memory_order_relaxed);
		if (dropped)
			output("flush@" + std::to_string(__LINE__) + ": " + std::to_string(dropped) + " log lines dropped", LogLevel::Warning);
	}
}
