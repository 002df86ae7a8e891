#pragma once

// The file that keeps the standalone program's patch memory between runs: the same bank chunk a
// host stores in its project. It is written whole to a temporary file beside it, flushed to disk
// and renamed over the old one, so that a crash or a full disk leaves the previous file intact.
// A file that could not be used at start is never replaced without a copy: the first save moves it
// aside (FILE.refused, FILE.refused-2, ...) and says so.
//
// One program at a time uses a file: a lock (FILE.lock, released when the program ends, however it
// ends) keeps a second instance from writing over the first one's memory.

#include <cstdint>
#include <string>
#include <vector>

namespace standalone
{
	// $XDG_DATA_HOME/q7r/patch-memory.q7rbank, or ~/.local/share/q7r/... when it is unset or not
	// an absolute path. Empty when neither it nor HOME is usable.
	std::string defaultStatePath();

	// Makes `folder` and its parents (mode 0700 for new ones, as the data folder should be).
	bool makeFolders(const std::string& folder, std::string& error);

	class StateFile
	{
	public:
		enum class Loaded
		{
			Missing, // no file yet: the factory memory stays
			Read, // the bytes are in `bytes`
			Unreadable // the file exists but cannot be read: `error` says why
		};

		explicit StateFile(std::string path);
		~StateFile();
		StateFile(const StateFile&) = delete;
		StateFile& operator=(const StateFile&) = delete;

		const std::string& path() const { return m_path; }

		// Follows a link to the file it points to, creates the folder and takes the lock. False, with
		// `error`, when another program holds it, the folder cannot be made or the path names
		// something other than a file.
		bool lock(std::string& error);

		Loaded load(std::vector<uint8_t>& bytes, std::string& error) const;

		// The file at start could not be used (unreadable, or its contents were refused): the next
		// save moves it aside first.
		void keepAside() { m_keepAside = true; }

		// Writes `bytes` atomically. `note` gets a line for the user when the old file was moved
		// aside. False, with `error`, when nothing was written (the old file is untouched).
		bool save(const std::vector<uint8_t>& bytes, std::string& note, std::string& error);

	private:
		std::string m_path;
		int m_lockFd = -1;
		bool m_keepAside = false;
	};
}
