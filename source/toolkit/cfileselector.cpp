/*
 * Lets the user pick files or a directory through an external dialog program, kdialog if it is
 * executable in the helper directory and otherwise zenity, run as a child process whose standard
 * output comes back through a pipe. start() builds the command and launches it. poll() drains the
 * pipe until end of file, reaps the child and turns every absolute-path line of output into a
 * selection, and finish() hands the selections to a callback or a delegate. runModal() blocks in
 * poll(true), while the two run() overloads put the selector in a static pending list that
 * processPending() polls without blocking. closeDialogsOf() ends the pending dialogs of a given
 * frame.
 */
#include "cfileselector.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helperprocess.h"

namespace q7gui
{
	IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

	namespace
	{
		// A function-local static holding "/usr/bin" until setHelperDirectory replaces it; each
		// later buildCommand call uses the new value.
		std::string& helperDirectory()
		{
			static std::string dir = "/usr/bin";
			return dir;
		}

		// The selectors started by run() whose dialogs have not finished yet, shared by
		// processPending and closeDialogsOf.
		std::vector<CNewFileSelector*>& pending()
		{
			static std::vector<CNewFileSelector*> list;
			return list;
		}
	}

	void CNewFileSelector::setHelperDirectory(const std::string& dir)
	{
		helperDirectory() = dir;
	}

	CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style)
	{
		return new CNewFileSelector(parent, style);
	}

	CNewFileSelector::CNewFileSelector(CFrame* parent, Style style)
		: m_frame(parent)
		, m_style(style)
	{
	}

	CNewFileSelector::~CNewFileSelector()
	{
		if (m_fd >= 0)
			close(m_fd);
		endHelper(m_pid);
	}

	void CNewFileSelector::setDefaultExtension(const CFileExtension& ext)
	{
		// Replaces the whole default list with this one entry; buildCommand uses the default only
		// when no extensions are set.
		m_default.assign(1, ext);
	}

	std::vector<std::string> CNewFileSelector::buildCommand() const
	{
		const std::string kdialog = helperDirectory() + "/kdialog";
		const std::string zenity = helperDirectory() + "/zenity";
		// For a save dialog the default name is joined to the directory: "/tmp" and "a.txt" give
		// "/tmp/a.txt", and an empty directory gives just "a.txt".
		std::string start = m_initialDirectory;
		if (m_style == kSelectSaveFile && !m_defaultSaveName.empty())
			start = (start.empty() ? std::string() : start + "/") + m_defaultSaveName;

		std::vector<CFileExtension> filters = m_extensions;
		if (filters.empty())
			filters = m_default;
		std::string patterns;
		// Extensions "wav" and "aif" give "*.wav *.aif". A single filter uses its own description;
		// two or more fall back to "Files".
		for (const CFileExtension& e : filters)
			patterns += (patterns.empty() ? "*." : " *.") + e.getExtension();
		const std::string description = filters.size() == 1 ? filters[0].getDescription() : std::string("Files");

		std::vector<std::string> args;
		// kdialog is tried first. If neither program is executable, the list stays empty and
		// start() reports that no dialog is available.
		if (access(kdialog.c_str(), X_OK) == 0)
		{
			args.push_back(kdialog);
			if (m_style == kSelectFile)
			{
				args.push_back("--getopenfilename");
				if (m_multiple)
				{
					args.push_back("--multiple");
					// One path per line, which matches the line split in poll().
					args.push_back("--separate-output");
				}
			}
			else if (m_style == kSelectSaveFile)
				args.push_back("--getsavefilename");
			else
				args.push_back("--getexistingdirectory");
			if (!m_title.empty())
			{
				args.push_back("--title");
				args.push_back(m_title);
			}
			// kdialog takes the starting path as a positional argument, so "." stands in when
			// there is none.
			args.push_back(start.empty() ? "." : start);
			if (!patterns.empty() && m_style != kSelectDirectory)
				args.push_back(patterns + "|" + description);
		}
		else if (access(zenity.c_str(), X_OK) == 0)
		{
			args.push_back(zenity);
			args.push_back("--file-selection");
			if (m_style == kSelectSaveFile)
			{
				args.push_back("--save");
				args.push_back("--confirm-overwrite");
			}
			else if (m_style == kSelectDirectory)
				args.push_back("--directory");
			if (m_multiple && m_style == kSelectFile)
			{
				args.push_back("--multiple");
				// A newline separator keeps each chosen file on its own line for poll().
				args.push_back("--separator=\n");
			}
			if (!m_title.empty())
				args.push_back("--title=" + m_title);
			if (!start.empty())
				args.push_back("--filename=" + start);
			if (!patterns.empty() && m_style != kSelectDirectory)
				args.push_back("--file-filter=" + description + " | " + patterns);
		}
		return args;
	}

	bool CNewFileSelector::start()
	{
		m_selected.clear();
		m_output.clear();
		m_error.clear();
		// One dialog per selector at a time; m_pid returns to -1 only in poll() or
		// closeDialogsOf().
		if (m_pid > 0)
		{
			m_error = "A file dialog is already open.";
			return false;
		}
		const std::vector<std::string> args = buildCommand();
		if (args.empty())
		{
			m_error = "No file dialog available: install zenity or kdialog.";
			fprintf(stderr, "%s\n", m_error.c_str());
			return false;
		}
		// The helper gets the pipe's writing end as its output and nothing else of ours.
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0)
		{
			m_error = std::string("Cannot start the file dialog: ") + strerror(errno);
			return false;
		}
		std::string error;
		const pid_t pid = startHelper(args, fds[1], error);
		// The parent must drop its copy of the writing end, or read() would never reach end of
		// file after the helper exits.
		close(fds[1]);
		if (pid < 0)
		{
			close(fds[0]);
			m_error = "Cannot start the file dialog: " + error;
			return false;
		}
		m_fd = fds[0];
		m_pid = pid;
		return true;
	}

	bool CNewFileSelector::poll(bool wait)
	{
		if (m_fd >= 0)
		{
			// The idle path switches the pipe to non-blocking, so read() fails with EAGAIN when no
			// data is waiting. The loop then breaks with m_fd still open, and poll returns false.
			// With wait set, the pipe stays blocking and read() waits for end of file.
			if (!wait)
				fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
			char buffer[4096];
			for (;;)
			{
				const ssize_t n = read(m_fd, buffer, sizeof buffer);
				if (n > 0)
				{
					m_output.append(buffer, size_t(n));
					continue;
				}
				if (n < 0 && errno == EINTR)
					continue;
				// End of file means the helper closed its output; closing m_fd here is what lets
				// the code below finish.
				if (n == 0)
				{
					close(m_fd);
					m_fd = -1;
				}
				break;
			}
		}
		if (m_fd >= 0)
			return false;
		// The output ends with the helper: it is collected now, or by a later idle.
		int status = 0;
		pid_t r;
		// Retries when a signal interrupts the wait. In non-blocking mode, r == 0 means the child
		// has closed its output but not yet exited, so it is handed over to be reaped later.
		while ((r = waitpid(m_pid, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR)
		{
		}
		if (r == 0)
			reapHelperLater(m_pid);
		// Cleared so start() can run again and the destructor does not end a finished helper.
		m_pid = -1;
		// Every line naming an absolute path is a chosen file.
		size_t start = 0;
		// Output "/a\n/b" yields two selections, the last one without a trailing newline. Lines
		// that do not start with '/' are skipped, as are empty lines.
		while (start < m_output.size())
		{
			size_t end = m_output.find('\n', start);
			if (end == std::string::npos)
				end = m_output.size();
			const std::string line = m_output.substr(start, end - start);
			if (!line.empty() && line[0] == '/')
				m_selected.push_back(line);
			start = end + 1;
		}
		return true;
	}

	void CNewFileSelector::finish()
	{
		// A cancelled dialog produces no paths, so neither the callback nor the delegate is told.
		if (m_selected.empty())
			return;
		// A callback takes priority over a delegate.
		if (m_callback)
			m_callback(this);
		else if (m_delegate)
			m_delegate->notify(this, kSelectEndMessage);
	}

	bool CNewFileSelector::run(CallbackFunc&& callback)
	{
		if (!start())
			return false;
		// Kept only once the helper has started. remember() is paired with the forget() that
		// follows in processPending or closeDialogsOf.
		m_callback = std::move(callback);
		remember();
		pending().push_back(this);
		return true;
	}

	bool CNewFileSelector::run(CBaseObject* delegate)
	{
		if (!start())
			return false;
		m_delegate = delegate;
		remember();
		pending().push_back(this);
		return true;
	}

	bool CNewFileSelector::runModal()
	{
		if (!start())
			return false;
		// Blocks until the helper's output ends; there is no finish() here, so the caller reads
		// the selection itself.
		poll(true);
		return !m_selected.empty();
	}

	void CNewFileSelector::closeDialogsOf(CFrame* frame)
	{
		auto& list = pending();
		// i advances only when nothing is erased, because erase shifts the next selector into slot
		// i.
		for (size_t i = 0; i < list.size();)
		{
			CNewFileSelector* s = list[i];
			if (s->m_frame != frame)
			{
				++i;
				continue;
			}
			// Taken off the list before forget(), so the list never holds a selector after its
			// release.
			list.erase(list.begin() + long(i));
			if (s->m_fd >= 0)
				close(s->m_fd);
			s->m_fd = -1;
			endHelper(s->m_pid);
			s->m_pid = -1;
			s->forget();
		}
	}

	void CNewFileSelector::processPending()
	{
		// Collects the helpers that earlier polls left to be reaped later before polling the
		// current ones.
		reapHelpers();
		auto& list = pending();
		for (size_t i = 0; i < list.size();)
		{
			CNewFileSelector* s = list[i];
			if (!s->poll(false))
			{
				++i;
				continue;
			}
			list.erase(list.begin() + long(i));
			// Reports the result first, then releases the reference that run() took.
			s->finish();
			s->forget();
		}
	}
}
