/*
 * Locks, reads and atomically replaces the patch memory file with POSIX calls. lock comes first:
 * it settles the path, makes the folder and holds an flock on FILE.lock until the destructor
 * closes it. load reads the whole file into memory, with a cap on its size. save writes a
 * temporary beside the file, moves a refused file aside when asked to, renames the temporary over
 * the path and syncs the folder.
 */
#include "stateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace standalone
{
	namespace
	{
		// A bank chunk is 68 KB; anything this large is not one.
		constexpr off_t MaxStateSize = 16 * 1024 * 1024;

		std::string errorText(int error)
		{
			return std::strerror(error);
		}

		// Gives "." for a bare name and "/" for a file in the root: "bank" gives ".", "/bank"
		// gives "/", "/a/b" gives "/a".
		std::string folderOf(const std::string& path)
		{
			const size_t slash = path.rfind('/');
			if (slash == std::string::npos)
				return ".";
			return slash == 0 ? "/" : path.substr(0, slash);
		}

		// Loops because write may take fewer bytes than asked. EINTR is retried, and a zero return
		// counts as failure so the loop cannot spin.
		bool writeAll(int fd, const uint8_t* data, size_t size)
		{
			while (size > 0)
			{
				const ssize_t n = write(fd, data, size);
				if (n < 0 && errno == EINTR)
					continue;
				if (n <= 0)
					return false;
				data += n;
				size -= static_cast<size_t>(n);
			}
			return true;
		}

		bool exists(const std::string& path)
		{
			struct stat info;
			// lstat, so a dangling link still counts as taken when a .refused name is picked.
			return lstat(path.c_str(), &info) == 0;
		}
	}

	bool makeFolders(const std::string& folder, std::string& error)
	{
		struct stat info;
		// stat follows links, so a link to a folder counts as a folder.
		if (stat(folder.c_str(), &info) == 0)
		{
			if (S_ISDIR(info.st_mode))
				return true;
			error = folder + " is not a folder";
			return false;
		}
		const size_t slash = folder.rfind('/');
		// Parents are made first, recursively; slash > 0 stops at the root, so "/a" does not
		// recurse into "".
		if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash), error))
			return false;
		// EEXIST is accepted in case the folder appeared between the stat and the mkdir.
		if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		{
			error = "cannot create " + folder + ": " + errorText(errno);
			return false;
		}
		return true;
	}

	std::string defaultStatePath()
	{
		std::string data;
		const char* xdg = std::getenv("XDG_DATA_HOME");
		if (xdg && xdg[0] == '/')
			data = xdg;
		else
		{
			const char* home = std::getenv("HOME");
			if (!home || home[0] != '/')
				return {};
			data = std::string(home) + "/.local/share";
		}
		return data + "/q7r/patch-memory.q7rbank";
	}

	StateFile::StateFile(std::string path)
		: m_path(std::move(path))
	{
	}

	StateFile::~StateFile()
	{
		if (m_lockFd >= 0)
			close(m_lockFd);
	}

	bool StateFile::lock(std::string& error)
	{
		// a link is followed once, so that saves replace the file it points to, not the link
		struct stat info;
		// If realpath fails, the link's own path is kept.
		if (lstat(m_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
			if (char* target = realpath(m_path.c_str(), nullptr))
			{
				m_path = target;
				std::free(target);
			}
		// A missing file passes; only something that exists and is not a regular file, such as a
		// folder, is refused.
		if (stat(m_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
		{
			error = m_path + " is not a regular file; give a file with --state FILE";
			return false;
		}
		if (!makeFolders(folderOf(m_path), error))
			return false;
		const std::string lockPath = m_path + ".lock";
		const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		if (fd < 0)
		{
			error = "cannot open " + lockPath + ": " + errorText(errno);
			return false;
		}
		// LOCK_NB makes a lock another process holds fail at once with EWOULDBLOCK instead of
		// waiting. The lock lasts as long as m_lockFd stays open.
		if (flock(fd, LOCK_EX | LOCK_NB) != 0)
		{
			const int e = errno;
			close(fd);
			error = e == EWOULDBLOCK ? m_path + " is in use by another q7r; give this one its own file with --state FILE"
									 : "cannot lock " + lockPath + ": " + errorText(e);
			return false;
		}
		m_lockFd = fd;
		return true;
	}

	StateFile::Loaded StateFile::load(std::vector<uint8_t>& bytes, std::string& error) const
	{
		// Cleared first, so bytes is empty on every return but Read.
		bytes.clear();
		const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
		{
			if (errno == ENOENT)
				return Loaded::Missing;
			error = "cannot open " + m_path + ": " + errorText(errno);
			return Loaded::Unreadable;
		}
		struct stat info;
		if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
		{
			close(fd);
			error = m_path + " is not a regular file";
			return Loaded::Unreadable;
		}
		// Checked before the resize, so an oversized file never makes the vector allocate its
		// size.
		if (info.st_size > MaxStateSize)
		{
			close(fd);
			error = m_path + " is too large to be a patch memory (" + std::to_string(info.st_size) + " bytes)";
			return Loaded::Unreadable;
		}
		bytes.resize(static_cast<size_t>(info.st_size));
		size_t done = 0;
		while (done < bytes.size())
		{
			const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			// A zero read before the size fstat gave is reached means the file shrank while being
			// read.
			if (n <= 0)
			{
				error = "cannot read " + m_path + (n < 0 ? ": " + errorText(errno) : std::string(": it was cut short while reading"));
				close(fd);
				bytes.clear();
				return Loaded::Unreadable;
			}
			done += static_cast<size_t>(n);
		}
		close(fd);
		return Loaded::Read;
	}

	bool StateFile::save(const std::vector<uint8_t>& bytes, std::string& note, std::string& error)
	{
		note.clear();
		const std::string folder = folderOf(m_path);
		if (!makeFolders(folder, error))
			return false;

		std::string temp = m_path + ".XXXXXX";
		// mkostemp replaces the six X's with a unique suffix and creates the file with mode 0600.
		// It sits in the same folder, so the rename below stays on one filesystem.
		const int fd = mkostemp(&temp[0], O_CLOEXEC);
		if (fd < 0)
		{
			error = "cannot create a file in " + folder + ": " + errorText(errno);
			return false;
		}
		// the new file keeps the old one's permissions (a new one is the user's alone)
		struct stat old;
		if (stat(m_path.c_str(), &old) == 0)
			fchmod(fd, old.st_mode & 07777);
		const bool written = writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
		// errno is saved now, since the close below may overwrite it.
		const int writeError = errno;
		if (close(fd) != 0 || !written)
		{
			unlink(temp.c_str());
			error = "cannot write " + temp + ": " + errorText(written ? errno : writeError);
			return false;
		}

		if (m_keepAside && exists(m_path))
		{
			std::string aside = m_path + ".refused";
			// The first free name wins: FILE.refused, then FILE.refused-2, -3 and so on.
			for (int n = 2; exists(aside); ++n)
				aside = m_path + ".refused-" + std::to_string(n);
			if (rename(m_path.c_str(), aside.c_str()) != 0)
			{
				error = "cannot move " + m_path + " aside to " + aside + ": " + errorText(errno) + "; the memory is in " + temp;
				// The temporary is left in place so the new memory is not lost, and the error
				// names it.
				return false;
			}
			note = "the file that could not be used at start is kept as " + aside;
		}
		// Cleared after a move aside or when there was no old file, so only the first save moves
		// anything.
		m_keepAside = false;

		if (rename(temp.c_str(), m_path.c_str()) != 0)
		{
			error = "cannot replace " + m_path + ": " + errorText(errno) + "; the memory is in " + temp;
			return false;
		}
		// the rename itself reaches the disk with the folder
		const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (dir >= 0)
		{
			fsync(dir);
			close(dir);
		}
		return true;
	}
}
