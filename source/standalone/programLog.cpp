/*
 * Places the program's log file by the XDG base directory rule and sets up the shared k1lib log
 * for the standalone program, using makeFolders from the state file code.
 */
#include "programLog.h"

#include <cstdlib>

#include "k1lib/log/logging.h"
#include "stateFile.h"

namespace standalone
{
	std::string defaultLogPath()
	{
		std::string state;
		const char* xdg = std::getenv("XDG_STATE_HOME");
		// Only an absolute XDG_STATE_HOME counts; a relative one falls back to HOME.
		if (xdg && xdg[0] == '/')
			state = xdg;
		else
		{
			const char* home = std::getenv("HOME");
			if (!home || home[0] != '/')
				return {};
			state = std::string(home) + "/.local/state";
		}
		return state + "/q7r/q7r.log";
	}

	std::string startProgramLog(std::string& problem)
	{
		k1lib::LogUnix& log = k1lib::g_logUnix;
		// Q7R_LOG for standard error, and Q7R_LOG_FILE, when set, for the file
		log.applyEnvironment(k1lib::LogLevel::Off);
		const char* named = std::getenv("Q7R_LOG_FILE");
		if (named && *named)
		{
			if (log.setFile(named, false, problem))
				return named;
		}
		else
		{
			const std::string path = defaultLogPath();
			if (path.empty())
				problem = "no place for the log file: neither XDG_STATE_HOME nor HOME is set";
			else if (makeFolders(path.substr(0, path.rfind('/')), problem) && log.setFile(path, true, problem))
				return path;
		}
		// Without a file, standard error gets at least the warnings, unless Q7R_LOG already chose
		// a level.
		if (log.consoleLevel() == k1lib::LogLevel::Off)
			log.setConsoleLevel(k1lib::LogLevel::Warning);
		return {};
	}
}
