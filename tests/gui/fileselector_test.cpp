// The file dialog through a helper program: argument vector, environment, completion from
// idle, cancel and a missing helper. Fake helpers stand in for zenity and kdialog.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "toolkit/cfileselector.h"

using namespace q7gui;

namespace
{
	struct FakeHelpers : ::testing::Test
	{
		std::string dir;

		void SetUp() override
		{
			char templ[] = "/tmp/q7gui_dialogXXXXXX";
			dir = mkdtemp(templ);
			// A library path is set so that the tests can check it is removed from the helper's
			// environment.
			setenv("LD_LIBRARY_PATH", "/host/bundled/libs", 1);
		}
		void TearDown() override
		{
			// The helper directory is put back to /usr/bin because writeHelper points it at the
			// temporary directory.
			CNewFileSelector::setHelperDirectory("/usr/bin");
			unsetenv("LD_LIBRARY_PATH");
			for (const char* f : {"zenity", "kdialog", "args", "env"})
				unlink((dir + "/" + f).c_str());
			rmdir(dir.c_str());
		}

		// A helper that records its arguments and environment and prints `output`.
		void writeHelper(const std::string& name, const std::string& output, int exitCode = 0)
		{
			const std::string path = dir + "/" + name;
			std::ofstream s(path);
			// The script writes each argument on its own line to "args" and its environment to
			// "env". It then prints output inside single quotes and exits with exitCode. An output
			// containing a single quote would therefore break the script.
			s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir << "/args\nenv > " << dir << "/env\nprintf '%s' '"
			  << output << "'\nexit " << exitCode << "\n";
			s.close();
			chmod(path.c_str(), 0755);
			// Each written helper also makes this directory the place where the selector looks for
			// helpers.
			CNewFileSelector::setHelperDirectory(dir);
		}

		std::string read(const std::string& name)
		{
			std::ifstream s(dir + "/" + name);
			std::stringstream b;
			b << s.rdbuf();
			return b.str();
		}

		// Idles until no dialog is pending (at most 5 s).
		static void idleUntilDone(const bool& done)
		{
			// 500 rounds of 10 ms give at most 5 s; processPending is what delivers a finished
			// dialog.
			for (int i = 0; i < 500 && !done; ++i)
			{
				CNewFileSelector::processPending();
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
		}
	};
}

TEST_F(FakeHelpers, RunsZenityWithAnArgumentVectorAndReportsTheChoiceFromIdle)
{
	writeHelper("zenity", "/tmp/chosen file.syx\n");
	CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
	// The title contains shell quoting, substitution and command characters. The recorded
	// arguments below show that they reach the helper verbatim, so no shell parses the command.
	const std::string title = "Choose a sysex file; rm -rf \"$HOME\" `id` $(id)";
	selector->setTitle(title);
	selector->setInitialDirectory("/tmp");
	selector->setDefaultSaveName("bank one.syx");
	selector->setDefaultExtension(CFileExtension("Sysex file", "syx"));

	bool done = false;
	std::string chosen;
	ASSERT_TRUE(selector->run(
		[&](CNewFileSelector* s)
		{
			done = true;
			chosen = s->getSelectedFile(0);
		}));
	EXPECT_FALSE(done) << "the callback comes from idle, not from run";
	idleUntilDone(done);
	ASSERT_TRUE(done);
	EXPECT_EQ(chosen, "/tmp/chosen file.syx");
	EXPECT_EQ(read("args"),
		"--file-selection\n--save\n--confirm-overwrite\n--title=" + title +
			"\n--filename=/tmp/bank one.syx\n--file-filter=Sysex file | *.syx\n")
		<< "the title reaches the helper as one argument, untouched";
	const std::string env = read("env");
	// LD_LIBRARY_PATH is removed from the helper's environment, and the other variables are passed
	// on.
	EXPECT_EQ(env.find("LD_LIBRARY_PATH"), std::string::npos);
	EXPECT_NE(env.find("PATH="), std::string::npos) << "the rest of the environment is kept";
	selector->forget();
}

TEST_F(FakeHelpers, CancelledDialogCallsNothingAndKdialogIsPreferred)
{
	// Exit code 1 with no output is how both helpers report a cancelled dialog.
	writeHelper("zenity", "", 1);
	writeHelper("kdialog", "", 1);
	CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
	selector->setTitle("Choose a sysex file");
	selector->addFileExtension(CFileExtension("Sysex", "syx"));
	selector->addFileExtension(CFileExtension("MIDI", "mid"));
	const auto command = selector->buildCommand();
	ASSERT_FALSE(command.empty());
	// kdialog is chosen even though zenity is also present.
	EXPECT_EQ(command[0], dir + "/kdialog");
	bool called = false;
	ASSERT_TRUE(selector->run([&](CNewFileSelector*) { called = true; }));
	// This keeps idling for about 2 s so that a late callback would still be noticed.
	for (int i = 0; i < 200; ++i)
	{
		CNewFileSelector::processPending();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_FALSE(called);
	// kdialog takes the title as a separate argument and "." as its start directory. Both
	// extensions are joined into one filter.
	EXPECT_EQ(read("args"), "--getopenfilename\n--title\nChoose a sysex file\n.\n*.syx *.mid|Files\n");
	// A cancelled dialog makes runModal return false.
	EXPECT_FALSE(selector->runModal());
	selector->forget();
}

TEST_F(FakeHelpers, ModalRunAndMissingHelper)
{
	writeHelper("zenity", "/a/first.mid\n/b/second.syx\nnot a path\n");
	CNewFileSelector* selector = CNewFileSelector::create();
	selector->setAllowMultiFileSelection(true);
	EXPECT_TRUE(selector->runModal());
	// The line "not a path" is dropped, so only the two absolute paths count as selected files.
	ASSERT_EQ(selector->getNumSelectedFiles(), 2u);
	EXPECT_STREQ(selector->getSelectedFile(1), "/b/second.syx");
	// An index past the last selected file gives nullptr.
	EXPECT_EQ(selector->getSelectedFile(2), nullptr);
	selector->forget();

	CNewFileSelector::setHelperDirectory(dir + "/nowhere");
	selector = CNewFileSelector::create();
	::testing::internal::CaptureStderr();
	EXPECT_FALSE(selector->run([](CNewFileSelector*) {}));
	::testing::internal::GetCapturedStderr();
	EXPECT_EQ(selector->getErrorMessage(), "No file dialog available: install zenity or kdialog.");
	selector->forget();
}
