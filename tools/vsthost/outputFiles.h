// The files a run writes. Every one is checked before anything is rendered, written under a
// temporary name beside it (NAME.part) and renamed over NAME only when the whole run succeeded,
// so a failed or interrupted run leaves the previous files as they were.
#pragma once

#include <string>
#include <vector>

namespace vsthost
{

	// The temporary name beside path.
	std::string partPath(const std::string& path);

	// Checks that path can be written this way: it is not a directory, device, pipe or other special
	// file (standard output included), its folder exists and a file can be created there. On failure
	// error names the option, the path and the real cause.
	bool checkOutputPath(const std::string& option, const std::string& path, std::string& error);

	// True when the two paths name the same file (also through other spellings of its folder).
	bool sameFile(const std::string& a, const std::string& b);

	// Writes data to partPath(path); the caller commits it.
	bool writePart(const std::string& path, const void* data, size_t size, std::string& error);

	// The outputs of one run: renamed together on success, removed on failure.
	class PendingOutputs
	{
	public:
		void add(const std::string& path) { m_paths.push_back(path); }
		// Moves every finished temporary file over its name.
		bool commit(std::string& error) const;
		// Removes every temporary file; also safe for files never created.
		void discard() const;
		const std::vector<std::string>& paths() const { return m_paths; }

	private:
		std::vector<std::string> m_paths;
	};

} // namespace vsthost
