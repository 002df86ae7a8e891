#pragma once

// The standalone program's command line.

#include <string>

namespace standalone
{
	struct Options
	{
		std::string name = "Q7r"; // the JACK client name
		bool connect = true; // to the system's playback and MIDI capture ports
		std::string statePath; // empty: the default file
		bool gui = true;
		bool help = false;
		bool version = false;
	};

	// False with a one-line `error` for options that are not understood.
	bool parseOptions(int argc, char** argv, Options& options, std::string& error);

	// What --help prints; `statePath` is the default state file shown.
	std::string usageText(const std::string& statePath);

	// What --version prints.
	std::string versionText();
}
