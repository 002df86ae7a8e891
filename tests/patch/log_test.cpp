// The log's sink: the console shows the lines from its lowest level up, a file and a test's capture
// every line; lines logged in a deferred scope keep their level; a file begun afresh keeps the
// previous one and stays under its limit; Q7R_LOG sets the console's level.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "k1lib/log/logging.h"
#include "logCapture.h"

using k1lib::g_logUnix;
using k1lib::LogLevel;

namespace
{
	// Reads the whole file into a string. A file that cannot be opened gives an empty string, so
	// the checks below then find none of the expected lines in it.
	std::string readText(const std::string& path)
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	// A folder of the test's own, and the sink as the plug-ins start it when the test ends.
	class Log : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable
			// array rather than a string literal.
			char pattern[] = "/tmp/q7r-log-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			m_dir = pattern;
		}
		void TearDown() override
		{
			// g_logUnix is shared by every test in the process, so closing its file and putting
			// the console back at Warning leaves the sink as the next test expects it.
			g_logUnix.closeFile();
			g_logUnix.setConsoleLevel(LogLevel::Warning);
			// Removes the folder together with any log file and .old copy the test left in it.
			std::system(("rm -rf '" + m_dir + "'").c_str());
		}
		std::string m_dir;
	};

	TEST_F(Log, ConsoleShowsFromItsLowestLevelFileAndCaptureEveryLine)
	{
		struct Case
		{
			LogLevel lowest;
			bool info, warning, error; // on standard error
		};
		// Each row gives the console's lowest level and which of the three lines must reach
		// standard error. Info shows all three and Off shows none.
		const Case cases[] = {{LogLevel::Info, true, true, true}, {LogLevel::Warning, false, true, true},
			{LogLevel::Error, false, false, true}, {LogLevel::Off, false, false, false}};
		for (const Case& c : cases)
		{
			const std::string file = m_dir + "/lines.log";
			std::string error;
			// Passing true starts the file afresh in every round, so the file read at the end
			// holds only this round's lines.
			ASSERT_TRUE(g_logUnix.setFile(file, true, error)) << error;
			g_logUnix.setConsoleLevel(c.lowest);
			LogCapture capture;
			testing::internal::CaptureStderr();
			K1_LOG("an information " << 1);
			K1_WARN("a warning " << 2);
			K1_ERROR("an error " << 3);
			const std::string shown = testing::internal::GetCapturedStderr();
			const int lowest = static_cast<int>(c.lowest);
			EXPECT_EQ(shown.find("an information 1") != std::string::npos, c.info) << lowest << "\n" << shown;
			EXPECT_EQ(shown.find("a warning 2") != std::string::npos, c.warning) << lowest << "\n" << shown;
			EXPECT_EQ(shown.find("an error 3") != std::string::npos, c.error) << lowest << "\n" << shown;
			// The capture and the file get all three lines whatever the console level, so these
			// two checks are the same for every row.
			EXPECT_EQ(capture.texts(), (std::vector<std::string>{"an information 1", "a warning 2", "an error 3"})) << lowest;
			const std::string written = readText(file);
			for (const char* line : {"an information 1", "a warning 2", "an error 3"})
				EXPECT_NE(written.find(line), std::string::npos) << lowest << ": " << line;
		}
	}

	TEST_F(Log, DeferredLinesWaitForTheFlushAndKeepTheirLevel)
	{
		g_logUnix.setConsoleLevel(LogLevel::Warning);
		testing::internal::CaptureStderr();
		{
			k1lib::DeferredLogScope deferred;
			K1_LOG("deferred information");
			K1_WARN("deferred warning");
			g_logUnix.flush(); // does nothing in the scope
		}
		// Nothing reached standard error while the scope was open, not even the warning that the
		// console level would show.
		const std::string before = testing::internal::GetCapturedStderr();
		EXPECT_EQ(before, "");
		testing::internal::CaptureStderr();
		g_logUnix.flush();
		const std::string after = testing::internal::GetCapturedStderr();
		// After the flush the console still filters by level. At Warning the deferred information
		// line stays hidden and the warning appears.
		EXPECT_EQ(after.find("deferred information"), std::string::npos) << after;
		EXPECT_NE(after.find("deferred warning"), std::string::npos) << after;
	}

	TEST_F(Log, AFreshFileKeepsThePreviousOneAndStaysUnderItsLimit)
	{
		const std::string file = m_dir + "/q7r.log";
		{
			std::ofstream(file) << "the previous run\n";
		}
		std::string error;
		// Starting afresh moves the existing file to the same name with .old appended and leaves
		// an empty file under the original name.
		ASSERT_TRUE(g_logUnix.setFile(file, true, error)) << error;
		EXPECT_EQ(readText(file), "");
		EXPECT_EQ(readText(file + ".old"), "the previous run\n");

		// Off keeps the many lines below off standard error, while the file still receives them.
		g_logUnix.setConsoleLevel(LogLevel::Off);
		const std::string text(1000, 'x');
		// Each line is about 1000 bytes, and there are three limits' worth of them, so the sink
		// must begin afresh at least once while writing. If the limit were 100000 bytes, this
		// would be 300 lines.
		const size_t lines = 3 * k1lib::LogUnix::FreshFileLimit / text.size();
		for (size_t i = 0; i < lines; ++i)
			K1_LOG(text << ' ' << i);
		g_logUnix.closeFile();
		struct stat current, previous;
		ASSERT_EQ(stat(file.c_str(), &current), 0);
		ASSERT_EQ(stat((file + ".old").c_str(), &previous), 0);
		// Both the current file and the .old copy stay within the limit after about three limits'
		// worth of writing.
		EXPECT_LE(size_t(current.st_size), k1lib::LogUnix::FreshFileLimit);
		EXPECT_LE(size_t(previous.st_size), k1lib::LogUnix::FreshFileLimit);
		EXPECT_NE(readText(file).find(text + " " + std::to_string(lines - 1)), std::string::npos) << "the last line is in the file";

		// With false the file is not started afresh. A missing folder makes setFile fail, and the
		// error text names the path.
		EXPECT_FALSE(g_logUnix.setFile(m_dir + "/no/such/folder/q7r.log", false, error));
		EXPECT_NE(error.find("no/such/folder/q7r.log"), std::string::npos) << error;
	}

	TEST_F(Log, TheEnvironmentSetsTheConsoleLevel)
	{
		// Known words map to levels. An empty or unknown value keeps the fallback passed to
		// applyEnvironment, which here is Error.
		const std::pair<const char*, LogLevel> cases[] = {{"all", LogLevel::Info}, {"warnings", LogLevel::Warning}, {"none", LogLevel::Off},
			{"", LogLevel::Error}, {"everything", LogLevel::Error}};
		for (const auto& c : cases)
		{
			setenv("Q7R_LOG", c.first, 1);
			LogCapture capture;
			g_logUnix.applyEnvironment(LogLevel::Error);
			EXPECT_EQ(g_logUnix.consoleLevel(), c.second) << c.first;
			const bool unknown = std::string(c.first) == "everything";
			// Only the unknown word is reported, with exactly one captured line; an empty value
			// passes silently.
			EXPECT_EQ(capture.texts().size(), unknown ? 1u : 0u) << c.first;
			if (unknown && !capture.texts().empty())
			{
				EXPECT_NE(capture.texts()[0].find("Q7R_LOG=everything"), std::string::npos) << capture.texts()[0];
			}
		}
		// Clears the variable so that later tests do not inherit the last value set here.
		unsetenv("Q7R_LOG");
	}
}
