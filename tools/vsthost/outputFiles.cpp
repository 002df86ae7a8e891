/*
 * Checks output targets before a run, writes each result to a ".part" file beside its target, and
 * lets PendingOutputs rename all of them at the end or remove them. checkOutputPath rejects
 * folders, special files and paths under /dev or /proc. It then proves the folder accepts a new
 * file by creating the temporary name and unlinking it again. writePart fills one temporary file.
 * commit moves each added path's temporary file over its target in the order the paths were added,
 * and calls discard at the first rename that fails.
 */
#include "outputFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsthost
{

	namespace
	{

		// Gives the parent folder in a form stat and realpath accept: "out.wav" gives ".",
		// "/out.wav" gives "/", and "a/b/out.wav" gives "a/b".
		std::string folderOf(const std::string& path)
		{
			const size_t slash = path.find_last_of('/');
			if (slash == std::string::npos)
				return ".";
			return slash == 0 ? "/" : path.substr(0, slash);
		}

		// Gives everything after the last slash, or the whole path when it has no slash.
		std::string baseOf(const std::string& path)
		{
			const size_t slash = path.find_last_of('/');
			return slash == std::string::npos ? path : path.substr(slash + 1);
		}

		// The folder resolved through every link, followed by the file's own name.
		std::string canonical(const std::string& path)
		{
			// realpath writes at most PATH_MAX bytes here. When the folder cannot be resolved, for
			// example because it does not exist, the path comes back as given, so comparisons fall
			// back to its spelling.
			char resolved[PATH_MAX];
			if (!realpath(folderOf(path).c_str(), resolved))
				return path;
			return std::string(resolved) + "/" + baseOf(path);
		}

		bool startsWith(const std::string& text, const char* prefix)
		{
			return text.compare(0, std::strlen(prefix), prefix) == 0;
		}

		const char* kindOf(mode_t mode)
		{
			if (S_ISDIR(mode))
				return "a directory";
			if (S_ISCHR(mode))
				return "a character device";
			if (S_ISBLK(mode))
				return "a block device";
			if (S_ISFIFO(mode))
				return "a pipe";
			if (S_ISSOCK(mode))
				return "a socket";
			return "not a regular file";
		}

	} // namespace

	std::string partPath(const std::string& path)
	{
		return path + ".part";
	}

	bool checkOutputPath(const std::string& option, const std::string& path, std::string& error)
	{
		// what starts every message from this function; why is added only in the special-file
		// case.
		const std::string what = "cannot write " + path + " (" + option + "): ";
		const std::string why = "; vsthost writes complete files only, through a temporary file beside the "
								"target that it renames on success, so give a file in a folder";
		if (path.empty() || path.back() == '/')
		{
			error = what + "it names a folder, not a file";
			return false;
		}
		struct stat st;
		// ENOENT is accepted because the target may not exist yet; any other stat failure is
		// reported with its cause.
		const bool present = stat(path.c_str(), &st) == 0;
		if (!present && errno != ENOENT)
		{
			error = what + std::strerror(errno);
			return false;
		}
		if (present && S_ISDIR(st.st_mode))
		{
			error = what + "it is a directory";
			return false;
		}
		// Standard output, devices and process files: never replaced by a file of ours.
		const std::string real = canonical(path);
		// The resolved form catches a folder that is a link into /dev or /proc. stat follows a
		// link on the file itself, so a link to a device fails the S_ISREG test.
		if ((present && !S_ISREG(st.st_mode)) || startsWith(path, "/dev/") || startsWith(path, "/proc/") || startsWith(real, "/dev/") ||
			startsWith(real, "/proc/"))
		{
			// The standard-stream spellings get their own wording, and other existing special
			// files are named by kind. A path that only lies under /dev or /proc is called a
			// device or process file.
			const bool standard =
				path == "/dev/stdout" || path == "/dev/stderr" || startsWith(path, "/dev/fd/") || startsWith(path, "/proc/self/fd/");
			error = what + "it is " +
				(standard                                 ? "a standard stream"
						: present && !S_ISREG(st.st_mode) ? kindOf(st.st_mode)
														  : "a device or process file") +
				", not a regular file" + why;
			return false;
		}
		const std::string folder = folderOf(path);
		struct stat dir;
		if (stat(folder.c_str(), &dir) != 0)
		{
			error = what + "the folder " + folder + ": " + std::strerror(errno);
			return false;
		}
		if (!S_ISDIR(dir.st_mode))
		{
			error = what + folder + " is not a folder";
			return false;
		}
		// A file can be created beside it (and later renamed over it).
		const std::string part = partPath(path);
		// O_TRUNC also empties a stale .part file. The probe is closed and unlinked at once, so a
		// successful check leaves no file behind.
		const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (fd < 0)
		{
			error = what + "cannot create its temporary file " + part + ": " + std::strerror(errno);
			return false;
		}
		close(fd);
		unlink(part.c_str());
		return true;
	}

	bool sameFile(const std::string& a, const std::string& b)
	{
		// Only the folders are resolved, so two differently named links to one file compare
		// unequal.
		return canonical(a) == canonical(b);
	}

	bool writePart(const std::string& path, const void* data, size_t size, std::string& error)
	{
		const std::string part = partPath(path);
		std::FILE* f = std::fopen(part.c_str(), "wb");
		if (!f)
		{
			error = "cannot write " + part + ": " + std::strerror(errno);
			return false;
		}
		// A zero size skips fwrite, so an empty file is still created. errno is saved before
		// fclose can change it.
		const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
		const int why = errno;
		// fclose always runs and flushes buffered data, so a failure there also fails the write;
		// the partial temporary file is then removed.
		if (std::fclose(f) != 0 || !ok)
		{
			error = "cannot write " + path + ": " + std::strerror(ok ? errno : why);
			std::remove(part.c_str());
			return false;
		}
		return true;
	}

	bool PendingOutputs::commit(std::string& error) const
	{
		for (const std::string& path : m_paths)
		{
			// The temporary file sits beside its target so that rename replaces the target within
			// one file system.
			if (std::rename(partPath(path).c_str(), path.c_str()) != 0)
			{
				error = "cannot move " + partPath(path) + " to " + path + ": " + std::strerror(errno);
				// Targets already renamed stay in place; discard removes only the temporaries
				// still present, including the one that failed.
				discard();
				return false;
			}
		}
		return true;
	}

	void PendingOutputs::discard() const
	{
		// Failures of remove are ignored, so temporaries that were never created or were already
		// renamed do no harm.
		for (const std::string& path : m_paths)
			std::remove(partPath(path).c_str());
	}

} // namespace vsthost
