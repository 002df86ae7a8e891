// Starting the web browser: xdg-open (else sensible-browser) with the address as one argument,
// no shell in between, detached, standard streams on /dev/null.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ui/k1Editor.h"

namespace
{
	// Each test gets a new temporary folder first on PATH, so the scripts installed there are the
	// ones the launcher finds; TearDown restores PATH and removes the folder.
	struct BrowserLauncher : ::testing::Test
	{
		std::string dir;
		std::string oldPath;

		void SetUp() override
		{
			// mkdtemp rewrites the X characters in place, so the name must be a writable array.
			char templ[] = "/tmp/q7r-browser-XXXXXX";
			ASSERT_NE(mkdtemp(templ), nullptr);
			dir = templ;
			const char* p = getenv("PATH");
			// getenv gives null when PATH is unset; the empty string still leaves TearDown a value
			// to restore.
			oldPath = p ? p : "";
			setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
		}
		void TearDown() override
		{
			setenv("PATH", oldPath.c_str(), 1);
			const std::string cleanup = "rm -rf '" + dir + "'";
			ASSERT_EQ(system(cleanup.c_str()), 0);
		}

		// A stand-in browser that records its arguments and where its input goes.
		void install(const char* name)
		{
			const std::string path = dir + "/" + name;
			std::ofstream f(path);
			// The script writes to args.part and then renames it to args, so waitForArgs never
			// reads a half-written file; readlink and mv use absolute paths because PATH may hold
			// only the folder.
			f << "#!/bin/sh\n"
			  << "in=$(/usr/bin/readlink /proc/$$/fd/0)\n"
			  << "out=$(/usr/bin/readlink /proc/$$/fd/1)\n"
			  << "printf '%s\\n' \"$#\" \"$1\" \"$in\" \"$out\" " << name << " > '" << dir << "/args.part'\n"
			  << "/bin/mv '" << dir << "/args.part' '" << dir << "/args'\n";
			f.close();
			chmod(path.c_str(), 0755);
		}

		// Polls 200 times, 25 ms apart, for about five seconds, because the launched program runs
		// detached; an empty result fails the caller's comparison.
		std::string waitForArgs()
		{
			const std::string path = dir + "/args";
			for (int i = 0; i < 200; ++i)
			{
				std::ifstream f(path);
				if (f)
				{
					std::stringstream s;
					s << f.rdbuf();
					return s.str();
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(25));
			}
			return "";
		}
	};
}

TEST_F(BrowserLauncher, AddressIsOneArgumentWithoutAShell)
{
	install("xdg-open");
	install("sensible-browser");
	// A shell would split this address at the space or run the touch commands; a count of 1 and
	// the address unchanged show it arrived as one argument.
	const std::string url = "https://example.invalid/a b;touch \"" + dir + "/pwned\" $(touch " + dir + "/pwned2)";
	K1Editor::launchBrowser(url);
	EXPECT_EQ(waitForArgs(), "1\n" + url + "\n/dev/null\n/dev/null\nxdg-open\n");
	struct stat st;
	EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);
	EXPECT_NE(stat((dir + "/pwned2").c_str(), &st), 0);
}

TEST_F(BrowserLauncher, FallsBackToSensibleBrowser)
{
	install("sensible-browser");
	setenv("PATH", dir.c_str(), 1); // no xdg-open anywhere
	K1Editor::launchBrowser("https://example.invalid/");
	EXPECT_EQ(waitForArgs(), "1\nhttps://example.invalid/\n/dev/null\n/dev/null\nsensible-browser\n");
}
