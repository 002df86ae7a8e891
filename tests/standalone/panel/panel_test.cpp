// q7r's panel in a window of its own, under an Xvfb of the test's own: the window is titled "Q7r",
// shows the front panel (a picture of it is left in build/standalone-panel.png, one with a question
// in build/standalone-question.png) at the size kept in
// the state file, and closing it the way a window manager does (WM_DELETE_WINDOW) ends the program,
// which saves its memory; a question waiting inside the panel keeps nothing of the program alive.
// Skipped without Xvfb, xdotool or jackd.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "../jackHarness.h"
#include "gui/xvfb/xvfbSession.h"
#include "k1lib/facade/stateChunk.h"

using namespace jacktest;

namespace
{
	std::string windowName(xcb_connection_t* c, xcb_window_t w)
	{
		xcb_get_property_reply_t* r =
			xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
		std::string name =
			r ? std::string(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r))) : "";
		std::free(r);
		return name;
	}

	// The top-level window called `name`, waiting up to `limit` for it.
	xcb_window_t findWindow(xcb_connection_t* c, const std::string& name, std::chrono::milliseconds limit)
	{
		const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
		const auto end = Clock::now() + limit;
		while (Clock::now() < end)
		{
			xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
			xcb_window_t found = 0;
			for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i)
				if (windowName(c, xcb_query_tree_children(tree)[i]) == name)
					found = xcb_query_tree_children(tree)[i];
			std::free(tree);
			if (found)
				return found;
			std::this_thread::sleep_for(50ms);
		}
		return 0;
	}

	xcb_atom_t atom(xcb_connection_t* c, const char* name)
	{
		xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
		const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
		std::free(r);
		return a;
	}

	// A display and a server of the test's own, and q7r started on them.
	class StandalonePanel : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const std::string xvfb = xvfbtest::findProgram("Xvfb");
			m_xdotool = xvfbtest::findProgram("xdotool");
			if (xvfb.empty() || m_xdotool.empty() || JackServer::jackdPath().empty())
				GTEST_SKIP() << "needs Xvfb, xdotool and jackd (scripts/install-deps.sh test)";
			ASSERT_TRUE(m_display.start(xvfb, "1280x800x24"));
			// no MIDI is counted here, and a server that waits for every client's cycle is held up
			// by one that does not finish its cycles (q7r's, when it ends with a question open)
			m_server = std::make_unique<JackServer>(m_folder.path() + "/jackd", JackServer::Cycles::KeepTime);
			ASSERT_TRUE(m_server->ready()) << m_server->log();
			m_state = m_folder.path() + "/memory.q7rbank";
		}

		std::unique_ptr<ChildProcess> startQ7r(const std::string& outputs)
		{
			return std::make_unique<ChildProcess>(
				std::vector<std::string>{Q7R_BUILD_DIR "/q7r", "--no-connect", "--name", "q7r-panel", "--state", m_state},
				m_folder.path() + "/" + outputs, q7rEnvironment(m_folder.path()));
		}

		// The window titled "Q7r" once the panel's frame is in it, 0 when it did not come.
		xcb_window_t waitForPanel()
		{
			const xcb_window_t window = findWindow(m_display.host(), "Q7r", 20s);
			const auto end = Clock::now() + 20s;
			while (window && !m_display.firstChild(window) && Clock::now() < end)
				std::this_thread::sleep_for(50ms);
			if (!window || !m_display.firstChild(window))
				return 0;
			// drawn at the next idle calls: as many colours as the panel has, not the frame's one
			while (colours(window) <= 200 && Clock::now() < end)
				std::this_thread::sleep_for(100ms);
			return window;
		}

		// The number of colours in every seventh pixel of the window at the default size.
		size_t colours(xcb_window_t window)
		{
			cairo_surface_t* picture = m_display.grab(window, 1024, 576);
			if (!picture)
				return 0;
			std::set<uint32_t> found;
			const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
			for (int i = 0; i < 1024 * 576; i += 7)
				found.insert(pixels[i] & 0xFFFFFF);
			cairo_surface_destroy(picture);
			return found.size();
		}

		TempFolder m_folder;
		xvfbtest::XvfbSession m_display;
		std::unique_ptr<JackServer> m_server;
		std::string m_state;
		std::string m_xdotool;
	};

	TEST_F(StandalonePanel, OpensInAWindowOfItsOwnAtTheSavedSizeAndClosingItSavesAndQuits)
	{
		auto q7r = startQ7r("q7r");
		xcb_connection_t* c = m_display.host();
		const xcb_window_t window = waitForPanel();
		ASSERT_NE(window, 0u) << q7r->err();

		// the panel at its default size, drawn inside the window
		xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
		ASSERT_NE(g, nullptr);
		EXPECT_EQ(g->width, 1024);
		EXPECT_EQ(g->height, 576);
		std::free(g);
		cairo_surface_t* picture = m_display.grab(window, 1024, 576);
		ASSERT_NE(picture, nullptr);
		cairo_surface_write_to_png(picture, Q7R_BUILD_DIR "/standalone-panel.png");
		cairo_surface_destroy(picture);
		EXPECT_GT(colours(window), 200u) << "the window does not show the panel";

		// what a window manager sends when the user closes the window
		xcb_client_message_event_t close{};
		close.response_type = XCB_CLIENT_MESSAGE;
		close.format = 32;
		close.window = window;
		close.type = atom(c, "WM_PROTOCOLS");
		close.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
		xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
		xcb_flush(c);
		EXPECT_EQ(q7r->wait(10s), 0) << q7r->err();
		std::vector<uint8_t> chunk = readBytes(m_state);
		k1lib::StateChunk::Loaded saved;
		ASSERT_TRUE(k1lib::StateChunk::read(saved, chunk)) << q7r->err();
		ASSERT_TRUE(saved.hasCustom);

		// the panel's size is kept with the memory, as a host keeps its editor's: the window
		// opens at the size the file holds (half the design size, 1280 x 720)
		constexpr size_t Record = 8 + 44 + 4 + 4 * 109 + 4; // after the configuration and the parameters
		ASSERT_EQ(std::vector<uint8_t>(chunk.begin() + Record, chunk.begin() + Record + 20), saved.custom);
		const uint8_t size[8] = {0x00, 0x05, 0, 0, 0xD0, 0x02, 0, 0};
		std::copy(size, size + 8, chunk.begin() + Record + 12);
		{
			std::ofstream out(m_state, std::ios::binary | std::ios::trunc);
			out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
		}
		auto again = startQ7r("again");
		const xcb_window_t larger = findWindow(c, "Q7r", 20s);
		ASSERT_NE(larger, 0u) << again->err();
		g = xcb_get_geometry_reply(c, xcb_get_geometry(c, larger), nullptr);
		ASSERT_NE(g, nullptr);
		EXPECT_EQ(g->width, 1280);
		EXPECT_EQ(g->height, 720);
		std::free(g);
		EXPECT_EQ(again->stop(SIGTERM, 10s), 0) << again->err();
		ASSERT_TRUE(k1lib::StateChunk::read(saved, readBytes(m_state)));
		EXPECT_EQ(std::vector<uint8_t>(saved.custom.begin() + 12, saved.custom.end()), std::vector<uint8_t>(size, size + 8));
	}

	// How many pixels of the window have the colour of the box drawn inside the panel.
	size_t boxPixels(xvfbtest::XvfbSession& display, xcb_window_t window)
	{
		cairo_surface_t* picture = display.grab(window, 1024, 576);
		if (!picture)
			return 0;
		size_t n = 0;
		const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
		for (int i = 0; i < 1024 * 576; ++i)
			n += (pixels[i] & 0xFFFFFF) == 0x393c3f;
		cairo_surface_destroy(picture);
		return n;
	}

	// Waits up to 20 s for the box to be shown (`shown`) or gone.
	bool waitForBox(xvfbtest::XvfbSession& display, xcb_window_t window, size_t without, bool shown)
	{
		const auto end = Clock::now() + 20s;
		while (Clock::now() < end)
		{
			if ((boxPixels(display, window) > without + 20000) == shown)
				return true;
			std::this_thread::sleep_for(50ms);
		}
		return false;
	}

	// The processes whose command line names `text` (a copy of q7r would carry its arguments).
	std::vector<std::string> processesNaming(const std::string& text)
	{
		std::vector<std::string> found;
		for (const auto& entry : std::filesystem::directory_iterator("/proc"))
		{
			const std::string name = entry.path().filename();
			if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid()))
				continue;
			std::string line = readText(entry.path().string() + "/cmdline");
			std::replace(line.begin(), line.end(), '\0', ' ');
			if (line.find(text) != std::string::npos)
				found.push_back(name + ": " + line);
		}
		return found;
	}

	// SIGTERM while a question waits inside the panel (the page reset's): q7r ends, saving once, and
	// leaves nothing behind: no process holding its JACK client, its display or its file. The
	// question answers to the keyboard as well (Escape).
	TEST_F(StandalonePanel, EndsAndSavesOnceWhileAQuestionWaitsAndLeavesNothingBehind)
	{
		auto q7r = startQ7r("q7r");
		const xcb_window_t window = waitForPanel();
		ASSERT_NE(window, 0u) << q7r->err();
		const size_t without = boxPixels(m_display, window);
		// the RESET button under the singles page, at the panel's default size
		ASSERT_TRUE(xvfbtest::run({m_xdotool, "mousemove", "249", "534", "click", "1"}));
		ASSERT_TRUE(waitForBox(m_display, window, without, true)) << "no question came up inside the panel";
		ASSERT_TRUE(xvfbtest::run({m_xdotool, "key", "Escape"}));
		ASSERT_TRUE(waitForBox(m_display, window, without, false)) << "Escape did not answer the question";
		ASSERT_TRUE(xvfbtest::run({m_xdotool, "click", "1"}));
		ASSERT_TRUE(waitForBox(m_display, window, without, true)) << "no question came up again";
		if (cairo_surface_t* picture = m_display.grab(window, 1024, 576))
		{
			cairo_surface_write_to_png(picture, Q7R_BUILD_DIR "/standalone-question.png");
			cairo_surface_destroy(picture);
		}
		ASSERT_NE(access(m_state.c_str(), F_OK), 0);

		q7r->signal(SIGTERM);
		EXPECT_EQ(q7r->wait(15s), 0) << q7r->err();
		const std::string err = q7r->err();
		const std::string saved = "q7r: patch memory saved to " + m_state;
		EXPECT_NE(err.find(saved), std::string::npos) << err;
		EXPECT_EQ(err.find(saved), err.rfind(saved)) << "saved more than once:\n" << err;
		k1lib::StateChunk::Loaded loaded;
		EXPECT_TRUE(k1lib::StateChunk::read(loaded, readBytes(m_state)));

		EXPECT_EQ(processesNaming(m_state), std::vector<std::string>{}) << "a process outlived q7r";
		ProbeClient probe("q7r-panel-probe");
		ASSERT_TRUE(probe.active());
		const char** ports = jack_get_ports(probe.client(), "^q7r-panel:", nullptr, 0);
		EXPECT_EQ(ports, nullptr) << "q7r's client is still on the server: " << ports[0];
		jack_free(ports);
		// a loaded machine makes the dummy backend miss a cycle now and then, but a client that
		// is gone is never waited for again
		const auto lateCycles = [this]
		{
			const std::string log = m_server->log(), late = "client = q7r-panel was not finished";
			size_t n = 0;
			for (size_t at = log.find(late); at != std::string::npos; at = log.find(late, at + 1))
				++n;
			return n;
		};
		const size_t late = lateCycles();
		const unsigned cycles = probe.cycles();
		const auto end = Clock::now() + 20s;
		while (probe.cycles() < cycles + 20 && Clock::now() < end)
			std::this_thread::sleep_for(10ms);
		EXPECT_GE(probe.cycles(), cycles + 20) << "the server's cycles stall";
		EXPECT_EQ(lateCycles(), late) << m_server->log();
	}
}
