// Runs the work with a plug-in in a child process and watches it: a plug-in that crashes is
// reported with its signal, one that stops making progress is stopped after a timeout.
#pragma once

#include <functional>

namespace vsthost
{

	enum ExitCode
	{
		kExitOk = 0,
		kExitUsage = 1, // bad arguments, unreadable or malformed input files
		kExitPlugin = 2, // the plug-in cannot be loaded, refuses or misbehaves
		kExitCrash = 3, // the plug-in crashed
		kExitHang = 4, // the plug-in stopped responding
		kExitDiffer = 5 // compare: the two files differ beyond the tolerance
	};

	// Runs body in a forked child and returns its exit code, or kExitCrash / kExitHang after
	// printing what happened. The child must call heartbeat() regularly (at least once per
	// timeoutSeconds); every return from a plug-in call is a good place.
	int runSupervised(const std::function<int()>& body, double timeoutSeconds);

	// Tells the watching parent that the child is alive. Cheap; may be called very often.
	void heartbeat();

} // namespace vsthost
