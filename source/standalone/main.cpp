// q7r: the instrument as a program of its own, on JACK.
//
// The main thread loads the patch memory, connects to JACK, opens the panel and then waits for
// signals (SIGINT, SIGTERM and SIGHUP end the program, SIGUSR1 saves), for the server to go away
// and for the panel's window to be closed, idling the panel meanwhile. Every end saves the patch
// memory. The signals are blocked in every thread and read from a signalfd, so that no handler
// runs in the middle of the program's or JACK's work.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "jackInstrument.h"
#include "k1lib/k1engine.h"
#include "k1lib/stateChunk.h"
#include "options.h"
#include "stateFile.h"

#ifdef Q7R_HAS_EDITOR
#include "panelWindow.h"
#endif

using namespace standalone;

namespace
{
	enum ExitStatus
	{
		ExitOk = 0,
		ExitFailed = 1,
		ExitUsage = 2
	};

	void say(const std::string& line) { std::fprintf(stderr, "q7r: %s\n", line.c_str()); }

	// Loads the file into the memory; a file that is missing leaves the factory memory, one that
	// cannot be used (or only in part) is set aside at the next save.
	void loadState(StateFile& file, k1lib::Plugin& plugin)
	{
		std::vector<uint8_t> bytes;
		std::string error;
		switch (file.load(bytes, error))
		{
		case StateFile::Loaded::Missing:
			say("no patch memory in " + file.path() + " yet: starting with the factory memory");
			return;
		case StateFile::Loaded::Unreadable:
			say(error + "; starting with the factory memory, and the file is kept (moved to " + file.path() + ".refused at the next save)");
			file.keepAside();
			return;
		case StateFile::Loaded::Read: break;
		}

		k1lib::StateChunk::Loaded check;
		if (!k1lib::StateChunk::read(check, bytes))
		{
			say(file.path() + " is not a patch memory this program can read; starting with the factory memory, and the file is kept (moved to " +
				file.path() + ".refused at the next save)");
			file.keepAside();
			return;
		}
		size_t decoded = 0;
		for (const bool d : check.decoded)
			decoded += d;
		const bool complete = plugin.setState(bytes);
		if (!complete || decoded < k1lib::Engine::singleCount())
		{
			say(file.path() + " is damaged: " + std::to_string(decoded) + " of " + std::to_string(k1lib::Engine::singleCount()) +
				" singles could be read (the others are factory singles); the file is kept (moved to " + file.path() + ".refused at the next save)");
			file.keepAside();
		}
	}

	bool saveState(StateFile& file, k1lib::Plugin& plugin)
	{
		std::vector<uint8_t> bytes;
		std::string note, error;
		if (!plugin.getState(bytes) || !file.save(bytes, note, error))
		{
			say("the patch memory could not be saved: " + (error.empty() ? std::string("the engine gave no state") : error));
			return false;
		}
		if (!note.empty())
			say(note);
		say("patch memory saved to " + file.path());
		return true;
	}
}

int main(int argc, char** argv)
{
	Options options;
	std::string error;
	if (!parseOptions(argc, argv, options, error))
	{
		say(error + " (q7r --help lists the options)");
		return ExitUsage;
	}
	const std::string defaultPath = defaultStatePath();
	if (options.help)
	{
		std::fputs(usageText(defaultPath).c_str(), stdout);
		return ExitOk;
	}
	if (options.version)
	{
		std::fputs(versionText().c_str(), stdout);
		return ExitOk;
	}

	// blocked before any thread starts, so that every thread (JACK's, the toolkit's) inherits it
	sigset_t signals;
	sigemptyset(&signals);
	for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
		sigaddset(&signals, s);
	pthread_sigmask(SIG_BLOCK, &signals, nullptr);
	const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

	const std::string path = options.statePath.empty() ? defaultPath : options.statePath;
	if (path.empty())
	{
		say("no place for the patch memory: neither XDG_DATA_HOME nor HOME is set; give a file with --state FILE");
		return ExitFailed;
	}

	auto instrument = std::make_unique<JackInstrument>();
	switch (instrument->open(options.name, error))
	{
	case JackInstrument::OpenResult::Open: break;
	case JackInstrument::OpenResult::NoServer:
	case JackInstrument::OpenResult::Failed: say(error); return ExitFailed;
	}

	StateFile file(path);
	if (!file.lock(error))
	{
		say(error);
		return ExitFailed;
	}
	loadState(file, instrument->plugin());

	if (!instrument->activate(error))
	{
		say(error);
		return ExitFailed;
	}
	say("playing as JACK client " + instrument->clientName() + " at " + std::to_string(instrument->sampleRate()) + " Hz, " +
		std::to_string(instrument->bufferSize()) + " frames; patch memory " + path);
	if (options.connect)
	{
		std::vector<std::string> problems;
		instrument->connectToSystem(problems);
		for (const std::string& p : problems)
			say(p);
	}

#ifdef Q7R_HAS_EDITOR
	std::unique_ptr<PanelWindow> panel;
	if (options.gui)
	{
		panel = std::make_unique<PanelWindow>(*instrument);
		if (!panel->open(error))
		{
			say(error + "; running without the panel (--no-gui says so without this line)");
			panel.reset();
		}
	}
#else
	if (options.gui)
		say("this build has no panel; running without it");
#endif

	int status = ExitOk;
	for (bool running = true; running;)
	{
#ifdef Q7R_HAS_EDITOR
		const int timeout = panel ? 1000 / 30 : 250;
#else
		const int timeout = 250;
#endif
		pollfd fds[2] = {{signalFd, POLLIN, 0}, {instrument->shutdownFd(), POLLIN, 0}};
		poll(fds, 2, timeout);

		signalfd_siginfo info;
		if ((fds[0].revents & POLLIN) && read(signalFd, &info, sizeof(info)) == sizeof(info))
		{
			if (info.ssi_signo == SIGUSR1)
				saveState(file, instrument->plugin());
			else
				running = false;
		}
		if (instrument->serverGone())
		{
			say(instrument->shutdownReason());
			status = ExitFailed;
			running = false;
		}
#ifdef Q7R_HAS_EDITOR
		if (panel)
		{
			panel->idle();
			if (panel->closeRequested())
				running = false;
		}
#endif
		instrument->plugin().flushLog();
	}

#ifdef Q7R_HAS_EDITOR
	panel.reset();
#endif
	instrument->deactivate();
	if (!saveState(file, instrument->plugin()))
		status = ExitFailed;
	instrument->close();
	instrument->plugin().flushLog();
	return status;
}
