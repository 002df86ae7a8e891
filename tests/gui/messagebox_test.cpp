// The message and question boxes drawn inside the frame: modal over the views behind, answered
// once by a button, Enter, Escape or Space, waiting in turn, declined when the frame closes, and
// laid out to fit at every zoom of the panel.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "helpers.h"
#include "toolkit/cmessagebox.h"

using namespace guitest;

namespace
{
	// The panel's design size. The fixture shows it at zoom 0.5, a 1280 × 720 window.
	constexpr double DesignWidth = 2560, DesignHeight = 1440;
	const char* const Question = "Do you want to reset the selected Single to factory defaults? Factory Preset is:\n\nK1 Int - IA-1 Bright";

	// A view that counts the clicks it gets.
	struct Behind : CView
	{
		int clicks = 0;
		// Spans the whole design area, so any click that gets past a box lands here.
		Behind()
			: CView(CRect(0, 0, DesignWidth, DesignHeight))
		{
		}
		CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
		{
			++clicks;
			return kMouseEventHandled;
		}
	};

	// True when inner lies wholly within outer, edges included.
	bool inside(const CRect& outer, const CRect& inner)
	{
		return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
	}

	struct Boxes : ::testing::Test
	{
		HeadlessFrame panel{DesignWidth, DesignHeight, 0.5};
		// Added in SetUp as the only view under the boxes.
		Behind* behind = new Behind;
		// Every answer a box gives, in order, so a test can check that each was given exactly
		// once.
		std::vector<bool> answers;

		void SetUp() override { panel.frame->addView(behind); }
		void ask(CMessageBox::Kind kind = CMessageBox::Kind::YesNo, const char* text = Question)
		{
			// The callback records the answer. Every box in these tests is shown with this title.
			CMessageBox::show(panel.frame, "Vels' Q7r", text, kind, [this](bool yes) { answers.push_back(yes); });
		}
		// The box open on the panel, or nullptr when none is.
		CMessageBox* box() const { return CMessageBox::openOn(panel.frame); }
		void click(const CRect& r) { clickAt(r.getCenter()); }
		void clickAt(CPoint p)
		{
			panel.down(p.x, p.y);
			panel.up(p.x, p.y);
		}
		// Boxes left in the frame, open or closing.
		size_t boxViews() const
		{
			size_t n = 0;
			for (CView* v : panel.frame->getChildren())
				n += dynamic_cast<CMessageBox*>(v) != nullptr;
			return n;
		}
	};
}

TEST_F(Boxes, EachWayOfAnsweringGivesItsAnswerOnceAndTheBoxGoes)
{
	struct Case
	{
		const char* name;
		std::function<void(Boxes&)> act;
		bool yes;
	};
	// Yes starts with the focus, so Space answers yes until Tab moves the focus to No.
	const Case cases[] = {
		{"Return", [](Boxes& t) { t.panel.key(0, VKEY_RETURN); }, true},
		{"Enter of the keypad", [](Boxes& t) { t.panel.key(0, VKEY_ENTER); }, true},
		{"Escape", [](Boxes& t) { t.panel.key(0, VKEY_ESCAPE); }, false},
		{"Space on the focused Yes", [](Boxes& t) { t.panel.key(' ', VKEY_SPACE); }, true},
		{"Tab to No, then Space", [](Boxes& t) { t.panel.key(0, VKEY_TAB), t.panel.key(' ', VKEY_SPACE); }, false},
		{"the Yes button", [](Boxes& t) { t.click(t.box()->getButtonRect(true)); }, true},
		{"the No button", [](Boxes& t) { t.click(t.box()->getButtonRect(false)); }, false},
	};
	for (const Case& c : cases)
	{
		// Each case starts from an empty record and a freshly asked box.
		answers.clear();
		ask();
		ASSERT_NE(box(), nullptr) << c.name;
		EXPECT_TRUE(answers.empty()) << c.name << ": answered before anyone did";
		EXPECT_TRUE(box()->isFocused(true)) << c.name;
		c.act(*this);
		EXPECT_EQ(answers, std::vector<bool>{c.yes}) << c.name;
		// The box stops being the open one as soon as it is answered.
		EXPECT_EQ(box(), nullptr) << c.name;
		// Its view leaves the frame only on the next idle, so the count is checked after that.
		panel.frame->idle();
		EXPECT_EQ(boxViews(), 0u) << c.name << ": the view is left in the frame";
		EXPECT_EQ(panel.frame->getModalView(), nullptr) << c.name;
	}
	// Neither the button clicks nor any key reached the view behind.
	EXPECT_EQ(behind->clicks, 0);
}

TEST_F(Boxes, ThePanelBehindGetsNoClickOrKeyUntilTheAnswer)
{
	// Counts keys that reach the frame's hook. The box must take keys before the hook does.
	int hooked = 0;
	panel.frame->setKeyboardHook(
		[&](const KeyCode&)
		{
			++hooked;
			return true;
		});
	VirtualClock clock;
	behind->setTooltipText("behind");
	// A 10 ms tooltip delay is well within the 100 ms the clock advances below, so a tooltip would
	// show if the box let hovering through.
	panel.frame->enableTooltips(true, 10);
	ask();
	clickAt(CPoint(5, 5)); // beside the box
	click(box()->getBoxRect()); // on its text
	clock.advance(100);
	EXPECT_EQ(panel.frame->getShownTooltip(), "") << "a view behind the box shows its tooltip";
	// -1 reports the key as not handled.
	EXPECT_EQ(panel.key('p'), -1) << "a key the box does not use is left to the host";
	EXPECT_EQ(behind->clicks, 0);
	EXPECT_EQ(hooked, 0);
	EXPECT_TRUE(answers.empty());
	// a press on Yes released beside it answers nothing
	const CRect yes = box()->getButtonRect(true);
	panel.down(yes.getCenter().x, yes.getCenter().y);
	panel.up(yes.left - 20, yes.top - 20);
	EXPECT_TRUE(answers.empty());

	// Escape declines and idle removes the box. After that the click and the key reach the panel
	// again.
	panel.key(0, VKEY_ESCAPE);
	panel.frame->idle();
	clickAt(CPoint(5, 5));
	EXPECT_EQ(behind->clicks, 1);
	panel.key('p');
	EXPECT_EQ(hooked, 1);
	// The hook captures a local by reference, so it is removed before the test returns.
	panel.frame->setKeyboardHook(nullptr);
}

TEST_F(Boxes, BoxesAskedForMeanwhileWaitInTurnAndClosingDeclinesThemAll)
{
	ask();
	// Asked while the question is open, so it waits behind it.
	ask(CMessageBox::Kind::Ok, "Failed to create file");
	ASSERT_NE(box(), nullptr);
	EXPECT_EQ(box()->getKind(), CMessageBox::Kind::YesNo);
	EXPECT_EQ(box()->getWaitingCount(), 1u);
	panel.key(0, VKEY_RETURN);
	ASSERT_NE(box(), nullptr);
	EXPECT_EQ(box()->getText(), "Failed to create file");
	// A box of kind Ok gives an empty rectangle for No.
	EXPECT_EQ(box()->getButtonRect(false), CRect()) << "a message has one button";
	panel.key(0, VKEY_RETURN);
	// Return answers yes both for the question and for the message.
	EXPECT_EQ(answers, (std::vector<bool>{true, true}));
	EXPECT_EQ(box(), nullptr);

	// a box answered at once opens the next from its answer
	answers.clear();
	CMessageBox::show(panel.frame, "Vels' Q7r", "first", CMessageBox::Kind::YesNo,
		[this](bool yes)
		{
			answers.push_back(yes);
			ask();
		});
	// The answer's callback asks the question again, and that box opens as soon as the first is
	// answered.
	panel.key(0, VKEY_RETURN);
	ASSERT_NE(box(), nullptr);
	EXPECT_EQ(box()->getText(), Question);

	ask();
	// Trace: the first box answered yes. Then the open question and the one waiting behind it are
	// both declined, giving {true, false, false}.
	CMessageBox::closeAll(panel.frame);
	EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
	EXPECT_EQ(boxViews(), 0u);
	EXPECT_EQ(panel.frame->getModalView(), nullptr);

	// a frame that closes declines what is open over it
	CFrame* other = new CFrame(CRect(0, 0, 640, 360), nullptr);
	std::optional<bool> answer;
	CMessageBox::show(other, "Vels' Q7r", Question, CMessageBox::Kind::YesNo, [&](bool yes) { answer = yes; });
	// Closing a frame answers no to the box open on it.
	other->close();
	EXPECT_EQ(answer, std::optional<bool>(false));
}

TEST_F(Boxes, LaidOutInsideThePanelAtEveryZoom)
{
	std::filesystem::create_directories(std::string(Q7R_BUILD_DIR) + "/ui-preview");
	// Window sizes run from 640 × 360 at 0.25 to 2560 × 1440 at 1.0.
	for (const double zoom : {0.25, 0.5, 0.75, 1.0})
	{
		HeadlessFrame frame(DesignWidth, DesignHeight, zoom);
		frame.frame->setBackgroundColor(CColor(200, 200, 200, 255));
		cairo_surface_t* before = frame.render();
		CMessageBox::show(frame.frame, "Vels' Q7r", Question, CMessageBox::Kind::YesNo, nullptr);
		CMessageBox* shown = CMessageBox::openOn(frame.frame);
		ASSERT_NE(shown, nullptr);
		cairo_surface_t* after = frame.render();
		// Each zoom leaves a picture in the build directory's ui-preview folder, for example
		// messagebox-25.png at 0.25.
		writePng(after, std::string(Q7R_BUILD_DIR) + "/ui-preview/messagebox-" + std::to_string(int(zoom * 100)) + ".png");

		const CRect area(0, 0, frame.frame->getWidth(), frame.frame->getHeight());
		const CRect box = shown->getBoxRect(), yes = shown->getButtonRect(true), no = shown->getButtonRect(false);
		EXPECT_TRUE(inside(area, box)) << zoom;
		EXPECT_TRUE(inside(box, yes) && inside(box, no)) << zoom;
		EXPECT_LT(no.right, yes.left) << "No, then Yes";
		// The box is at least half of the window width or 640, whichever is smaller. That is 320
		// at every zoom here, since the smallest window is 640 wide.
		EXPECT_GE(box.getWidth(), 0.5 * std::min(area.getWidth(), 640.0)) << zoom;
		EXPECT_GE(yes.getHeight(), 20.0) << zoom << ": the buttons keep a size a pointer can hit";
		// the text's own break and the blank line stay; the first line is broken between words
		const std::vector<UTF8String>& lines = shown->getLines();
		// The first paragraph takes at least two lines, followed by the blank line and the preset
		// name.
		ASSERT_GE(lines.size(), 4u) << zoom;
		EXPECT_EQ(lines[lines.size() - 2], "") << zoom;
		EXPECT_EQ(lines.back(), "K1 Int - IA-1 Bright") << zoom;

		// drawn where it says: the focused Yes is light, the panel around the box shaded
		const CColor button = getPixel(after, int(yes.left + 3), int(yes.top + 3));
		EXPECT_GT(button.red, 180) << zoom;
		// The background is grey 200, so the plain corner sums to 600. Outside the box the shading
		// must lower that sum.
		const CColor plain = getPixel(before, 2, 2), shaded = getPixel(after, 2, 2);
		EXPECT_LT(shaded.red + shaded.green + shaded.blue, plain.red + plain.green + plain.blue) << zoom;
		cairo_surface_destroy(before);
		cairo_surface_destroy(after);
		// Shown with no callback, and closed before the frame goes out of scope.
		CMessageBox::closeAll(frame.frame);
	}
}
