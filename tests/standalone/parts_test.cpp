// The standalone program's parts that need no server: the command line, the state file and the
// outgoing MIDI of a cycle.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "jackHarness.h"
#include "standalone/midiOutbox.h"
#include "standalone/options.h"
#include "standalone/stateFile.h"

using namespace standalone;

namespace
{
	// --- the command line ---

	struct OptionCase
	{
		// The case's name: PrintTo prints it in failure messages and the instantiation's name
		// generator makes it the test's name, so each label must be unique and a valid test name.
		const char* label;
		std::vector<std::string> args;
		// Whether parseOptions should accept the arguments; when false only `error` is compared
		// and the fields below are left unchecked.
		bool ok;
		std::string name;
		bool connect;
		std::string state;
		bool gui;
		std::string error;
	};

	// GoogleTest finds this overload for the parameter type, so a failing case is reported by its
	// label rather than as raw bytes.
	void PrintTo(const OptionCase& c, std::ostream* out)
	{
		*out << c.label;
	}

	class CommandLine : public ::testing::TestWithParam<OptionCase>
	{
	};

	TEST_P(CommandLine, IsReadAsUsersWriteIt)
	{
		const OptionCase& c = GetParam();
		std::vector<std::string> args{"q7r"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		// argv points into the strings of `args`, which must outlive it; they are taken as
		// non-const char* the way main receives them.
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(&a[0]);
		// A null entry ends argv as in a real main, while argc below counts only the strings, so
		// "Defaults" passes argc 1.
		argv.push_back(nullptr);
		Options o;
		std::string error;
		ASSERT_EQ(parseOptions(static_cast<int>(args.size()), argv.data(), o, error), c.ok) << error;
		if (!c.ok)
		{
			EXPECT_EQ(error, c.error);
			return;
		}
		EXPECT_EQ(o.name, c.name);
		EXPECT_EQ(o.connect, c.connect);
		EXPECT_EQ(o.statePath, c.state);
		EXPECT_EQ(o.gui, c.gui);
	}

	// In the third case --no-connect and then --connect leave connect true, and the equals forms
	// "--name=a" and "--state=b" read the same as separate values.
	INSTANTIATE_TEST_SUITE_P(Cases, CommandLine,
		::testing::Values(OptionCase{"Defaults", {}, true, "Q7r", true, "", true, ""},
			OptionCase{"EveryOption", {"--name", "Synth 2", "--no-connect", "--state", "/x/y.bank", "--no-gui"}, true, "Synth 2", false,
				"/x/y.bank", false, ""},
			OptionCase{
				"EqualsFormsAndTheLastConnectWins", {"--name=a", "--state=b", "--no-connect", "--connect"}, true, "a", true, "b", true, ""},
			OptionCase{"ShortForms", {"-n", "a", "-s", "b"}, true, "a", true, "b", true, ""},
			OptionCase{"UnknownOption", {"--bogus"}, false, "", true, "", true, "unknown option --bogus"},
			OptionCase{"MissingValue", {"--name"}, false, "", true, "", true, "option --name needs a value"},
			OptionCase{"EmptyName", {"--name="}, false, "", true, "", true, "--name needs a client name that is not empty"},
			OptionCase{"ExtraArgument", {"extra"}, false, "", true, "", true, "unexpected argument extra"}),
		[](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.label); });

	// --- the state file ---

	struct Environment
	{
		// Keeps the variable's previous value, if any, before setting it; a null `value` unsets it
		// instead, which setenv cannot express.
		Environment(const char* name, const char* value)
			: name(name)
		{
			if (const char* v = std::getenv(name))
				kept = v, had = true;
			if (value)
				setenv(name, value, 1);
			else
				unsetenv(name);
		}
		// Restores what the constructor found; objects are destroyed in reverse order, so nested
		// and repeated overrides of one variable unwind correctly.
		~Environment()
		{
			if (had)
				setenv(name, kept.c_str(), 1);
			else
				unsetenv(name);
		}
		// Only the pointer is kept, so the caller's string must outlive the object; every use here
		// passes a literal.
		const char* name;
		std::string kept;
		bool had = false;
	};

	TEST(StateFile, DefaultsToTheUsersDataFolder)
	{
		Environment home("HOME", "/home/someone");
		{
			Environment xdg("XDG_DATA_HOME", "/data");
			EXPECT_EQ(defaultStatePath(), "/data/q7r/patch-memory.q7rbank");
		}
		// Unset, empty and relative XDG_DATA_HOME values are all passed over for HOME's
		// ".local/share".
		for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"})
		{
			Environment xdg("XDG_DATA_HOME", unusable);
			EXPECT_EQ(defaultStatePath(), "/home/someone/.local/share/q7r/patch-memory.q7rbank");
		}
		// With neither variable set there is no folder to use, and the path comes back empty.
		Environment noHome("HOME", nullptr);
		Environment noXdg("XDG_DATA_HOME", nullptr);
		EXPECT_EQ(defaultStatePath(), "");
	}

	TEST(StateFile, SavesWholeFilesMakesItsFolderAndSetsARefusedFileAside)
	{
		jacktest::TempFolder folder;
		const std::string path = folder.path() + "/a/b/memory.q7rbank";
		StateFile file(path);
		std::string error, note;
		ASSERT_TRUE(file.lock(error)) << error;
		std::vector<uint8_t> bytes;
		// Nothing has been saved yet and folders a/b do not exist, yet loading reports Missing
		// rather than failing.
		EXPECT_EQ(file.load(bytes, error), StateFile::Loaded::Missing);

		ASSERT_TRUE(file.save({1, 2, 3}, note, error)) << error;
		EXPECT_EQ(note, "");
		ASSERT_EQ(file.load(bytes, error), StateFile::Loaded::Read);
		EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));

		// a file refused at start moves aside at the first save only, under a name not yet taken
		for (const std::string& aside : {path + ".refused", path + ".refused-2"})
		{
			// The next save moves the current file aside; the first round takes ".refused", and
			// the second finds that name taken and uses ".refused-2".
			file.keepAside();
			const std::vector<uint8_t> before = jacktest::readBytes(path);
			ASSERT_TRUE(file.save({9}, note, error)) << error;
			EXPECT_EQ(note, "the file that could not be used at start is kept as " + aside);
			EXPECT_EQ(jacktest::readBytes(aside), before);
			// The move happens once per keepAside: a further save just overwrites and leaves no
			// note.
			ASSERT_TRUE(file.save({9, 9}, note, error)) << error;
			EXPECT_EQ(note, "");
		}
		// The folder then holds the file, its lock and the two set-aside copies, which the shell
		// check below counts as 4.
		EXPECT_EQ(jacktest::readBytes(path), (std::vector<uint8_t>{9, 9}));
		// nothing but the file, its lock and what was set aside is left in the folder
		EXPECT_EQ(std::system(("test $(ls -A '" + folder.path() + "/a/b' | wc -l) -eq 4").c_str()), 0);
	}

	TEST(StateFile, OneProgramAtATime)
	{
		jacktest::TempFolder folder;
		const std::string path = folder.path() + "/memory.q7rbank";
		std::string error;
		{
			StateFile first(path);
			ASSERT_TRUE(first.lock(error)) << error;
			StateFile second(path);
			// The first holder is still alive in this scope, so the second lock on the same path
			// fails with the message below.
			EXPECT_FALSE(second.lock(error));
			EXPECT_EQ(error, path + " is in use by another q7r; give this one its own file with --state FILE");
		}
		// Both holders were destroyed at the end of the block, releasing the lock.
		StateFile after(path);
		EXPECT_TRUE(after.lock(error)) << "the lock ends with its holder";
	}

	TEST(StateFile, ALinkIsFollowedAndAFolderRefused)
	{
		jacktest::TempFolder folder;
		const std::string target = folder.path() + "/kept.q7rbank";
		const std::string link = folder.path() + "/memory.q7rbank";
		{
			std::ofstream(target) << "old";
		}
		ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
		StateFile file(link);
		std::string error, note;
		ASSERT_TRUE(file.lock(error)) << error;
		// path() reports the link's target, so saving writes the target and the link itself stays
		// a link.
		EXPECT_EQ(file.path(), target);
		ASSERT_TRUE(file.save({'n', 'e', 'w'}, note, error)) << error;
		EXPECT_EQ(jacktest::readText(link), "new");
		struct stat info;
		EXPECT_TRUE(lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) << "the link stays a link";

		StateFile aFolder(folder.path());
		EXPECT_FALSE(aFolder.lock(error));
		EXPECT_EQ(error, folder.path() + " is not a regular file; give a file with --state FILE");
	}

	TEST(StateFile, ReportsWhatCannotBeRead)
	{
		jacktest::TempFolder folder;
		std::string error;
		std::vector<uint8_t> bytes;
		// load refuses a folder even without lock being called first.
		EXPECT_EQ(StateFile(folder.path()).load(bytes, error), StateFile::Loaded::Unreadable);
		EXPECT_EQ(error, folder.path() + " is not a regular file");
		// The parent "file" is created only after the object is constructed; lock is what finds it
		// is not a folder, and save then fails as well.
		StateFile inFile(folder.path() + "/file/memory.q7rbank");
		{
			std::ofstream(folder.path() + "/file") << "x";
		}
		EXPECT_FALSE(inFile.lock(error));
		EXPECT_EQ(error, folder.path() + "/file is not a folder");
		std::string note;
		EXPECT_FALSE(inFile.save({1}, note, error));
	}

	// --- a cycle's outgoing MIDI ---

	k1lib::SMidiEventRef shortMessage(uint8_t status, uint8_t d1, uint8_t d2 = 0)
	{
		k1lib::SMidiEventRef e;
		e.status = status;
		e.data1 = d1;
		e.data2 = d2;
		return e;
	}

	k1lib::SMidiEventRef sysexMessage(const std::vector<uint8_t>& bytes)
	{
		k1lib::SMidiEventRef e;
		// The event only points into `bytes`, so the vector must stay alive while the event is
		// used.
		e.sysex = bytes.data();
		e.sysexSize = static_cast<uint32_t>(bytes.size());
		return e;
	}

	struct Written
	{
		uint32_t time;
		std::vector<uint8_t> bytes;
		bool operator==(const Written& o) const { return time == o.time && bytes == o.bytes; }
	};

	// A JACK buffer with room for `room` bytes.
	struct Buffer
	{
		// `room` counts down as writes succeed; a write larger than what is left is refused and
		// nothing is recorded, which is how send learns the cycle is full.
		explicit Buffer(size_t room)
			: room(room)
		{
		}
		size_t room;
		std::vector<Written> written;
		bool operator()(uint32_t time, const uint8_t* data, size_t size)
		{
			if (size > room)
				return false;
			room -= size;
			written.push_back({time, std::vector<uint8_t>(data, data + size)});
			return true;
		}
	};

	TEST(MidiOutbox, SendsInOrderAndKeepsWhatDoesNotFitForTheNextCycle)
	{
		// The second argument is the outbox's byte room, as the "16 bytes of room" message in the
		// next test shows.
		MidiOutbox box(8, 64);
		const std::vector<uint8_t> reply{0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7};
		ASSERT_TRUE(box.push(shortMessage(0x90, 60, 100), 10));
		// Pushed with time 4 after the note at 10, it is still sent second, at time 10, so written
		// times never go backwards.
		ASSERT_TRUE(box.push(sysexMessage(reply), 4)); // made later, due earlier: not before the note
		ASSERT_TRUE(box.push(shortMessage(0xC0, 5), 20));
		// 0xF8 is a system real-time byte, and push refuses it.
		ASSERT_TRUE(box.push(shortMessage(0xF8, 0), 0) == false); // not a channel message

		// Room for 10 bytes takes the 3-byte note and the 7-byte reply; the 2-byte program change
		// no longer fits and waits.
		Buffer cycle1(3 + 7);
		EXPECT_EQ(box.send(cycle1), 2u);
		EXPECT_EQ(cycle1.written, (std::vector<Written>{{10, {0x90, 60, 100}}, {10, reply}}));
		EXPECT_EQ(box.waiting(), 1u);

		Buffer cycle2(100);
		EXPECT_EQ(box.send(cycle2), 1u);
		// A message held over is written at time 0 of the cycle that finally sends it.
		EXPECT_EQ(cycle2.written, (std::vector<Written>{{0, {0xC0, 5}}})); // at the start of the next cycle
		EXPECT_EQ(box.waiting(), 0u);
	}

	TEST(MidiOutbox, DropsAndCountsWhatItHasNoRoomFor)
	{
		// 16 bytes of room: the first 12-byte dump fits, a second would need 24, so it is dropped
		// and counted.
		MidiOutbox box(4, 16);
		const std::vector<uint8_t> big(12, 0x10);
		EXPECT_TRUE(box.push(sysexMessage(big), 0));
		EXPECT_FALSE(box.push(sysexMessage(big), 0));
		// takeDropped returns the count and resets it to zero.
		EXPECT_EQ(box.takeDropped(), 1u);
		EXPECT_EQ(box.takeDropped(), 0u);

		// room comes back as messages leave, also when some still wait
		Buffer none(0);
		// A buffer with no room sends nothing and the dump keeps its 12 bytes; the 3-byte note
		// then fills 15 of 16.
		EXPECT_EQ(box.send(none), 0u);
		EXPECT_TRUE(box.push(shortMessage(0x90, 1, 1), 0));
		Buffer one(12);
		// Twelve bytes of buffer take the dump but not the note after it, so one message leaves
		// and the note's 3 bytes stay counted.
		EXPECT_EQ(box.send(one), 1u);
		EXPECT_TRUE(box.push(sysexMessage(big), 0));
		// 3 + 12 = 15 bytes are held, and another 3-byte note would need 18.
		EXPECT_FALSE(box.push(shortMessage(0x80, 1, 0), 0)) << "16 bytes of room, 15 taken";
		Buffer all(100);
		EXPECT_EQ(box.send(all), 2u);
		// Both leave in the order they were pushed, the held note first.
		EXPECT_EQ(all.written, (std::vector<Written>{{0, {0x90, 1, 1}}, {0, big}}));
	}
}
