#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace k1lib
{
	// The one log sink: each message becomes one line "function@line: text" on standard output.
	class LogUnix
	{
	public:
		using Capture = std::function<void(const std::string& line)>;

		void write(const char* function, int line, const std::string& text);

		// Diagnosis aid for tests: while set, lines are handed to the capture as well.
		void setCapture(Capture capture) { m_capture = std::move(capture); }

	private:
		Capture m_capture;
	};

	extern LogUnix g_logUnix;
}

#define K1_LOG(expr)                                                        \
	do                                                                      \
	{                                                                       \
		std::ostringstream k1LogStream_;                                    \
		k1LogStream_ << expr;                                               \
		::k1lib::g_logUnix.write(__func__, __LINE__, k1LogStream_.str());  \
	} while (0)
