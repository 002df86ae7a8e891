// What vsthost and lv2host read (whole input files, numbers given on the command line) and how they
// report an error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vsthost
{

	// Reads the whole file; on failure error says why.
	bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

	// A whole decimal number within minimum..maximum, nothing after it.
	bool parseLong(const std::string& text, long minimum, long maximum, long& value);

	// A finite number within minimum..maximum, nothing after it.
	bool parseDouble(const std::string& text, double minimum, double maximum, double& value);

	// Writes "PROGRAM: MESSAGE" to the host's messages, followed by a pointer to PROGRAM --help when
	// pointToHelp, and returns status, the exit status the error calls for.
	int reportError(const char* program, int status, const std::string& message, bool pointToHelp = false);

	// Where the host's own messages go: standard error, or the stream set here once the plug-in's
	// output has taken standard error over (vsthost --plugin-log).
	std::FILE* messages();
	void setMessages(std::FILE* stream);

} // namespace vsthost
