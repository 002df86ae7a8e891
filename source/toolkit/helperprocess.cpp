/*
 * Starts helper programs with posix_spawn and keeps their process ids until they can be reaped.
 * startHelper builds argv and a filtered environment, then a chain of spawn file actions and
 * attributes in which the first failing step stops the rest and its error number becomes the
 * message. endHelper signals the helper's group, polls collect for up to graceMs, then kills it.
 * Whatever is still not collected goes on the unreaped list, which reapHelpers polls later without
 * blocking.
 */
#include "helperprocess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace q7gui
{
	namespace
	{
		std::vector<pid_t>& unreaped()
		{
			// One process-wide list, shared by reapHelperLater, endHelper and reapHelpers.
			static std::vector<pid_t> list;
			return list;
		}

		// True once `pid` is collected (or is not ours to collect any more).
		bool collect(pid_t pid)
		{
			for (;;)
			{
				// WNOHANG makes waitpid return 0 while the child still runs, so collect never
				// blocks; 0 falls through and returns false.
				const pid_t r = waitpid(pid, nullptr, WNOHANG);
				if (r == pid)
					return true;
				if (r < 0 && errno == EINTR)
					continue;
				// ECHILD: the host reaps its children itself
				return r < 0;
			}
		}

		// Every descriptor above the standard streams is closed in the child.
		int closeTheRest(posix_spawn_file_actions_t* files)
		{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
			// glibc 2.34 and later can close every descriptor from 3 upwards with a single file
			// action.
			return posix_spawn_file_actions_addclosefrom_np(files, STDERR_FILENO + 1);
#else
			// The fallback lists this process's open descriptors. The directory's own descriptor
			// is skipped because it is closed before the spawn.
			DIR* dir = opendir("/proc/self/fd");
			if (!dir)
				return errno;
			std::vector<int> open;
			const int own = dirfd(dir);
			while (const dirent* e = readdir(dir))
			{
				// atoi turns "." and ".." into 0, which the fd > STDERR_FILENO test drops.
				const int fd = atoi(e->d_name);
				if (fd > STDERR_FILENO && fd != own)
					open.push_back(fd);
			}
			closedir(dir);
			for (const int fd : open)
				if (fcntl(fd, F_GETFD) >= 0 && posix_spawn_file_actions_addclose(files, fd) != 0)
					return errno;
			return 0;
#endif
		}
	}

	pid_t startHelper(const std::vector<std::string>& args, int outputFd, std::string& error)
	{
		// posix_spawn, unlike posix_spawnp, does not search PATH, so only absolute paths are
		// accepted.
		if (args.empty() || args[0].empty() || args[0][0] != '/')
		{
			error = "no program to start";
			return -1;
		}
		std::vector<char*> argv;
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		std::vector<char*> envp;
		// Every entry is passed on except the ones that begin with LD_LIBRARY_PATH=.
		for (char** e = environ; e && *e; ++e)
			if (strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
				envp.push_back(*e);
		envp.push_back(nullptr);

		posix_spawn_file_actions_t files;
		posix_spawnattr_t attr;
		posix_spawn_file_actions_init(&files);
		posix_spawnattr_init(&attr);
		// The output first: the other opens may reuse its number when it is below 3.
		int r = outputFd >= 0 ? posix_spawn_file_actions_adddup2(&files, outputFd, STDOUT_FILENO)
							  : posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
		// Each step runs only if all the earlier ones succeeded, so r holds the first error
		// number.
		if (r == 0)
			r = posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		if (r == 0)
			r = posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
		if (r == 0)
			r = closeTheRest(&files);

		// The host's blocked signals and ignored ones are not the helper's.
		sigset_t none, defaults;
		sigemptyset(&none);
		sigemptyset(&defaults);
		// Signals in this set are reset to their default action in the child.
		for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
			sigaddset(&defaults, s);
		if (r == 0)
			r = posix_spawnattr_setsigmask(&attr, &none);
		if (r == 0)
			r = posix_spawnattr_setsigdefault(&attr, &defaults);
		if (r == 0)
			r = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

		pid_t pid = -1;
		if (r == 0)
			r = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), envp.data());
		// Both objects are destroyed whether or not the spawn succeeded.
		posix_spawnattr_destroy(&attr);
		posix_spawn_file_actions_destroy(&files);
		if (r != 0)
		{
			// r is an error number returned by the spawn functions, not errno, so it is passed to
			// strerror directly.
			error = args[0] + ": " + strerror(r);
			return -1;
		}
		return pid;
	}

	void reapHelperLater(pid_t pid)
	{
		if (pid > 0 && !collect(pid))
			unreaped().push_back(pid);
	}

	void endHelper(pid_t pid, int graceMs)
	{
		if (pid <= 0)
			return;
		// The helper leads a process group of its own: whatever it started goes with it.
		if (kill(-pid, SIGTERM) != 0)
			kill(pid, SIGTERM);
		// Polling runs in 5 ms steps, so the default graceMs of 200 allows up to 40 checks; a
		// graceMs of 0 or less goes straight to SIGKILL.
		const timespec step{0, 5 * 1000 * 1000};
		for (int waited = 0; waited < graceMs; waited += 5)
		{
			if (collect(pid))
				return;
			nanosleep(&step, nullptr);
		}
		if (kill(-pid, SIGKILL) != 0)
			kill(pid, SIGKILL);
		// Even after SIGKILL the child may not have exited yet, so it is queued for reapHelpers.
		reapHelperLater(pid);
	}

	size_t reapHelpers()
	{
		std::vector<pid_t>& list = unreaped();
		// The index advances only when nothing is erased, because erase shifts the next entry into
		// position i.
		for (size_t i = 0; i < list.size();)
		{
			if (collect(list[i]))
				list.erase(list.begin() + long(i));
			else
				++i;
		}
		return list.size();
	}
}
