/*
 * Runs the plug-in work in a forked child and watches it from the parent through a pipe. In the
 * child, heartbeat writes one byte to the pipe at most once per 50 ms. The parent polls the pipe
 * and restarts its timeout at each read. If nothing arrives for timeoutSeconds, it kills the child
 * with SIGKILL. The child's exit status becomes the return value, and a death by signal is
 * reported as a crash.
 */
#include "supervisor.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vsthost
{

	namespace
	{

		int g_heartbeatFd = -1;
		// Atomic because heartbeat may run on several threads; relaxed order suffices, since only
		// the throttle reads it.
		std::atomic<double> g_lastBeat{0}; // plug-in threads may call back too

		double monotonicSeconds()
		{
			timespec ts;
			clock_gettime(CLOCK_MONOTONIC, &ts);
			// The monotonic clock is not moved by changes to the system time, so timeouts measure
			// elapsed time.
			return ts.tv_sec + ts.tv_nsec * 1e-9;
		}

		int reportStatus(int status)
		{
			if (WIFEXITED(status))
				return WEXITSTATUS(status);
			if (WIFSIGNALED(status))
			{
				const int sig = WTERMSIG(status);
				std::fprintf(stderr, "vsthost: the plug-in crashed (signal %d, %s)\n", sig, strsignal(sig));
				return kExitCrash;
			}
			std::fprintf(stderr, "vsthost: the plug-in process ended abnormally\n");
			return kExitCrash;
		}

	} // namespace

	void heartbeat()
	{
		if (g_heartbeatFd < 0)
			return;
		const double now = monotonicSeconds();
		// Throttles the writes: 1000 calls within 50 ms write a single byte, which keeps the pipe
		// from filling.
		if (now - g_lastBeat.load(std::memory_order_relaxed) < 0.05)
			return;
		g_lastBeat.store(now, std::memory_order_relaxed);
		const char beat = 1;
		ssize_t r;
		do
		{
			r = write(g_heartbeatFd, &beat, 1);
		} while (r < 0 && errno == EINTR);
	}

	int runSupervised(const std::function<int()>& body, double timeoutSeconds)
	{
		int fds[2];
		if (pipe(fds) != 0)
		{
			std::fprintf(stderr, "vsthost: cannot create a pipe: %s\n", std::strerror(errno));
			return kExitPlugin;
		}
		// Flushed before fork so that buffered output is not printed once by each process.
		std::fflush(stdout);
		std::fflush(stderr);
		const pid_t parent = getpid();
		const pid_t pid = fork();
		if (pid < 0)
		{
			std::fprintf(stderr, "vsthost: cannot fork: %s\n", std::strerror(errno));
			return kExitPlugin;
		}
		if (pid == 0)
		{
			close(fds[0]);
			prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the watching parent
			// If the parent died between fork and prctl, the child ends at once.
			if (getppid() != parent)
				_exit(kExitHang);
			g_heartbeatFd = fds[1];
			int code = body();
			std::fflush(stdout);
			std::fflush(stderr);
			// Leave without running the plug-in's static destructors a second time or unloading it.
			_exit(code);
		}
		close(fds[1]);

		double lastSign = monotonicSeconds();
		bool pipeOpen = true;
		int status = 0;
		for (;;)
		{
			// WNOHANG lets the loop check the deadline instead of blocking until the child ends.
			const pid_t done = waitpid(pid, &status, WNOHANG);
			if (done == pid)
				break;
			if (monotonicSeconds() - lastSign > timeoutSeconds)
			{
				kill(pid, SIGKILL);
				waitpid(pid, &status, 0);
				close(fds[0]);
				std::fprintf(stderr, "vsthost: the plug-in stopped responding (no progress for %.0f s); stopped it\n", timeoutSeconds);
				return kExitHang;
			}
			if (pipeOpen)
			{
				pollfd p{fds[0], POLLIN, 0};
				// Waits at most 100 ms, so the child's exit and the deadline are checked at least
				// that often.
				const int r = poll(&p, 1, 100);
				if (r > 0)
				{
					char buffer[256];
					const ssize_t n = read(fds[0], buffer, sizeof buffer);
					// A read of 0 means every write end has closed. From then on the loop only
					// sleeps 10 ms between waitpid calls, and the timeout keeps running.
					if (n > 0)
						lastSign = monotonicSeconds();
					else if (n == 0)
						pipeOpen = false;
				}
			}
			else
			{
				usleep(10000);
			}
		}
		close(fds[0]);
		return reportStatus(status);
	}

} // namespace vsthost
