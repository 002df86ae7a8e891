// The LCD on a virtual clock: the power-on sequence, the firmware sequence started by a click,
// the current single, and what a line shows for long, short and unknown text.

#include <gtest/gtest.h>

#include "editorFixture.h"
#include "gui/helpers.h"
#include "k1lib/facade/plugin.h"
#include "ui/uiDisplay.h"

using namespace uitest;
using namespace q7gui;

namespace
{
	std::string pad16(std::string s)
	{
		s.resize(16, ' ');
		return s;
	}

	struct Display : ::testing::Test, EditorFixture
	{
		guitest::VirtualClock clock; // installed before the editor starts its first timer
		uiDisplay* display = nullptr;

		void SetUp() override
		{
			open();
			display = editor->getDisplay();
			ASSERT_NE(display, nullptr);
		}

		std::string line(unsigned i) const { return display->getShownText(i); }

		// What the current single looks like on the LCD.
		std::string singleLine1() const { return pad16("SINGLE " + plugin->getStorageName(plugin->getCurrentSingleIndex())); }
		std::string singleLine2() const
		{
			const unsigned n = plugin->getCurrentSingleIndex();
			return pad16(plugin->getSingleNumberAsName(n) + "  " + plugin->getCurrentSingle().getName());
		}

		// A left click on the middle of the characters (they let it through to the backlight).
		void clickDisplay()
		{
			CViewContainer* lines = view<CViewContainer>("LCDLines");
			CPoint where = lines->getViewSize().getCenter();
			lines->translateToGlobal(where);
			EXPECT_EQ(editor->getFrame()->platformOnMouseDown(where, kLButton), kMouseEventHandled);
			editor->getFrame()->platformOnMouseUp(where, kLButton);
		}
	};
}

TEST_F(Display, GlyphsOfTheWholeCharacterSetAndTheGlyphSheetHidden)
{
	EXPECT_EQ(display->getGlyphCount(), 93u);
	EXPECT_FALSE(view<CViewContainer>("fontExport")->isVisible());
}

TEST_F(Display, PowerOnSequenceDarkThenSplashThenTheCurrentSingle)
{
	EXPECT_FALSE(display->isPowerOn());
	clock.advance(999);
	EXPECT_FALSE(display->isPowerOn()) << "dark for the first second";
	clock.advance(1);
	EXPECT_TRUE(display->isPowerOn());
	EXPECT_EQ(line(0), pad16("  *Vels' Q7-r*"));
	EXPECT_EQ(line(1), "SYNTHESIZER VSTi");
	clock.advance(1999);
	EXPECT_EQ(line(1), "SYNTHESIZER VSTi") << "the splash stays two seconds";
	clock.advance(1);
	EXPECT_EQ(line(0), pad16("SINGLE K1 Int"));
	EXPECT_EQ(line(1), singleLine2());
	EXPECT_EQ(line(1).substr(0, 6), "IA-1  ");
	EXPECT_EQ(display->getTimer(), nullptr) << "every step's timer fires once and is dropped";
	EXPECT_EQ(RunLoop::instance().nextDueIn(), -1) << "no timer left running";
}

TEST_F(Display, ClickDuringTheSplashPlaysTheFirmwareSequenceFirst)
{
	clock.advance(1500); // splash
	clickDisplay();
	EXPECT_FALSE(display->isPowerOn()) << "a click switches the display off at once";
	clock.advance(499);
	EXPECT_FALSE(display->isPowerOn());
	clock.advance(1);
	EXPECT_TRUE(display->isPowerOn());
	EXPECT_EQ(line(0), pad16("Firmware 1.11"));
	EXPECT_EQ(line(1), pad16("Jul 31 2020"));
	// Two seconds of firmware screen, then the power-on sequence, which keeps it lit one more second.
	clock.advance(2999);
	EXPECT_TRUE(display->isPowerOn());
	EXPECT_EQ(line(0), pad16("Firmware 1.11"));
	clock.advance(1);
	EXPECT_EQ(line(0), pad16("  *Vels' Q7-r*"));
	clock.advance(2000);
	EXPECT_EQ(line(0), singleLine1());
	EXPECT_EQ(line(1), singleLine2());
	EXPECT_EQ(display->getTimer(), nullptr);
}

TEST_F(Display, TwoClicksWithinHalfASecondLeaveOnePendingStep)
{
	clock.advance(3000); // showing the current single
	clickDisplay();
	clock.advance(300);
	// The backlight is hidden while dark, so the window system cannot deliver this click; the
	// listener is called as if it had.
	EXPECT_FALSE(view<CView>("LCDLight")->isVisible());
	EXPECT_EQ(display->viewOnMouseDown(view<CView>("LCDLight"), CPoint(), kLButton), kMouseEventHandled);
	EXPECT_NE(display->getTimer(), nullptr);
	clock.advance(499);
	EXPECT_FALSE(display->isPowerOn()) << "the first click's step was dropped: it would have fired by now";
	clock.advance(1);
	EXPECT_EQ(line(0), pad16("Firmware 1.11"));
	clock.advance(5000);
	EXPECT_EQ(line(0), singleLine1());
	EXPECT_EQ(RunLoop::instance().nextDueIn(), -1);
}

TEST_F(Display, LinesAreCutPaddedAndShowUnknownCharactersAsQuestionMarks)
{
	clock.advance(3000);
	display->setText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ab");
	EXPECT_EQ(line(0), "ABCDEFGHIJKLMNOP");
	EXPECT_EQ(line(1), pad16("ab"));
	display->setText("a^b_c", std::string("x\xB4y\xF6z#"));
	EXPECT_EQ(line(0), pad16("a?b?c"));
	EXPECT_EQ(line(1), pad16(std::string("x\xB4y\xF6z#")));
}

TEST_F(Display, FollowsProgramChangesAndEditsOfTheCurrentSingle)
{
	clock.advance(3000);
	plugin->setCurrentSingleIndex(64 + 9);
	EXPECT_EQ(line(0), pad16("SINGLE ROM A1-01"));
	EXPECT_EQ(line(1), singleLine2());
	EXPECT_EQ(line(1).substr(0, 4), "EB-2");
	plugin->setCurrentSingleName("Renamed");
	EXPECT_EQ(line(1), pad16(plugin->getSingleNumberAsName(73) + "  Renamed"));
}

TEST_F(Display, ClosingTheEditorMidSequenceLeavesNoTimer)
{
	clock.advance(1200);
	clickDisplay();
	close();
	EXPECT_EQ(RunLoop::instance().nextDueIn(), -1);
	clock.advance(5000); // nothing fires into a closed editor
}
