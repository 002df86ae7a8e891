// The singles browser on the play page, driven with window clicks: pages, titles and colours,
// selection, search, the reset questions, export and import of single and bank files (.syx
// and .mid) with every message, and the file dialogs through a stand-in helper program.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "editorFixture.h"
#include "toolkit/cfileselector.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/patch/sysex.h"
#include "ui/uiSingles.h"

using namespace uitest;
using namespace q7gui;
using namespace k1lib;

namespace
{
	// A missing or unreadable file yields an empty vector, because the stream delivers no
	// characters.
	std::vector<uint8_t> fileBytes(const std::string& path)
	{
		std::ifstream f(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	}

	void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		// trunc replaces earlier contents, so a reused name such as "one.syx" holds only the
		// latest bytes.
		std::ofstream f(path, std::ios::binary | std::ios::trunc);
		f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	// A standard MIDI file whose one track carries `sysex` (complete messages) as F0 events.
	std::vector<uint8_t> midiFileWith(const std::vector<std::vector<uint8_t>>& messages)
	{
		std::vector<uint8_t> track;
		for (const auto& m : messages)
		{
			// Every event follows the previous one at delta time 0.
			track.push_back(0); // delta time
			track.push_back(0xF0);
			std::vector<uint8_t> length;
			// In a MIDI file a sysex event stores the F0 status, then a variable-length count of
			// the bytes after F0 (up to and including F7), then those bytes. That is why the count
			// is size - 1 and the copy starts at begin() + 1.
			uint32_t n = uint32_t(m.size() - 1);
			// The count is built least-significant 7 bits first, each new group going in front
			// with the continue bit 0x80 set. For 300 = 2 * 128 + 44 that gives 0x82 0x2C.
			length.insert(length.begin(), uint8_t(n & 0x7F));
			while (n >>= 7)
				length.insert(length.begin(), uint8_t(0x80 | (n & 0x7F)));
			track.insert(track.end(), length.begin(), length.end());
			track.insert(track.end(), m.begin() + 1, m.end());
		}
		// The end-of-track meta event, FF 2F 00, at delta 0.
		for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00})
			track.push_back(b);
		// The header chunk: length 6, format 0, one track, 96 ticks per quarter note, followed by
		// the track chunk's tag.
		std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
		const uint32_t size = uint32_t(track.size());
		// The track length is written big-endian, most significant byte first.
		for (int shift = 24; shift >= 0; shift -= 8)
			file.push_back(uint8_t(size >> shift));
		file.insert(file.end(), track.begin(), track.end());
		return file;
	}

	// The fixture gives each test a fresh temporary folder, records every message box in place of
	// showing it, and opens the panel.
	struct Browser : ::testing::Test, EditorFixture
	{
		uiSingles* singles = nullptr;
		std::vector<std::string> messages; // every box shown, in order
		bool answer = true;
		std::string dir;

		void SetUp() override
		{
			// mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. dir
			// keeps a copy of the resulting name.
			char templ[] = "/tmp/q7r_browserXXXXXX";
			dir = mkdtemp(templ);
			// The handler stands in for the real boxes. It records the kind and the text, and
			// returns `answer` as the reply, so a test sets `answer` before the press that asks a
			// question.
			K1Editor::setMessageBoxHandler(
				[this](K1Editor::MessageBox kind, const std::string& text)
				{
					messages.push_back((kind == K1Editor::MessageBox::Ok ? "ok: " : "yes/no: ") + text);
					return answer;
				});
			open();
			singles = editor->getSingles();
			ASSERT_NE(singles, nullptr);
		}
		void TearDown() override
		{
			// The handler and the helper directory are static settings that outlive the fixture,
			// so both go back to their defaults before the folder is removed.
			K1Editor::setMessageBoxHandler(nullptr);
			CNewFileSelector::setHelperDirectory("/usr/bin");
			std::system(("rm -rf '" + dir + "'").c_str());
		}

		static CPoint centre(const CView* v)
		{
			CPoint c = v->getViewSize().getCenter();
			// The point is converted to frame coordinates, where the frame's mouse entry points
			// expect it.
			return v->translateToGlobal(c);
		}
		void click(const CView* v, int32_t buttons = kLButton)
		{
			ASSERT_NE(v, nullptr);
			// A press and a release at the same point make a click. `buttons` picks the mouse
			// button so the right-button cases can use it too.
			const CPoint p = centre(v);
			editor->getFrame()->platformOnMouseDown(p, buttons);
			editor->getFrame()->platformOnMouseUp(p, buttons);
		}
		void press(const uiSingles::Button& b) { click(b.button); }
		void search(const std::string& text)
		{
			singles->getSearchField()->setText(text);
			// valueChanged is called directly after setText, so the browser runs its search as it
			// would for an edit of the field.
			singles->valueChanged(singles->getSearchField());
		}
		std::string label(unsigned k) const { return singles->getLabel(k)->getText(); }
		std::string title() const { return singles->getTitle()->getText(); }

		// What label k shows for single s.
		std::string entry(unsigned s) const
		{
			// Builds what a label shows for single s: its number as a name, a space and its name.
			// Trailing spaces are dropped, and "*" is appended while the single differs from its
			// factory version; for single 0 the text starts "IA-1 ".
			SinglePreset single;
			plugin->getSingle(single, s);
			std::string text = plugin->getSingleNumberAsName(s) + " " + single.getName();
			while (!text.empty() && text.back() == ' ')
				text.pop_back();
			return text + (plugin->isSingleModified(s) ? "*" : "");
		}
		SinglePreset single(unsigned s) const
		{
			SinglePreset p;
			plugin->getSingle(p, s);
			return p;
		}
		// A single unlike any factory one.
		static SinglePreset renamed(SinglePreset s, const char* name)
		{
			// snprintf cuts the name to the field's size and always ends it with a terminator.
			std::snprintf(s.name, sizeof s.name, "%s", name);
			return s;
		}
		// Whole 32-single dumps when the count allows, else one-single dumps one after another.
		static std::vector<uint8_t> dumpOf(const std::vector<SinglePreset>& list)
		{
			// A list whose length is a multiple of 32 is written as whole 32-single messages,
			// anything else as one message per single with program numbers i % 32. An empty list
			// counts as a multiple of 32 and gives no bytes.
			std::vector<uint8_t> out, part;
			const bool banks = list.size() % 32 == 0;
			for (size_t i = 0; i < list.size(); i += banks ? 32 : 1)
			{
				if (banks)
					EXPECT_TRUE(Sysex::writeSingles(part, std::vector<SinglePreset>(list.begin() + long(i), list.begin() + long(i) + 32), 0,
						StorageLocation::InternalUpper, 0));
				else
					EXPECT_TRUE(Sysex::writeSingle(part, list[i], 0, StorageLocation::InternalUpper, uint8_t(i % 32)));
				out.insert(out.end(), part.begin(), part.end());
			}
			return out;
		}
		// Copies of singles 100 onward, named prefix plus two digits, for example "Bank05" or
		// "Big63". The 11-byte buffer holds 10 characters and the terminator, so "Imported00" just
		// fits.
		std::vector<SinglePreset> someSingles(size_t n, const char* prefix) const
		{
			std::vector<SinglePreset> list;
			for (size_t i = 0; i < n; ++i)
			{
				char name[11];
				std::snprintf(name, sizeof name, "%s%02zu", prefix, i);
				list.push_back(renamed(single(unsigned(100 + i)), name));
			}
			return list;
		}
		std::string file(const std::string& name, const std::vector<uint8_t>& bytes) const
		{
			// Writes the bytes into the test folder and returns the full path.
			writeBytes(dir + "/" + name, bytes);
			return dir + "/" + name;
		}
	};
}

TEST_F(Browser, PagesTitlesColoursAndSelection)
{
	// Label k shows single pageStart + k, and single 0 is numbered "IA-1".
	EXPECT_EQ(label(0), entry(0));
	EXPECT_EQ(label(0).substr(0, 5), "IA-1 ");
	EXPECT_EQ(label(8), entry(8)) << "positions run down the columns: singleB0 is the ninth";
	EXPECT_EQ(title(), "K1 FACTORY");
	// Only the current single's label has the current colour.
	EXPECT_EQ(singles->getLabel(0)->getFontColor(), singles->getCurrentColor());
	EXPECT_EQ(singles->getLabel(1)->getFontColor(), singles->getNormalColor());
	EXPECT_NE(singles->getCurrentColor(), singles->getNormalColor());

	press(singles->getBankInc());
	EXPECT_EQ(singles->getPageStart(), 32u);
	EXPECT_EQ(title(), "K1 FACTORY");
	press(singles->getBankInc());
	EXPECT_EQ(singles->getPageStart(), 64u);
	// The third page starts at single 64 and has a title of its own, and its label 31 shows single
	// 64 + 31 = 95.
	EXPECT_EQ(title(), "ROM CARD A1-01");
	EXPECT_EQ(label(31), entry(95));

	click(singles->getLabel(5));
	// Clicking label 5 on the page that starts at 64 selects single 64 + 5 = 69 and moves the
	// highlight there.
	EXPECT_EQ(plugin->getCurrentSingleIndex(), 69u);
	EXPECT_EQ(singles->getLabel(5)->getFontColor(), singles->getCurrentColor());
	EXPECT_EQ(singles->getLabel(0)->getFontColor(), singles->getNormalColor());
	// A right click selects nothing.
	click(singles->getLabel(6), kRButton);
	EXPECT_EQ(plugin->getCurrentSingleIndex(), 69u);

	// 9 * 64 + 32 = 608, a page start inside the ROM card area.
	singles->setSingleNames(9 * 64 + 32);
	EXPECT_EQ(title(), "ROM CARD J1-01");
}

TEST_F(Browser, ArrowsStopAtTheEndsAndThePageFollowsTheSingle)
{
	// Decrementing at the first page or the first single stays at 0 and does not wrap.
	press(singles->getBankDec());
	EXPECT_EQ(singles->getPageStart(), 0u);
	press(singles->getSingleDec());
	EXPECT_EQ(plugin->getCurrentSingleIndex(), 0u);

	// Stepping from 31 to 32 crosses into the next page, and the shown page follows.
	singles->setProgram(31);
	press(singles->getSingleInc());
	EXPECT_EQ(plugin->getCurrentSingleIndex(), 32u);
	EXPECT_EQ(singles->getPageStart(), 32u) << "the page follows the selected single";

	// 736 = 768 - 32 is the last page start and 767 the last single, so both arrows stop there.
	singles->setSingleNames(736);
	press(singles->getBankInc());
	EXPECT_EQ(singles->getPageStart(), 736u) << "the last page has no next page";
	singles->setProgram(767);
	press(singles->getSingleInc());
	EXPECT_EQ(plugin->getCurrentSingleIndex(), 767u);
}

TEST_F(Browser, TheBrowserTurnsToASingleChosenOutsideThePanel)
{
	plugin->setSampleRate(44100.0f);
	// Runs one audio block on another thread, as a host would, then does what the panel's idle
	// does: the facade hands its notices to the editor and the editor processes them on this
	// thread.
	const auto audio = [this]
	{
		std::vector<float> left(512), right(512);
		float* outputs[] = {left.data(), right.data()};
		std::thread([&] { plugin->process(outputs, 512); }).join();
		plugin->deliverEditorNotices(); // the panel's idle
		editor->processNotifications();
	};
	std::vector<uint8_t> state;
	{
		RecordingHost other;
		Plugin saved(&other);
		saved.setCurrentSingleIndex(100);
		ASSERT_TRUE(saved.getState(state));
	}
	struct Case
	{
		const char* way;
		std::function<void()> choose;
		unsigned single;
	};
	const Case cases[] = {
		{"the host's program menu", [this] { plugin->setCurrentSingleIndex(40); }, 40},
		{"a program change message",
			[&]
			{
				// A program change (status 0xC0) with value 10 takes effect only when the audio
				// processes it, hence the audio block.
				plugin->addMidiEvent(0xC0, 10, 0, 0);
				audio();
			},
			10},
		{"a state loaded",
			[&]
			{
				ASSERT_TRUE(plugin->setState(state));
				plugin->deliverEditorNotices();
			},
			100},
	};
	for (const Case& c : cases)
	{
		// Each case starts from page 320, so the page only turns if the new selection moves it.
		// Single 100 must show on page 96 at label 4.
		singles->setSingleNames(320); // the user browsed elsewhere
		c.choose();
		ASSERT_EQ(plugin->getCurrentSingleIndex(), c.single) << c.way;
		EXPECT_EQ(singles->getPageStart(), c.single - c.single % 32) << c.way;
		EXPECT_EQ(singles->getLabel(c.single % 32)->getFontColor(), singles->getCurrentColor()) << c.way;
		EXPECT_EQ(label(c.single % 32), entry(c.single)) << c.way;
	}

	// a search that does not hold the new single keeps its results in view
	search("no single is called this");
	// With a search holding no results the page stays at 0 with empty labels, even though single
	// 41 is selected.
	plugin->setCurrentSingleIndex(41);
	EXPECT_EQ(singles->getPageStart(), 0u);
	EXPECT_EQ(label(0), "");
}

TEST_F(Browser, SearchNarrowsTheListAndDisablesTheBankButtons)
{
	singles->setProgram(40);
	search("piano");
	std::vector<unsigned> found;
	// The facade's own search over all singles gives the expected index list, which the test
	// requires to fit on one page.
	plugin->searchSingles(found, "piano", plugin->getSingleCount());
	ASSERT_GT(found.size(), 1u);
	ASSERT_LE(found.size(), 32u) << "the test expects one page of results";
	EXPECT_EQ(singles->getIndexMap(), found);
	EXPECT_EQ(title(), "SEARCH RESULT");
	EXPECT_EQ(label(0), entry(found[0]));
	for (unsigned k = unsigned(found.size()); k < 32; ++k)
		EXPECT_EQ(label(k), "") << k;

	// While a search is shown, bank import, bank export, bank reset and single import are disabled
	// and greyed, while single export and the bank arrows stay enabled.
	for (const uiSingles::Button* b :
		{&singles->getBankImport(), &singles->getBankExport(), &singles->getBankReset(), &singles->getSingleImport()})
	{
		EXPECT_FALSE(uiSingles::isButtonEnabled(*b));
		EXPECT_EQ(b->text->getFontColor(), CColor(100, 100, 100, 255));
	}
	EXPECT_TRUE(uiSingles::isButtonEnabled(singles->getSingleExport()));
	EXPECT_TRUE(uiSingles::isButtonEnabled(singles->getBankInc()));

	// One page of results: no next page; an empty label selects nothing.
	press(singles->getBankInc());
	EXPECT_EQ(singles->getPageStart(), 0u);
	// Label 31 is empty in the results, so clicking it leaves single 40 selected.
	click(singles->getLabel(31));
	EXPECT_EQ(plugin->getCurrentSingleIndex(), 40u);
	// The single arrows step through the results.
	click(singles->getLabel(0));
	EXPECT_EQ(plugin->getCurrentSingleIndex(), found[0]);
	// The single arrows step through the index map, from the first result to the second rather
	// than to the next number.
	press(singles->getSingleInc());
	EXPECT_EQ(plugin->getCurrentSingleIndex(), found[1]);
	EXPECT_EQ(title(), "SEARCH RESULT") << "the search stays while the field holds text";

	// Clearing the field restores the full list of 768 and turns to the page of the single
	// selected during the search.
	search("");
	EXPECT_EQ(singles->getIndexMap().size(), 768u);
	EXPECT_EQ(singles->getPageStart(), found[1] - found[1] % 32) << "back to the page of the current single";
	for (const uiSingles::Button* b :
		{&singles->getBankImport(), &singles->getBankExport(), &singles->getBankReset(), &singles->getSingleImport()})
	{
		EXPECT_TRUE(uiSingles::isButtonEnabled(*b));
		EXPECT_EQ(b->text->getFontColor(), b->enabledColor);
	}

	search("no single is called this");
	EXPECT_TRUE(singles->getIndexMap().empty());
	EXPECT_EQ(label(0), "");
}

TEST_F(Browser, ModifiedSinglesAreMarkedAndResetAfterTheQuestion)
{
	// SINGLE RESET is enabled only while the current single differs from its factory version.
	EXPECT_FALSE(uiSingles::isButtonEnabled(singles->getSingleReset()));
	const std::string factoryName = plugin->getFactorySingle(0).getName();
	plugin->setCurrentSingleName("Changed");
	EXPECT_EQ(label(0), "IA-1 Changed*");
	EXPECT_TRUE(uiSingles::isButtonEnabled(singles->getSingleReset()));

	// Answering No leaves the edit in place. The question names the factory preset the single
	// would go back to.
	answer = false;
	press(singles->getSingleReset());
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0],
		"yes/no: Do you want to reset the selected Single to factory defaults? Factory Preset is:\n\n"
		"K1 Int - IA-1 " +
			factoryName);
	EXPECT_TRUE(plugin->isSingleModified(0));

	answer = true;
	press(singles->getSingleReset());
	EXPECT_FALSE(plugin->isSingleModified(0));
	EXPECT_EQ(label(0), entry(0));
	EXPECT_EQ(label(0).back() == '*', false);
	EXPECT_FALSE(uiSingles::isButtonEnabled(singles->getSingleReset()));
}

TEST_F(Browser, PageResetRestoresTheShownPageOnly)
{
	// Single 0 is on the first page, while 33 and 63 are on the page starting at 32, the one shown
	// after the press.
	plugin->setSingle(0u, renamed(single(0), "Kept"));
	plugin->setSingle(33u, renamed(single(33), "Edit A"));
	plugin->setSingle(63u, renamed(single(63), "Edit B"));
	press(singles->getBankInc());
	EXPECT_EQ(label(1), entry(33));
	EXPECT_EQ(label(1).back(), '*');

	answer = false;
	press(singles->getBankReset());
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(
		messages[0], "yes/no: Do you want to reset the selected page to factory defaults? This will discard all edits to 32 Singles!");
	EXPECT_TRUE(plugin->isSingleModified(33));

	// Yes resets only singles 32 to 63, so single 0 keeps its edit.
	answer = true;
	press(singles->getBankReset());
	EXPECT_FALSE(plugin->isSingleModified(33));
	EXPECT_FALSE(plugin->isSingleModified(63));
	EXPECT_TRUE(plugin->isSingleModified(0));
	EXPECT_EQ(label(1), entry(33));
}

TEST_F(Browser, ExportWritesDumpsAndAppendsTheExtension)
{
	// With no .syx in the path the extension is appended. A one-single dump is 97 bytes, and its
	// bytes 6 and 7 carry the memory and the number within the bank.
	singles->exportSingle(dir + "/one", 40);
	const std::vector<uint8_t> one = fileBytes(dir + "/one.syx");
	ASSERT_EQ(one.size(), 97u);
	EXPECT_EQ(one[6], 0) << "internal memory";
	EXPECT_EQ(one[7], 40) << "the single's number in its bank";
	Sysex::SysexResult r;
	ASSERT_TRUE(Sysex::readBuffer(r, one, Sysex::AnyChannel));
	ASSERT_EQ(r.singles.size(), 1u);
	EXPECT_TRUE(r.singles[0] == single(40));

	// A path that already contains ".syx" anywhere is used as given, so no ".syx.bak.syx" file
	// appears.
	singles->exportSingle(dir + "/kept.syx.bak", 3);
	EXPECT_EQ(fileBytes(dir + "/kept.syx.bak").size(), 97u) << "a path containing .syx is used unchanged";
	EXPECT_EQ(access((dir + "/kept.syx.bak.syx").c_str(), F_OK), -1);

	singles->exportPage(dir + "/page", 32);
	const std::vector<uint8_t> page = fileBytes(dir + "/page.syx");
	// A page dump is one message of 9 framing bytes plus 88 bytes per single: 9 + 88 * 32 = 2825.
	ASSERT_EQ(page.size(), 9u + 88u * 32u);
	Sysex::SysexResult p;
	ASSERT_TRUE(Sysex::readBuffer(p, page, Sysex::AnyChannel));
	ASSERT_EQ(p.singles.size(), 32u);
	for (unsigned k = 0; k < 32; ++k)
		EXPECT_TRUE(p.singles[k] == single(32 + k)) << k;
	EXPECT_TRUE(messages.empty());

	// The folder does not exist, so the file cannot be created and a single OK box reports it.
	singles->exportSingle(dir + "/missing folder/x", 0);
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0], "ok: Failed to create file");
}

TEST_F(Browser, ImportOfASingleWithEveryMessage)
{
	const SinglePreset before = single(5);
	std::vector<uint8_t> id;
	Sysex::writeMachineIdRequest(id, 0);
	const std::vector<SinglePreset> one = someSingles(1, "Imported");
	struct Case
	{
		std::string path;
		std::string message;
	};
	// Each bad file shows exactly one OK box and leaves single 5 as it was: a missing path,
	// non-sysex text, a malformed message, a valid message with no single in it, and a 32-single
	// bank as .syx and as .mid.
	const Case cases[] = {
		{dir + "/absent.syx", "ok: Failed to load file."},
		{file("text.syx", {'h', 'e', 'l', 'l', 'o'}), "ok: Failed to load file."},
		{file("garbage.syx", {0xF0, 0x01, 0x02, 0xF7}), "ok: Failed to import Sysex data"},
		{file("id.syx", id), "ok: File didn't contain any singles"},
		{file("bank.syx", dumpOf(someSingles(32, "Bank"))), "ok: File contained more than one single, please import as Bank"},
		{file("bank.mid", midiFileWith({dumpOf(someSingles(32, "Bank"))})),
			"ok: File contained more than one single, please import as Bank"},
	};
	for (const Case& c : cases)
	{
		messages.clear();
		singles->importSingle(c.path, 5);
		ASSERT_EQ(messages.size(), 1u) << c.path;
		EXPECT_EQ(messages[0], c.message) << c.path;
		EXPECT_TRUE(single(5) == before) << c.path;
	}

	messages.clear();
	// An index equal to the single count is one past the end, so the import is refused with a
	// message.
	singles->importSingle(file("one.syx", dumpOf(one)), plugin->getSingleCount());
	EXPECT_EQ(messages, std::vector<std::string>{"ok: Failed to import single"});

	messages.clear();
	singles->importSingle(file("one.syx", dumpOf(one)), 5);
	EXPECT_TRUE(messages.empty());
	EXPECT_EQ(single(5).getName(), "Imported00");
	EXPECT_EQ(label(5), entry(5));
	EXPECT_EQ(label(5).back(), '*');

	const std::vector<SinglePreset> other = someSingles(1, "FromMidi");
	// The same import accepts a MIDI file whose track carries the dump.
	singles->importSingle(file("one.mid", midiFileWith({dumpOf(other)})), 6);
	EXPECT_TRUE(messages.empty());
	EXPECT_EQ(single(6).getName(), "FromMidi00");
}

TEST_F(Browser, ImportOfAPageWithEveryMessage)
{
	messages.clear();
	// A missing file gives the page import's own wording, which differs from the single import's.
	singles->importPage(dir + "/absent.syx", 0);
	EXPECT_EQ(messages, std::vector<std::string>{"ok: Failed to read file"});

	// Fewer singles than a page: the rest of the page is untouched.
	const SinglePreset fourth = single(35);
	messages.clear();
	// Three singles fill 32 to 34 only, and single 35 keeps its contents.
	singles->importPage(file("three.syx", dumpOf(someSingles(3, "Three"))), 32);
	EXPECT_TRUE(messages.empty());
	EXPECT_EQ(single(32).getName(), "Three00");
	EXPECT_EQ(single(34).getName(), "Three02");
	EXPECT_TRUE(single(35) == fourth);

	const std::vector<SinglePreset> sixtyFour = someSingles(64, "Big");
	const std::string big = file("big.mid", midiFileWith({dumpOf(sixtyFour)}));
	const SinglePreset last = single(767);
	messages.clear();
	// From 736 only 32 places remain (736 to 767), too few for 64 singles, so the import is
	// refused before any single is written.
	singles->importPage(big, 736);
	EXPECT_EQ(messages,
		std::vector<std::string>{"ok: Imported file contains more singles than there is space left. "
								 "Please select a lower page to start import."});
	EXPECT_TRUE(single(767) == last);

	const std::string question = "yes/no: Imported file contains more singles than will fit on one page and will "
								 "overwrite adjacent pages next to the currently displayed one. Please confirm to overwrite.";
	messages.clear();
	answer = false;
	// From 704 the 64 singles fit exactly (704 to 767) but cover two pages, so a question is
	// asked. No writes nothing.
	singles->importPage(big, 704);
	EXPECT_EQ(messages, std::vector<std::string>{question});
	EXPECT_TRUE(single(767) == last);

	messages.clear();
	answer = true;
	// Yes writes all 64, in file order, from 704 to 767.
	singles->importPage(big, 704);
	EXPECT_EQ(messages, std::vector<std::string>{question});
	Sysex::SysexResult inFile;
	ASSERT_TRUE(Sysex::readBuffer(inFile, dumpOf(sixtyFour), Sysex::AnyChannel));
	ASSERT_EQ(inFile.singles.size(), 64u);
	for (unsigned k = 0; k < 64; ++k)
		EXPECT_TRUE(single(704 + k) == inFile.singles[k]) << k;
	EXPECT_EQ(single(767).getName(), "Big63");
}

TEST_F(Browser, ButtonsOpenTheFileDialogAndActOnItsAnswer)
{
	// A stand-in for zenity: records its arguments and answers with a path.
	std::string chosen = dir + "/exported";
	// The file selector looks for its helper program in the directory set below. This shell script
	// writes each argument on its own line to `args`, prints the answer path and exits with the
	// given code.
	const std::string helper = dir + "/zenity";
	auto writeHelper = [&](const std::string& answerPath, int exitCode)
	{
		std::ofstream s(helper);
		s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir << "/args\nprintf '%s\\n' '" << answerPath << "'\nexit "
		  << exitCode << "\n";
		s.close();
		chmod(helper.c_str(), 0755);
	};
	// Idles until `done` holds (at most 3 s), then a little longer for a dialog that ends in nothing.
	auto idle = [&](const std::function<bool()>& done)
	{
		// Pending dialog results are handled only in processPending, so the loop polls every 10 ms
		// for at most 300 rounds (3 s) until `done` holds. Ten more rounds then give a result time
		// to arrive even when no file marks it.
		for (int i = 0; i < 300 && !done(); ++i)
		{
			CNewFileSelector::processPending();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		for (int i = 0; i < 10; ++i)
		{
			CNewFileSelector::processPending();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	};
	auto exists = [](const std::string& path) { return [path] { return access(path.c_str(), F_OK) == 0; }; };
	auto args = [&]
	{
		std::ifstream f(dir + "/args");
		return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	};
	writeHelper(chosen, 0);
	CNewFileSelector::setHelperDirectory(dir);

	singles->setProgram(7);
	press(singles->getSingleExport());
	// The export writes single 7, the one current at the press, not the one selected while the
	// dialog is open.
	singles->setProgram(8); // the single is the one current at the press
	idle(exists(chosen + ".syx"));
	EXPECT_EQ(args(),
		"--file-selection\n--save\n--confirm-overwrite\n--title=Choose a sysex file\n"
		"--file-filter=Sysex File (*.syx) | *.syx\n");
	Sysex::SysexResult r;
	ASSERT_TRUE(Sysex::readBuffer(r, fileBytes(chosen + ".syx"), Sysex::AnyChannel));
	EXPECT_TRUE(r.singles.at(0) == single(7));

	// Import offers MIDI files too, and writes into the single current at the press.
	const std::vector<SinglePreset> one = someSingles(1, "Dialog");
	writeHelper(file("in.syx", dumpOf(one)), 0);
	press(singles->getSingleImport());
	idle([&] { return single(8).getName() == "Dialog00"; });
	// The import dialog filters for both .syx and .mid, and the chosen file goes into single 8,
	// current at that press.
	EXPECT_EQ(args(), "--file-selection\n--title=Choose a sysex file\n--file-filter=Files | *.syx *.mid\n");
	EXPECT_EQ(single(8).getName(), "Dialog00");
	EXPECT_TRUE(messages.empty());

	// Cancelled: nothing happens, no message.
	writeHelper("", 1);
	unlink((dir + "/args").c_str());
	press(singles->getBankImport());
	idle(exists(dir + "/args"));
	EXPECT_TRUE(messages.empty());

	// Closed before the dialog answers: the answer is dropped.
	writeHelper(dir + "/late", 0);
	unlink((dir + "/args").c_str());
	press(singles->getBankExport());
	// The panel closes before the dialog answers, so the answered path is never written.
	close();
	idle(exists(dir + "/args"));
	EXPECT_EQ(access((dir + "/late.syx").c_str(), F_OK), -1);

	// No helper program: the reason is shown.
	open();
	singles = editor->getSingles();
	// With no helper in the directory the press shows a box naming the programs it needs. Stderr
	// is captured so the failure's output stays out of the test log.
	CNewFileSelector::setHelperDirectory(dir + "/nowhere");
	::testing::internal::CaptureStderr();
	press(singles->getSingleExport());
	::testing::internal::GetCapturedStderr();
	EXPECT_EQ(messages, std::vector<std::string>{"ok: No file dialog available: install zenity or kdialog."});
}

TEST(BrowserFiles, FileExtensionAndReading)
{
	// ".syx" is appended unless the path already contains it. The check is case-sensitive, so
	// ".SYX" still gets ".syx".
	EXPECT_EQ(fixFileExtension("/a/b"), "/a/b.syx");
	EXPECT_EQ(fixFileExtension("/a/b.syx"), "/a/b.syx");
	EXPECT_EQ(fixFileExtension("/a/b.syx.bak"), "/a/b.syx.bak");
	EXPECT_EQ(fixFileExtension("/a/b.SYX"), "/a/b.SYX.syx") << "the check is case-sensitive";
	EXPECT_EQ(g_fileExtensionSYX.getDescription(), "Sysex File (*.syx)");
	EXPECT_EQ(g_fileExtensionMid.getExtension(), "mid");

	std::vector<uint8_t> bytes = {1, 2, 3};
	// A failed read clears the output vector rather than keeping its old bytes.
	EXPECT_FALSE(readFile(bytes, "/nonexistent/file.syx"));
	EXPECT_TRUE(bytes.empty());
}

TEST_F(Browser, TypingInTheSearchFieldSearchesAtEveryKey)
{
	// Clicking the field gives it the focus, so the following keys go to it.
	click(singles->getSearchField());
	ASSERT_EQ(editor->getFrame()->getFocusView(), singles->getSearchField());
	auto key = [&](int32_t character, unsigned char virt, const std::string& text)
	{
		KeyCode k{};
		k.character = character;
		k.virt = virt;
		editor->getFrame()->platformOnKeyDown(k, text);
		editor->getFrame()->platformOnKeyUp(k);
	};
	key('p', 0, "p");
	// The first typed character already runs a search and shows the results.
	EXPECT_EQ(title(), "SEARCH RESULT");
	std::vector<unsigned> found;
	plugin->searchSingles(found, "p", plugin->getSingleCount());
	EXPECT_EQ(singles->getIndexMap(), found);
	for (char c : std::string("iano"))
		key(c, 0, std::string(1, c));
	plugin->searchSingles(found, "piano", plugin->getSingleCount());
	EXPECT_EQ(singles->getIndexMap(), found);
	EXPECT_FALSE(uiSingles::isButtonEnabled(singles->getBankImport()));

	// Five backspaces remove "piano" entirely, which ends the search and re-enables the bank
	// buttons.
	for (int i = 0; i < 5; ++i)
		key(0, VKEY_BACK, "");
	EXPECT_EQ(singles->getSearchText(), "");
	EXPECT_EQ(title(), "K1 FACTORY");
	EXPECT_TRUE(uiSingles::isButtonEnabled(singles->getBankImport()));
}

// Edits of the current single's parameters reach the patch memory while the audio runs. Whatever
// made the edit, the "*" and SINGLE RESET show it at the first idle after it made the single
// differ from its factory version, and go when an edit makes it equal again.
TEST(BrowserMarks, FollowEveryEditOfTheCurrentSingle)
{
	// Runs int(seconds * 44100 / 512) + 1 blocks, for 0.25 s that is int(21.53) + 1 = 22 blocks of
	// 512 samples. The audio has to run for edits to reach the patch memory.
	const auto runAudio = [](Plugin& plugin, double seconds)
	{
		plugin.setSampleRate(44100.0f);
		std::vector<float> left(512), right(512);
		float* outputs[] = {left.data(), right.data()};
		for (int n = int(seconds * 44100 / 512) + 1; n > 0; --n)
			plugin.process(outputs, 512);
	};
	const auto click = [](EditorFixture& f, CView* v)
	{
		ASSERT_NE(v, nullptr);
		CPoint c = v->getViewSize().getCenter();
		v->translateToGlobal(c);
		f.editor->getFrame()->platformOnMouseDown(c, kLButton);
		f.editor->getFrame()->platformOnMouseUp(c, kLButton);
	};
	// Picks the far end of the range from the current value, so the edit always changes the
	// parameter.
	const auto otherValue = [](EditorFixture& f, EParam p) { return f.plugin->getParameter(p) > 0.5f ? 0.0f : 1.0f; };
	// A control moved to the other end of its parameter's range, as the panel reports it.
	const auto turn = [&](EditorFixture& f, CControl* control, EParam p)
	{
		ASSERT_NE(control, nullptr);
		control->setValueNormalized(otherValue(f, p));
		// valueChanged is called as the panel would after a user moves the control.
		f.editor->valueChanged(control);
	};

	struct Case
	{
		const char* way;
		std::function<void(EditorFixture&)> edit;
	};
	const Case cases[] = {
		{"a mute button", [&](EditorFixture& f) { click(f, f.editor->getKickButton(Param_SourceS2Mute)); }},
		{"a knob", [&](EditorFixture& f) { turn(f, f.editor->getControl(Param_Volume), Param_Volume); }},
		{"an option menu", [&](EditorFixture& f) { turn(f, f.editor->getOptionMenu(Param_PolyMode), Param_PolyMode); }},
		{"the name field",
			[&](EditorFixture& f)
			{
				CTextEdit* name = f.view<CTextEdit>("editSingleName");
				ASSERT_NE(name, nullptr);
				name->setText("Marked");
				f.editor->valueChanged(name);
			}},
		{"a parameter change message",
			[&](EditorFixture& f)
			{
				// The instrument's own message for the edit, as a second instrument would send it.
				ASSERT_TRUE(f.plugin->sendParameterChangeAsSysex(Param_VibratoDepth, otherValue(f, Param_VibratoDepth)));
				ASSERT_FALSE(f.host.sysex.empty());
				const std::vector<uint8_t> message = f.host.sysex.back();
				f.plugin->addSysexEvent(message.data(), message.size(), 0);
			}},
		{"host automation",
			[&](EditorFixture& f)
			{
				const float value = otherValue(f, Param_LfoSpeed);
				std::thread automation([&] { f.plugin->setParameter(Param_LfoSpeed, value); });
				automation.join();
			}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.way);
		// Each case gets its own fixture, so it starts from unmodified single 0.
		EditorFixture f;
		f.open();
		uiSingles* singles = f.editor->getSingles();
		ASSERT_EQ(f.plugin->getCurrentSingleIndex(), 0u);
		ASSERT_FALSE(f.plugin->isSingleModified(0));
		ASSERT_EQ(singles->getLabel(0)->getText().back() == '*', false);
		ASSERT_FALSE(uiSingles::isButtonEnabled(singles->getSingleReset()));

		c.edit(f);
		runAudio(*f.plugin, 0.25);
		// The marks are read after the panel's notifications run, as at the first idle after the
		// audio.
		f.editor->processNotifications();
		ASSERT_TRUE(f.plugin->isSingleModified(0));
		EXPECT_EQ(singles->getLabel(0)->getText().back(), '*');
		EXPECT_TRUE(uiSingles::isButtonEnabled(singles->getSingleReset()));
	}

	// Undone by the same control: the marks go.
	EditorFixture f;
	f.open();
	uiSingles* singles = f.editor->getSingles();
	CView* mute = f.editor->getKickButton(Param_SourceS2Mute);
	click(f, mute);
	runAudio(*f.plugin, 0.25);
	f.editor->processNotifications();
	ASSERT_TRUE(uiSingles::isButtonEnabled(singles->getSingleReset()));
	// A second click returns the mute to its factory state, so the single equals its factory
	// version again and both marks go.
	click(f, mute);
	runAudio(*f.plugin, 0.25);
	f.editor->processNotifications();
	EXPECT_FALSE(f.plugin->isSingleModified(0));
	EXPECT_NE(singles->getLabel(0)->getText().back(), '*');
	EXPECT_FALSE(uiSingles::isButtonEnabled(singles->getSingleReset()));
}
