#pragma once

// What the tests under Xvfb share: finding and starting programs, a private Xvfb server with a
// host-like top-level window on its own connection, and grabbing a window's pixels.

#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace xvfbtest
{
	constexpr int kSkip = 77;

	// The test's report: a line per check, with the seconds since the program started; the
	// failures are counted for the exit status.
	inline int g_failures = 0;
	inline const auto g_start = std::chrono::steady_clock::now();

	inline void check(bool ok, const std::string& what)
	{
		printf("%5.1f s %s: %s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count(), ok ? "ok" : "FAILED",
			what.c_str());
		fflush(stdout);
		if (!ok)
			++g_failures;
	}

	inline std::string findProgram(const char* name)
	{
		const char* path = getenv("PATH");
		std::string dirs = path ? path : "/usr/bin:/bin";
		size_t start = 0;
		while (start <= dirs.size())
		{
			const size_t end = dirs.find(':', start);
			const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
			const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
			if (access(candidate.c_str(), X_OK) == 0)
				return candidate;
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
		return "";
	}

	// Finds the two programs every test under Xvfb needs. When one is missing, prints the line that
	// says the test is skipped (its exit status is then kSkip) and returns false.
	inline bool findXvfbTools(std::string& xvfb, std::string& xdotool)
	{
		xvfb = findProgram("Xvfb");
		xdotool = findProgram("xdotool");
		if (!xvfb.empty() && !xdotool.empty())
			return true;
		printf("skipped: %s is not installed\n", xvfb.empty() ? "Xvfb" : "xdotool");
		return false;
	}

	inline pid_t spawn(const std::vector<std::string>& args, bool quiet)
	{
		const pid_t pid = fork();
		if (pid == 0)
		{
			if (quiet)
			{
				if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
					_exit(127);
			}
			std::vector<char*> argv;
			for (const std::string& a : args)
				argv.push_back(const_cast<char*>(a.c_str()));
			argv.push_back(nullptr);
			execv(argv[0], argv.data());
			_exit(127);
		}
		return pid;
	}

	inline bool run(const std::vector<std::string>& args)
	{
		const pid_t pid = spawn(args, false);
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	// A private Xvfb on a free display number, DISPLAY set to it, and the host's own connection.
	class XvfbSession
	{
	public:
		bool start(const std::string& xvfb, const std::string& screenSize = "1024x768x24")
		{
			// The server picks a free display itself and writes its number to the pipe, so tests
			// running side by side never take the same one.
			int fds[2];
			if (pipe(fds) != 0)
				return false;
			fcntl(fds[0], F_SETFD, FD_CLOEXEC);
			m_server = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screenSize, "-nolisten", "tcp"}, true);
			close(fds[1]);
			std::string number;
			pollfd wait{fds[0], POLLIN, 0};
			char c = 0;
			while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
				number += c;
			close(fds[0]);
			if (number.empty())
			{
				printf("FAILED: Xvfb did not start\n");
				return false;
			}
			m_display = atoi(number.c_str());
			m_name = ":" + number;
			setenv("DISPLAY", m_name.c_str(), 1);
			m_host = xcb_connect(m_name.c_str(), nullptr);
			for (int i = 0; i < 40 && xcb_connection_has_error(m_host); ++i)
			{
				xcb_disconnect(m_host);
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
				m_host = xcb_connect(m_name.c_str(), nullptr);
			}
			if (xcb_connection_has_error(m_host))
			{
				printf("FAILED: Xvfb did not start on %s\n", m_name.c_str());
				return false;
			}
			m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_host)).data;
			return true;
		}

		~XvfbSession()
		{
			if (m_host)
				xcb_disconnect(m_host);
			if (m_server > 0)
			{
				kill(m_server, SIGTERM);
				waitpid(m_server, nullptr, 0);
			}
		}

		// A mapped top-level window at the origin, as a host opens for an editor.
		xcb_window_t createWindow(int w, int h)
		{
			const xcb_window_t window = xcb_generate_id(m_host);
			const uint32_t black = m_screen->black_pixel;
			xcb_create_window(m_host, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
				XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, &black);
			xcb_map_window(m_host, window);
			xcb_flush(m_host);
			return window;
		}

		void resizeWindow(xcb_window_t window, int w, int h)
		{
			const uint32_t size[] = {uint32_t(w), uint32_t(h)};
			xcb_configure_window(m_host, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
			xcb_flush(m_host);
		}

		// The first child of `window`, 0 when it has none.
		xcb_window_t firstChild(xcb_window_t window)
		{
			xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_host, xcb_query_tree(m_host, window), nullptr);
			const xcb_window_t child = tree && xcb_query_tree_children_length(tree) > 0 ? xcb_query_tree_children(tree)[0] : 0;
			free(tree);
			return child;
		}

		bool isViewable(xcb_window_t window)
		{
			xcb_get_window_attributes_reply_t* a =
				xcb_get_window_attributes_reply(m_host, xcb_get_window_attributes(m_host, window), nullptr);
			const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
			free(a);
			return viewable;
		}

		// The window's pixels (its children's included), grabbed from the server.
		cairo_surface_t* grab(xcb_window_t window, int w, int h)
		{
			xcb_get_image_reply_t* reply = xcb_get_image_reply(
				m_host, xcb_get_image(m_host, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
			if (!reply)
				return nullptr;
			cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
			const uint8_t* data = xcb_get_image_data(reply);
			const int length = xcb_get_image_data_length(reply);
			cairo_surface_flush(s);
			unsigned char* out = cairo_image_surface_get_data(s);
			const int stride = cairo_image_surface_get_stride(s);
			for (int y = 0; y < h && (y + 1) * w * 4 <= length; ++y)
				memcpy(out + y * stride, data + y * w * 4, size_t(w) * 4);
			cairo_surface_mark_dirty(s);
			free(reply);
			return s;
		}

		xcb_connection_t* host() const { return m_host; }
		const std::string& name() const { return m_name; }

	private:
		int m_display = -1;
		std::string m_name;
		pid_t m_server = -1;
		xcb_connection_t* m_host = nullptr;
		xcb_screen_t* m_screen = nullptr;
	};
}
