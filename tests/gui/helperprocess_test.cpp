// Other programs started for the panel: no descriptor of ours but the output pipe, standard
// streams otherwise on /dev/null, a session of their own, no blocked or ignored signal inherited;
// ended with the frame they were opened over.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "helpers.h"
#include "toolkit/cfileselector.h"
#include "toolkit/helperprocess.h"

using namespace guitest;

namespace
{
	// Reads to end of file, retrying a read cut short by a signal and stopping at any other error.
	// The end comes only once every write end of the pipe is closed.
	std::string readAll(int fd)
	{
		std::string out;
		char buffer[4096];
		for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;)
			if (n > 0)
				out.append(buffer, size_t(n));
			else if (errno != EINTR)
				break;
		return out;
	}

	// The value of `field` in /proc/PID/status-like text.
	std::string field(const std::string& text, const std::string& name)
	{
		// A field is matched only at the start of a line, so the text needs a newline before its
		// first line, which the caller prepends. Returns an empty string when the name is absent.
		const size_t at = text.find("\n" + name + ":");
		if (at == std::string::npos)
			return "";
		// Skips the newline, the name and the colon (name.size() + 2 characters), then any blanks.
		// For "\nSigBlk:\t00ff\n" the value is "00ff".
		const size_t start = text.find_first_not_of(" \t", at + name.size() + 2);
		return text.substr(start, text.find('\n', start) - start);
	}

	bool gone(pid_t pid)
	{
		// Signal 0 only checks that the process exists. A child that ended but was not yet waited
		// for still exists, so it counts as gone only once reaped.
		return kill(pid, 0) != 0 && errno == ESRCH;
	}
}

TEST(Helpers, InheritOnlyTheirPipeAndNoneOfTheHostsSignalState)
{
	// what a host may hold: a descriptor without close-on-exec, blocked and ignored signals
	const int leaked = open("/dev/null", O_RDONLY);
	ASSERT_GE(leaked, 0);
	sigset_t blocked, old;
	sigemptyset(&blocked);
	sigaddset(&blocked, SIGTERM);
	// The blocked SIGTERM and the ignored SIGPIPE are set only while the helper starts and are
	// restored right after, so the rest of the test process keeps its usual signal state.
	pthread_sigmask(SIG_BLOCK, &blocked, &old);
	struct sigaction ignore = {}, oldPipe = {};
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, &oldPipe);

	int fds[2];
	// Both ends close on exec, so only the end handed to the helper can reach the child. Without
	// this the listing would show extra descriptors.
	ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
	std::string error;
	// The script lists its own descriptors on one line and prints where its standard input and
	// error point. It then prints its session id (field 6 of /proc/PID/stat), its own pid, and its
	// blocked and ignored signal masks.
	const pid_t pid = startHelper({"/bin/sh", "-c",
									  "ls /proc/$$/fd | tr '\\n' ' '; echo; readlink /proc/$$/fd/0 /proc/$$/fd/2; "
									  "cut -d' ' -f6 /proc/$$/stat; echo $$; grep -E '^(SigBlk|SigIgn):' /proc/$$/status"},
		fds[1], error);
	// The parent's write end must be closed before reading, or readAll would never see end of
	// file.
	close(fds[1]);
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	sigaction(SIGPIPE, &oldPipe, nullptr);
	close(leaked);
	ASSERT_GT(pid, 0) << error;
	const std::string out = "\n" + readAll(fds[0]);
	close(fds[0]);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);

	// Drops the newline added for field(). The first five lines are read in the order the script
	// prints them.
	std::istringstream lines(out.substr(1));
	std::string descriptors, in, err, session, self;
	std::getline(lines, descriptors);
	std::getline(lines, in);
	std::getline(lines, err);
	std::getline(lines, session);
	std::getline(lines, self);
	EXPECT_EQ(descriptors, "0 1 2 ") << "only the standard streams";
	EXPECT_EQ(in, "/dev/null");
	EXPECT_EQ(err, "/dev/null");
	// A process whose session id equals its pid leads a session it started itself.
	EXPECT_EQ(session, self) << "a session of its own";
	// signals 1 to 31 (glibc keeps 32 and 33 for itself, and sets them up in every program anew)
	EXPECT_EQ(std::stoull(field(out, "SigBlk"), nullptr, 16) & 0x7FFFFFFF, 0u) << field(out, "SigBlk");
	EXPECT_EQ(std::stoull(field(out, "SigIgn"), nullptr, 16) & 0x7FFFFFFF, 0u) << field(out, "SigIgn");

	std::string missing;
	// A program that cannot be started gives -1, and the error text names its path.
	EXPECT_EQ(startHelper({"/nonexistent/zenity"}, -1, missing), -1);
	EXPECT_NE(missing.find("/nonexistent/zenity"), std::string::npos) << missing;
}

TEST(Helpers, AChooserStillOpenEndsWithTheFrameItWasOpenedOver)
{
	char templ[] = "/tmp/q7gui_helperXXXXXX";
	const std::string dir = mkdtemp(templ);
	{
		std::ofstream s(dir + "/zenity");
		// The pid is written under a temporary name and renamed, so the poll never reads a
		// half-written number. exec keeps the same pid for sleep.
		s << "#!/bin/sh\necho $$ > " << dir << "/pid.part\nmv " << dir << "/pid.part " << dir << "/pid\nexec sleep 60\n";
	}
	chmod((dir + "/zenity").c_str(), 0755);
	// Points the selector at the temporary directory, so the chooser it starts is this script.
	CNewFileSelector::setHelperDirectory(dir);

	CFrame* frame = new CFrame(CRect(0, 0, 640, 360), nullptr);
	CNewFileSelector* selector = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
	bool called = false;
	ASSERT_TRUE(selector->run([&](CNewFileSelector*) { called = true; }));
	selector->forget();
	pid_t pid = 0;
	// Waits up to 1000 × 10 ms = 10 s for the script to publish its pid.
	for (int i = 0; i < 1000 && !pid; ++i)
	{
		std::ifstream in(dir + "/pid");
		if (!(in >> pid))
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ASSERT_GT(pid, 0) << "the chooser did not start";
	CNewFileSelector::processPending();
	EXPECT_FALSE(gone(pid));

	frame->close();
	// Allows up to 500 × 10 ms = 5 s for the chooser to be ended and reaped.
	for (int i = 0; i < 500 && !gone(pid); ++i)
	{
		CNewFileSelector::processPending(); // collects what had not ended at once
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_TRUE(gone(pid)) << "the chooser outlived the panel, or was left unreaped";
	// The chooser was ended, not answered, so the callback never runs.
	EXPECT_FALSE(called);
	// Restores the directory for the tests that follow.
	CNewFileSelector::setHelperDirectory("/usr/bin");
	for (const char* f : {"zenity", "pid"})
		unlink((dir + "/" + f).c_str());
	rmdir(dir.c_str());
}
