#pragma once

#include <atomic>
#include <charconv>
#include <cstddef>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

namespace k1lib
{
	// The text of one log line, formatted into a fixed buffer without allocating: what deferred
	// lines use. Numbers come out as a standard output stream would write them; text beyond the
	// capacity is cut off.
	class LogText
	{
	public:
		static constexpr size_t Capacity = 1024;

		LogText& operator<<(const char* s);
		LogText& operator<<(const std::string& s) { return append(s.data(), s.size()); }
		LogText& operator<<(char c) { return append(&c, 1); }
		LogText& operator<<(signed char c) { return *this << static_cast<char>(c); }
		LogText& operator<<(unsigned char c) { return *this << static_cast<char>(c); }
		LogText& operator<<(bool b) { return *this << (b ? '1' : '0'); }
		LogText& operator<<(double v);
		LogText& operator<<(float v) { return *this << static_cast<double>(v); }
		LogText& operator<<(const LogText& t) { return append(t.data(), t.size()); }

		template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>> LogText& operator<<(T v)
		{
			char digits[24];
			const auto r = std::to_chars(digits, digits + sizeof(digits), v);
			return append(digits, static_cast<size_t>(r.ptr - digits));
		}

		LogText& append(const char* s, size_t n);
		const char* data() const { return m_text; }
		size_t size() const { return m_size; }

	private:
		char m_text[Capacity];
		size_t m_size = 0;
	};

	inline std::ostream& operator<<(std::ostream& out, const LogText& t)
	{
		return out.write(t.data(), static_cast<std::streamsize>(t.size()));
	}

	// How much a line matters: K1_LOG lines are Info, K1_WARN lines Warning (something was
	// refused, dropped or left out), K1_ERROR lines Error (something the instrument needs failed).
	enum class LogLevel : unsigned char
	{
		Info,
		Warning,
		Error,
		Off // as a lowest level to show: none
	};

	// The one log sink: each message becomes one line "function@line: text". Where the lines go
	// is each form's choice, made at start-up:
	// - the console: standard error, or the host's log when the form hands one over, shows the
	//   lines from a lowest level up (by default warnings and errors);
	// - a file, when one is set, takes every line;
	// - a test's capture, while one is set, sees every line.
	// The sink starts as the plug-in forms want it: warnings and errors on standard error, and what
	// the environment asks for (applyEnvironment).
	//
	// Lines logged inside a DeferredLogScope (the audio thread's calls, and other threads while they
	// hold the engine lock) are not written there: they wait in a fixed, lock-free ring and are
	// written by the next flush, which every write outside such a scope and every facade call from
	// another thread makes. When the ring is full, further lines
	// are counted and the next flush writes one "N log lines dropped" line.
	class LogUnix
	{
	public:
		using Capture = std::function<void(const std::string& line)>;
		// A host's log: called with each console line (no line end), outside any engine lock.
		using HostLog = void (*)(void* handle, LogLevel level, const char* line);

		static constexpr size_t RingSize = 256; // lines; a power of two
		// A file started afresh (q7r's own log) is kept under this size: past it, the file is
		// moved to PATH.old and a new one begun.
		static constexpr size_t FreshFileLimit = 1 << 20;

		LogUnix();
		~LogUnix();

		// Writes at once (after any waiting lines); inside a DeferredLogScope the line waits instead.
		void write(const char* function, int line, const std::string& text, LogLevel level = LogLevel::Info);
		// Queues a line; never allocates, blocks or writes.
		void defer(const char* function, int line, const LogText& text, LogLevel level = LogLevel::Info);
		// Writes the waiting lines; does nothing inside a DeferredLogScope.
		void flush();

		// Is the calling thread inside a DeferredLogScope?
		static bool isDeferring();

		// The console shows the lines from `lowest` up (LogLevel::Off: none).
		void setConsoleLevel(LogLevel lowest);
		LogLevel consoleLevel() const { return m_consoleLevel.load(std::memory_order_relaxed); }
		// The console lines go to `log` instead of standard error; nullptr: standard error again.
		void setHostLog(HostLog log, void* handle);
		// Every line goes to the file at `path` as well: appended to it, or with `fresh` into a new
		// file (the previous one kept as PATH.old), which is kept under FreshFileLimit. False, with
		// the reason in `error`, when the file cannot be opened (no file is written then).
		bool setFile(const std::string& path, bool fresh, std::string& error);
		void closeFile();
		// What the environment asks for: Q7R_LOG=all shows every line on the console,
		// Q7R_LOG=warnings the warnings and errors, Q7R_LOG=none nothing; without it the console
		// shows from `defaultLowest` up. Q7R_LOG_FILE=PATH appends every line to PATH. A value
		// it cannot use is reported in a warning line.
		void applyEnvironment(LogLevel defaultLowest);

		// For tests: while set, every line is handed to the capture as well, whatever the levels.
		void setCapture(Capture capture);

	private:
		struct Cell
		{
			std::atomic<size_t> sequence{0};
			size_t size = 0;
			LogLevel level = LogLevel::Info;
			char text[2 * LogText::Capacity];
		};

		void output(const std::string& line, LogLevel level);
		void writeToFile(const std::string& line);

		Cell m_cells[RingSize];
		std::atomic<size_t> m_enqueue{0};
		std::atomic<size_t> m_dequeue{0};
		std::atomic<unsigned> m_dropped{0};
		std::atomic<bool> m_pending{false};
		std::recursive_mutex m_outputLock; // orders the lines written by several threads
		Capture m_capture;
		std::atomic<LogLevel> m_consoleLevel{LogLevel::Warning};
		HostLog m_hostLog = nullptr;
		void* m_hostLogHandle = nullptr;
		int m_file = -1;
		std::string m_filePath;
		bool m_fileFresh = false;
		size_t m_fileSize = 0;
	};

	extern LogUnix g_logUnix;

	// While it lives, the calling thread's log lines wait for a later flush (nesting allowed): for the
	// audio thread, which must not write, and for code holding a lock others wait for.
	class DeferredLogScope
	{
	public:
		DeferredLogScope();
		~DeferredLogScope();
		DeferredLogScope(const DeferredLogScope&) = delete;
		DeferredLogScope& operator=(const DeferredLogScope&) = delete;
	};
}

#define K1_LOG_AT(level, expr) \
	do \
	{ \
		if (::k1lib::LogUnix::isDeferring()) \
		{ \
			::k1lib::LogText k1LogText_; \
			k1LogText_ << expr; \
			::k1lib::g_logUnix.defer(__func__, __LINE__, k1LogText_, level); \
		} \
		else \
		{ \
			std::ostringstream k1LogStream_; \
			k1LogStream_ << expr; \
			::k1lib::g_logUnix.write(__func__, __LINE__, k1LogStream_.str(), level); \
		} \
	} while (0)

// A line of information: what the instrument does (a program change, a received message).
#define K1_LOG(expr) K1_LOG_AT(::k1lib::LogLevel::Info, expr)
// Something was refused, dropped or left out.
#define K1_WARN(expr) K1_LOG_AT(::k1lib::LogLevel::Warning, expr)
// Something the instrument needs failed.
#define K1_ERROR(expr) K1_LOG_AT(::k1lib::LogLevel::Error, expr)
