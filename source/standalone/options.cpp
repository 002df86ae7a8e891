/*
 * Turns the command line into an Options value with getopt_long, and supplies the --help and
 * --version texts. parseOptions walks the arguments once. It fills the fields the options name and
 * stops at the first thing it cannot accept, with a one-line message in error. Options left out
 * keep the defaults Options already holds, and usageText only fills in the state path it is
 * handed.
 */
#include "options.h"

#include <getopt.h>

#ifndef Q7R_VERSION
// Used when the build defines no version, so versionText still has text to print.
#define Q7R_VERSION "unknown"
#endif

namespace standalone
{
	namespace
	{
		// Short options use their own letter as the code, so getopt_long returns the same value
		// for -n and --name. Long-only options start at 256, above any single byte, so they cannot
		// collide with a letter or with the ':' and '?' that getopt returns for errors.
		enum : int
		{
			OptName = 'n',
			OptState = 's',
			OptHelp = 'h',
			OptConnect = 256,
			OptNoConnect,
			OptNoGui,
			OptVersion
		};

		const option g_options[] = {
			{"name", required_argument, nullptr, OptName},
			{"connect", no_argument, nullptr, OptConnect},
			{"no-connect", no_argument, nullptr, OptNoConnect},
			{"state", required_argument, nullptr, OptState},
			{"no-gui", no_argument, nullptr, OptNoGui},
			{"help", no_argument, nullptr, OptHelp},
			{"version", no_argument, nullptr, OptVersion},
			{nullptr, 0, nullptr, 0},
		};
	}

	bool parseOptions(int argc, char** argv, Options& options, std::string& error)
	{
		opterr = 0; // the messages are ours
		optind = 0; // (re)starts the scan, also for a second call in one program
		for (;;)
		{
			// The leading ':' in the short option string makes getopt_long return ':' instead of
			// '?' when an option's value is missing, so the two errors get different messages
			// below; -n and -s take a value each, -h none.
			const int c = getopt_long(argc, argv, ":n:s:h", g_options, nullptr);
			if (c == -1)
				break;
			// the option that was not understood: the argument getopt has just passed
			const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : std::string();
			switch (c)
			{
			case OptName:
			case OptState:
			{
				// getopt accepts an empty value such as --name= because the argument is present,
				// so it is refused here.
				if (!optarg[0])
				{
					error = c == OptName ? "--name needs a client name that is not empty" : "--state needs a file name that is not empty";
					return false;
				}
				(c == OptName ? options.name : options.statePath) = optarg;
				break;
			}
			case OptConnect: options.connect = true; break;
			// --connect and --no-connect set the same field, so the one given last wins; e.g.
			// --no-connect --connect leaves connect true.
			case OptNoConnect: options.connect = false; break;
			case OptNoGui: options.gui = false; break;
			case OptHelp: options.help = true; break;
			case OptVersion: options.version = true; break;
			case ':': error = "option " + given + " needs a value"; return false;
			// getopt_long returns '?' for an unknown option, which lands here.
			default: error = "unknown option " + given; return false;
			}
		}
		// By default getopt_long moves words that are not options after the options, so optind now
		// points at the first leftover word; q7r takes none, e.g. `q7r extra` fails with
		// "unexpected argument extra".
		if (optind < argc)
		{
			error = std::string("unexpected argument ") + argv[optind];
			return false;
		}
		return true;
	}

	// The default shown is the state path passed in, or a generic XDG form when the caller has
	// none.
	std::string usageText(const std::string& statePath)
	{
		return "Usage: q7r [OPTION]...\n"
			   "Plays the Q7r synthesizer as a JACK client: MIDI in and out (system-exclusive messages\n"
			   "included) and two audio outputs, with its front panel in a window of its own.\n"
			   "\n"
			   "  -n, --name NAME   JACK client name (default Q7r)\n"
			   "      --connect     connect the audio outputs to the system's playback ports and every\n"
			   "                    hardware MIDI input to q7r's MIDI input (the default)\n"
			   "      --no-connect  make no connections\n"
			   "  -s, --state FILE  the patch memory file, loaded at start and saved on exit and on\n"
			   "                    SIGUSR1 (default " +
			(statePath.empty() ? std::string("$XDG_DATA_HOME/q7r/patch-memory.q7rbank") : statePath) +
			")\n"
			"      --no-gui      run without the panel window\n"
			"  -h, --help        show this text and exit\n"
			"      --version     show the version and exit\n"
			"\n"
			"q7r needs a running JACK server (JACK, or PipeWire's JACK) and never starts one.\n"
			"The instrument's log goes to $XDG_STATE_HOME/q7r/q7r.log (~/.local/state/q7r/q7r.log),\n"
			"begun afresh at each start; Q7R_LOG=all shows it on standard error as well, and\n"
			"Q7R_LOG_FILE=FILE appends it to FILE instead.\n"
			"Ctrl+C, SIGTERM or closing the window saves the patch memory and quits.\n"
			"Exit status: 0 after a normal end, 1 when q7r could not run or lost its server, 2 for\n"
			"an unknown option.\n";
	}

	std::string versionText()
	{
		// String literal concatenation puts the version into the text at compile time.
		return "q7r " Q7R_VERSION "\n";
	}
}
