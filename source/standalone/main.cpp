// q7r: the instrument as a program of its own, on JACK.
//
// The main thread loads the patch memory, connects to JACK, opens the panel and idles it until the
// program is to end; then it closes the panel (a question still open there is answered "No", a file
// chooser still open is ended) and saves the patch memory once. The signals are blocked in every
// thread and read from a signalfd by a keeper thread of their own, so that no handler runs in the
// middle of the program's or JACK's work: SIGUSR1 saves, SIGINT, SIGTERM and SIGHUP (and the server
// going away) end the program.

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jackInstrument.h"
#include "k1lib/engine/k1engine.h"
#include "k1lib/facade/stateChunk.h"
#include "options.h"
#include "programLog.h"
#include "stateFile.h"

#ifdef Q7R_HAS_EDITOR
#include "panelWindow.h"
#endif

using namespace standalone;

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few bytes of its configuration unreachable after loading it once per process;
// sanitizer builds should not count that system library's leak.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
#endif

namespace
{
	enum ExitStatus
	{
		ExitOk = 0,
		ExitFailed = 1,
		ExitUsage = 2
	};

	void say(const std::string& line)
	{
		std::fprintf(stderr, "q7r: %s\n", line.c_str());
	}

	// Loads the file into the memory; a file that is missing leaves the factory memory, one that
	// cannot be used (or only in part) is set aside at the next save.
	void loadState(StateFile& file, k1lib::Plugin& plugin)
	{
		std::vector<uint8_t> bytes;
		std::string error;
		switch (file.load(bytes, error))
		{
		case StateFile::Loaded::Missing: say("no patch memory in " + file.path() + " yet: starting with the factory memory"); return;
		case StateFile::Loaded::Unreadable:
			say(error + "; starting with the factory memory, and the file is kept (moved to " + file.path() + ".refused at the next save)");
			file.keepAside();
			return;
		case StateFile::Loaded::Read: break;
		}

		k1lib::StateChunk::Loaded check;
		if (!k1lib::StateChunk::read(check, bytes))
		{
			say(file.path() +
				" is not a patch memory this program can read; starting with the factory memory, and the file is kept (moved to " +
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
				" singles could be read (factory singles take the others' places); the file is kept (moved to " + file.path() +
				".refused at the next save)");
			file.keepAside();
		}
	}

	// Any thread; one save at a time. `tell`: say where it went.
	bool saveState(StateFile& file, k1lib::Plugin& plugin, bool tell)
	{
		static std::mutex s_saving;
		std::lock_guard<std::mutex> lock(s_saving);
		std::vector<uint8_t> bytes;
		std::string note, error;
		if (!plugin.getState(bytes) || !file.save(bytes, note, error))
		{
			say("the patch memory could not be saved: " + (error.empty() ? std::string("the engine gave no state") : error));
			return false;
		}
		if (!note.empty())
			say(note);
		if (tell)
			say("patch memory saved to " + file.path());
		return true;
	}

	// Serves the signals and the server's end on a thread of its own. An end (SIGINT, SIGTERM,
	// SIGHUP, the server gone) makes `quitFd` readable; the main thread, which nothing holds (the
	// panel's boxes wait inside the panel), then ends the program and saves.
	class Keeper
	{
	public:
		Keeper(StateFile& file, JackInstrument& instrument, int signalFd)
			: m_file(file)
			, m_instrument(instrument)
			, m_signalFd(signalFd)
			, m_quitFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
			, m_stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
			, m_thread([this] { run(); })
		{
		}
		~Keeper()
		{
			notify(m_stopFd);
			m_thread.join();
			close(m_quitFd);
			close(m_stopFd);
		}
		Keeper(const Keeper&) = delete;
		Keeper& operator=(const Keeper&) = delete;

		int quitFd() const { return m_quitFd; }

	private:
		static constexpr int GraceMs = 5000;

		static void notify(int fd)
		{
			const uint64_t one = 1;
			[[maybe_unused]] const ssize_t n = write(fd, &one, sizeof(one));
		}

		void run()
		{
			for (;;)
			{
				pollfd fds[3] = {{m_signalFd, POLLIN, 0}, {m_instrument.shutdownFd(), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
				if (poll(fds, 3, -1) < 0)
					continue;
				if (fds[2].revents)
					return;
				signalfd_siginfo info;
				const bool signalled = (fds[0].revents & POLLIN) && read(m_signalFd, &info, sizeof(info)) == sizeof(info);
				if (signalled && info.ssi_signo == SIGUSR1)
				{
					saveState(m_file, m_instrument.plugin(), true);
					continue;
				}
				if (signalled || m_instrument.serverGone())
				{
					notify(m_quitFd);
					// Should the main thread not get to it (it never waits for anything long),
					// the memory is saved here and the program ends all the same.
					pollfd stop{m_stopFd, POLLIN, 0};
					if (poll(&stop, 1, GraceMs) == 0)
					{
						const bool saved = saveState(m_file, m_instrument.plugin(), false);
						say(std::string("the main loop did not end in time; ending with the patch memory ") +
							(saved ? "saved to " + m_file.path() : "not saved"));
						_exit(saved && !m_instrument.serverGone() ? ExitOk : ExitFailed);
					}
					return;
				}
			}
		}

		StateFile& m_file;
		JackInstrument& m_instrument;
		const int m_signalFd;
		const int m_quitFd;
		const int m_stopFd;
		std::thread m_thread;
	};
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

	// the log's lines go to q7r's log file, not the terminal
	std::string logProblem;
	if (startProgramLog(logProblem).empty())
		say(logProblem + "; the log's warnings and errors go to standard error");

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
		std::to_string(instrument->bufferSize()) + " frames; patch memory " + file.path());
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
			say(error + "; running without the panel (--no-gui asks for that)");
			panel.reset();
		}
	}
#else
	if (options.gui)
		say("this build has no panel; running without it");
#endif

	int status = ExitOk;
	{
		Keeper keeper(file, *instrument, signalFd);
		for (bool running = true; running;)
		{
#ifdef Q7R_HAS_EDITOR
			const int timeout = panel ? 1000 / 30 : 250;
#else
			const int timeout = 250;
#endif
			pollfd quit{keeper.quitFd(), POLLIN, 0};
			if (poll(&quit, 1, timeout) == 1)
				running = false;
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
	}
	if (instrument->serverGone())
	{
		say(instrument->shutdownReason());
		status = ExitFailed;
	}

#ifdef Q7R_HAS_EDITOR
	panel.reset();
#endif
	instrument->deactivate();
	if (!saveState(file, instrument->plugin(), true))
		status = ExitFailed;
	instrument->close();
	instrument->plugin().flushLog();
	return status;
}
