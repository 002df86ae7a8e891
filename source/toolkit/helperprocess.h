#pragma once

// Other programs the panel starts (the file chooser, the web browser). They are started with
// posix_spawn, never as a copy of the host's process: only the descriptor they are meant to write
// to is passed on, their standard streams are otherwise /dev/null, they run in a session of their
// own with every signal at its default and unblocked, and the host's LD_LIBRARY_PATH is left out
// of their environment (a host's bundled libraries must not leak into a system program). GUI thread.

#include <string>
#include <sys/types.h>
#include <vector>

namespace q7gui
{
	// Starts `argv` (argv[0] an absolute path) with its standard output on `outputFd` (or on
	// /dev/null when -1). Returns the process id, or -1 and the reason in `error`.
	pid_t startHelper(const std::vector<std::string>& argv, int outputFd, std::string& error);
	// Collects the helper once it has ended, from a later idle call; nothing waits for it.
	void reapHelperLater(pid_t pid);
	// Ends the helper and its process group: SIGTERM, a short wait for it to go (at most
	// `graceMs`), then SIGKILL; what has not gone by then is collected later.
	void endHelper(pid_t pid, int graceMs = 200);
	// Collects the helpers that have ended (called from the run loop's idle). Returns how many
	// are still running.
	size_t reapHelpers();
}
