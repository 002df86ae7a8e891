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

	// The one log sink: each message becomes one line "function@line: text" on standard output.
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

		static constexpr size_t RingSize = 256; // lines; a power of two

		LogUnix();

		// Writes at once (after any waiting lines); inside a DeferredLogScope the line waits instead.
		void write(const char* function, int line, const std::string& text);
		// Queues a line; never allocates, blocks or writes.
		void defer(const char* function, int line, const LogText& text);
		// Writes the waiting lines; does nothing inside a DeferredLogScope.
		void flush();

		// Is the calling thread inside a DeferredLogScope?
		static bool isDeferring();

		// Diagnosis aid for tests: while set, lines are handed to the capture as well.
		void setCapture(Capture capture);

	private:
		struct Cell
		{
			std::atomic<size_t> sequence{0};
			size_t size = 0;
			char text[2 * LogText::Capacity];
		};

		void output(const std::string& line);

		Cell m_cells[RingSize];
		std::atomic<size_t> m_enqueue{0};
		std::atomic<size_t> m_dequeue{0};
		std::atomic<unsigned> m_dropped{0};
		std::atomic<bool> m_pending{false};
		std::recursive_mutex m_outputLock; // orders the lines written by several threads
		Capture m_capture;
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

#define K1_LOG(expr) \
	do \
	{ \
		if (::k1lib::LogUnix::isDeferring()) \
		{ \
			::k1lib::LogText k1LogText_; \
			k1LogText_ << expr; \
			::k1lib::g_logUnix.defer(__func__, __LINE__, k1LogText_); \
		} \
		else \
		{ \
			std::ostringstream k1LogStream_; \
			k1LogStream_ << expr; \
			::k1lib::g_logUnix.write(__func__, __LINE__, k1LogStream_.str()); \
		} \
	} while (0)
