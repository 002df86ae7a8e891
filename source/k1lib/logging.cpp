/*
 * Formats each message as function@line: text, prints it with puts, then hands it to any set
 * capture.
 */
#include "logging.h"

#include <cstdio>

namespace k1lib
{
	LogUnix g_logUnix;

	void LogUnix::write(const char* function, int line, const std::string& text)
	{
		std::string out;
		out.reserve(text.size() + 48);
		out += function;
		out += '@';
		out += std::to_string(line);
		out += ": ";
		out += text;
		std::puts(out.c_str());
		if (m_capture)
			m_capture(out);
	}
}
