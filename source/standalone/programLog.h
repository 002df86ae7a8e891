#pragma once

// Where q7r's log lines go. The terminal shows only what the user must see (the program's own
// one-line messages); the instrument's log lines go to a file, begun afresh at each start (the
// previous run's kept beside it as .old) and kept under a limit however long the program runs.

#include <string>

namespace standalone
{
	// $XDG_STATE_HOME/q7r/q7r.log, or ~/.local/state/q7r/q7r.log when it is unset or not an
	// absolute path. Empty when neither it nor HOME is usable.
	std::string defaultLogPath();

	// Sets the log up for the program: standard error shows no log line unless Q7R_LOG asks for
	// some, and every line goes to the file Q7R_LOG_FILE names (appended) or else to the default
	// file (begun afresh, its folder made when needed). The file in use; empty, with the reason in
	// `problem`, when there is none (warnings and errors then go to standard error).
	std::string startProgramLog(std::string& problem);
}
