/*
 * Reads whole input files, parses numbers given as text within a range, and keeps the stream the
 * host's own messages go to, which reportError writes through. Messages go to standard error until
 * setMessages installs another stream.
 */
#include "inputs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vsthost
{

	bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error)
	{
		// data is emptied first, so a failed open leaves no earlier contents behind.
		data.clear();
		std::FILE* f = std::fopen(path.c_str(), "rb");
		if (!f)
		{
			error = "cannot read " + path + ": " + std::strerror(errno);
			return false;
		}
		uint8_t buffer[65536];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
			data.insert(data.end(), buffer, buffer + n);
		const bool failed = std::ferror(f);
		// errno is kept before fclose, which may change it.
		const int why = errno;
		std::fclose(f);
		if (failed)
		{
			error = "cannot read " + path + ": " + std::strerror(why);
			return false;
		}
		return true;
	}

	bool parseLong(const std::string& text, long minimum, long maximum, long& value)
	{
		if (text.empty())
			return false;
		char* end = nullptr;
		// errno is reset so only this call's ERANGE counts; a non-zero *end means trailing text,
		// so "12x" fails.
		errno = 0;
		const long v = std::strtol(text.c_str(), &end, 10);
		if (errno || *end || v < minimum || v > maximum)
			return false;
		value = v;
		return true;
	}

	bool parseDouble(const std::string& text, double minimum, double maximum, double& value)
	{
		if (text.empty())
			return false;
		char* end = nullptr;
		errno = 0;
		const double v = std::strtod(text.c_str(), &end);
		// strtod accepts "inf" and "nan"; isfinite turns them away.
		if (errno || *end || !std::isfinite(v) || v < minimum || v > maximum)
			return false;
		value = v;
		return true;
	}

	namespace
	{
		std::FILE* g_messages = nullptr;
	}

	std::FILE* messages()
	{
		// Until setMessages is called g_messages is null, so messages go to standard error.
		return g_messages ? g_messages : stderr;
	}

	void setMessages(std::FILE* stream)
	{
		g_messages = stream;
	}

	int reportError(const char* program, int status, const std::string& message, bool pointToHelp)
	{
		std::fprintf(messages(), "%s: %s\n", program, message.c_str());
		if (pointToHelp)
			std::fprintf(messages(), "(run %s --help for the usage)\n", program);
		return status;
	}

} // namespace vsthost
