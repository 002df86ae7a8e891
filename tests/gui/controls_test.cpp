// Control behaviour driven by synthetic events through a frame without a display.

#include <gtest/gtest.h>

#include "helpers.h"

using namespace guitest;

namespace
{
	// A kick button of two frames (red above, green below) at `rect`.
	CKickButton* makeKick(const CRect& rect, IControlListener* listener, int32_t tag = 5)
	{
		// The button receives h, the rect's height, as the height of one image, so each frame of
		// the two-frame strip is exactly as tall as the button.
		const int w = int(rect.getWidth()), h = int(rect.getHeight());
		CBitmap* bitmap = bitmapFromPng(makeKickPng(w, h));
		auto* kick = new CKickButton(rect, listener, tag, h, bitmap);
		// This drops this function's reference to the bitmap. The renders in the tests below still
		// show the bitmap, so the button keeps a reference of its own.
		bitmap->forget();
		return kick;
	}
}

TEST(KickButton, ReportsOneThenZeroOnReleaseInsideAndOnlyZeroOutside)
{
	HeadlessFrame f(400, 200);
	RecordingListener listener;
	CKickButton* kick = makeKick(CRect(100, 50, 200, 90), &listener, 5);
	f.frame->addView(kick);

	// The press at 150,70 lands inside the rect 100..200 by 50..90. The button handles it but
	// reports no value until the release.
	EXPECT_EQ(f.down(150, 70), kMouseEventHandled);
	EXPECT_TRUE(listener.values.empty()) << "nothing is reported during the press";
	cairo_surface_t* pressed = f.render();
	// The green lower frame is shown only while the button is held down.
	EXPECT_EQ(getPixel(pressed, 150, 70), CColor(0, 255, 0, 255)) << "pressed shows the lower frame";
	cairo_surface_destroy(pressed);
	// 199,89 is the last pixel inside the rect, because its right and bottom edges at 200 and 90
	// lie outside it. The release therefore counts as inside, and the button reports 1 and then 0.
	f.move(199, 89);
	f.up(199, 89);
	EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
	EXPECT_EQ(listener.begins, 1);
	EXPECT_EQ(listener.ends, 1);
	// The frame's editor also sees one begin and one end edit for the button's tag, 5, besides the
	// listener's own begin and end counts.
	EXPECT_EQ(f.editor.begins, std::vector<int32_t>{5});
	EXPECT_EQ(f.editor.ends, std::vector<int32_t>{5});
	cairo_surface_t* released = f.render();
	EXPECT_EQ(getPixel(released, 150, 70), CColor(255, 0, 0, 255));
	cairo_surface_destroy(released);

	listener.values.clear();
	// The second gesture leaves the rect (x 250 is past its right edge at 200) before releasing,
	// so only the trailing 0 is reported.
	f.down(150, 70);
	f.move(250, 70);
	f.up(250, 70);
	EXPECT_EQ(listener.values, std::vector<float>{0.0f}) << "released outside";

	listener.values.clear();
	// A right-button press is refused outright, so no gesture starts and the release that follows
	// reports nothing.
	EXPECT_EQ(f.down(150, 70, kRButton), kMouseEventNotHandled);
	f.up(150, 70, kRButton);
	EXPECT_TRUE(listener.values.empty()) << "only the left button presses it";
}

TEST(AnimKnob, FrameIsTheTruncatedNormalisedValue)
{
	// 63 frames means the index is the normalised value times 62, truncated.
	constexpr int frames = 63;
	HeadlessFrame f(100, 100);
	CBitmap* strip = bitmapFromPng(makeFilmstrip(20, 20, frames));
	auto* knob = new CAnimKnob(CRect(10, 10, 30, 30), nullptr, -1, strip);
	strip->forget();
	// The filmstrip holds 63 frames of 20 by 20 pixels, so with a 20-pixel image height the knob
	// counts 63 sub-pixmaps.
	knob->setHeightOfOneImage(20);
	f.frame->addView(knob);
	ASSERT_EQ(knob->getNumSubPixmaps(), frames);

	const struct
	{
		float normalised;
		int frame;
	} cases[] = {
		{0.0f, 0}, {0.0161f, 0}, {0.0162f, 1}, {0.25f, 15}, {0.5f, 31}, {30.0f / 62.0f, 30}, {41.0f / 62.0f, 41}, {0.999f, 61}, {1.0f, 62}};
	// Traced cases: 0.0161 * 62 = 0.998 gives frame 0, 0.0162 * 62 = 1.004 gives frame 1, 0.25 *
	// 62 = 15.5 gives 15, and 0.999 * 62 = 61.94 gives 61. The exact fractions 30/62 and 41/62
	// must land on 30 and 41, so float error in the product may not pull them one frame down.
	for (const auto& c : cases)
	{
		knob->setValueNormalized(c.normalised);
		EXPECT_EQ(knob->getFrameIndex(), c.frame) << c.normalised;
		cairo_surface_t* picture = f.render();
		// The test filmstrip tells its frames apart by the red channel, which equals the frame
		// index. Reading red from the rendered knob therefore shows which frame was actually
		// drawn.
		EXPECT_EQ(getPixel(picture, 20, 20).red, c.frame) << "drawn frame for " << c.normalised;
		cairo_surface_destroy(picture);
	}
	// With the inverse bitmap the frame order is reversed, so the full value shows frame 0.
	knob->setInverseBitmap(true);
	knob->setValueNormalized(1.0f);
	EXPECT_EQ(knob->getFrameIndex(), 0);
}

TEST(AnimKnob, LinearDragCoversTheRangeIn200UnitsAtEveryZoom)
{
	for (double zoom : {1.0, 0.4})
	{
		// Mouse positions are given in zoomed frame pixels, so every distance below is multiplied
		// by zoom. The expected values stay the same at both zooms.
		HeadlessFrame f(400, 600, zoom);
		f.editor.knobMode = kLinearMode;
		RecordingListener listener;
		auto* knob = new CAnimKnob(CRect(100, 300, 150, 350), &listener, 3);
		f.frame->addView(knob);
		const double x = 125 * zoom, y = 325 * zoom;

		f.down(x, y);
		// 100 units up moves the value by 0.5, so 200 units cover the whole range.
		f.move(x, y - 100 * zoom);
		EXPECT_NEAR(knob->getValueNormalized(), 0.5, 1e-5) << "100 units up, zoom " << zoom;
		// The horizontal and vertical distances add. The pointer is now 50 right and 150 up, 200
		// units in all, which gives 1.0.
		f.move(x + 50 * zoom, y - 150 * zoom);
		EXPECT_NEAR(knob->getValueNormalized(), 1.0, 1e-5) << "up and right both count";
		// Moving 400 units up would give 2.0, but the value stops at 1.
		f.move(x, y - 400 * zoom);
		EXPECT_EQ(knob->getValueNormalized(), 1.0f) << "clamped";
		f.up(x, y - 400 * zoom);
		EXPECT_EQ(listener.begins, 1);
		EXPECT_EQ(listener.ends, 1);
		// The first value reported is the one from the first move, 0.5.
		EXPECT_NEAR(listener.values.front(), 0.5f, 1e-5);
		EXPECT_EQ(f.editor.begins, std::vector<int32_t>{3});

		// Shift: the zoom factor slows the drag; pressing it mid-drag does not jump.
		knob->setZoomFactor(2.0f);
		knob->setValue(0.0f);
		// With Shift held and a zoom factor of 2, the full range needs 400 units, so 200 units up
		// gives 0.5.
		f.down(x, y, kLButton | kShift);
		f.move(x, y - 200 * zoom, kLButton | kShift);
		EXPECT_NEAR(knob->getValueNormalized(), 0.5, 1e-5);
		// Letting go of Shift at the same point re-bases the drag instead of recomputing from the
		// press point at normal speed. Otherwise the value would jump to 1.0 here.
		f.move(x, y - 200 * zoom, kLButton);
		EXPECT_NEAR(knob->getValueNormalized(), 0.5, 1e-5) << "releasing Shift re-bases";
		// After the re-base, 100 more units at normal speed add 0.5, giving 1.0.
		f.move(x, y - 300 * zoom, kLButton);
		EXPECT_NEAR(knob->getValueNormalized(), 1.0, 1e-5);
		f.up(x, y - 300 * zoom);

		// Control-click sets the default value without a drag.
		knob->setDefaultValue(0.25f);
		// Control with the left button sets the default value at once and asks for no move or up
		// events.
		EXPECT_EQ(f.down(x, y, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
		EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
	}
}

TEST(AnimKnob, CircularModeFollowsTheAngleAndWheelSteps)
{
	HeadlessFrame f(200, 200);
	RecordingListener listener;
	// This knob has no bitmap and uses the editor's knob mode, which is circular unless a test
	// sets linear mode.
	auto* knob = new CAnimKnob(CRect(0, 0, 100, 100), &listener);
	f.frame->addView(knob);
	// Start at 135° (lower left), range 270° clockwise: straight up is the middle.
	f.down(50, 50);
	EXPECT_EQ(knob->getValue(), 0.0f) << "the press itself does not move the value";
	// With its centre at 50,50, the knob reads 50,10 as straight up. That is 135 of the 270
	// degrees past the start, so the value is 0.5.
	f.move(50, 10);
	EXPECT_NEAR(knob->getValue(), 0.5f, 1e-4);
	f.move(90, 50);
	EXPECT_NEAR(knob->getValue(), 225.0f / 270.0f, 1e-4) << "pointing right is 225 degrees past the start";
	// 10,90 points into the gap near the start. A jump there from a high value keeps 1 instead of
	// wrapping to 0.
	f.move(10, 90);
	EXPECT_EQ(knob->getValue(), 1.0f) << "a jump across the gap holds the end";
	f.up(10, 90);

	// Wheel notches: one edit gesture, closed 500 ms after the last notch.
	VirtualClock clock;
	knob->setValue(0.5f);
	// The drag above already counted a begin and an end, so the counters are reset to count only
	// the wheel gesture.
	listener.begins = listener.ends = 0;
	f.frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, 1.0f, 0);
	// One notch up moves the value by 0.1. With Shift held, one notch moves it by 0.01, so 0.6 -
	// 0.01 = 0.59.
	EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
	clock.advance(400);
	f.frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, -1.0f, kShift);
	EXPECT_NEAR(knob->getValue(), 0.59f, 1e-5);
	// The clock now stands 899 ms after the first notch but only 499 ms after the last one. The
	// gesture stays open until 500 ms have passed since the last notch.
	clock.advance(499);
	EXPECT_EQ(listener.begins, 1);
	EXPECT_EQ(listener.ends, 0);
	clock.advance(1);
	EXPECT_EQ(listener.ends, 1);
}

TEST(OptionMenu, ChoiceInASubmenuIsReportedThroughTheRootWithGetLastItemMenu)
{
	// This listener records each pre-popup and post-popup call together with the title of the
	// menu's current entry.
	struct Listener : IOptionMenuListener
	{
		std::vector<std::string> calls;
		void onOptionMenuPrePopup(COptionMenu* m) override { calls.push_back("pre " + m->getCurrent()->getTitle()); }
		void onOptionMenuPostPopup(COptionMenu* m) override { calls.push_back("post " + m->getCurrent()->getTitle()); }
	};
	// This listener writes "value" into the same log as the menu listener, so the log shows the
	// value change in order with the popup calls.
	struct Recorder : RecordingListener
	{
		std::vector<std::string>* log;
		void valueChanged(CControl* c) override
		{
			RecordingListener::valueChanged(c);
			log->push_back("value");
		}
	};
	for (double zoom : {1.0, 0.25})
	{
		// At zoom 0.25 the same menu geometry is hit at a quarter of its unzoomed coordinates.
		HeadlessFrame f(2560, 1440, zoom);
		Listener menuListener;
		Recorder listener;
		listener.log = &menuListener.calls;
		auto* menu = new COptionMenu(CRect(1000, 600, 1200, 650), &listener, 9);
		menu->addEntry("Group", -1, CMenuItem::kTitle);
		auto* sub = new COptionMenu;
		for (int i = 0; i < 3; ++i)
			sub->addEntry(new CMenuItem("Wave " + std::to_string(i), 40 + i));
		menu->addEntry(sub, "Waves");
		sub->forget();
		menu->addEntry("-");
		menu->addEntry("Plain");
		menu->registerOptionMenuListener(&menuListener);
		sub->registerOptionMenuListener(&menuListener);
		f.frame->addView(menu);
		// The entries are the title Group (0), the Waves submenu (1), the separator (2) and Plain
		// (3). getMax is the last index, 3.
		EXPECT_EQ(menu->getMax(), 3);
		EXPECT_TRUE(menu->getEntry(2)->isSeparator());

		// The press only arms the menu; the list opens after the matching release.
		EXPECT_EQ(f.down(1100 * zoom, 625 * zoom), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
		f.up(1100 * zoom, 625 * zoom);
		ASSERT_TRUE(menu->isPopupOpen()) << "opens once the click is done";
		// Opening calls pre-popup on the root, whose current entry is Group at value 0. It then
		// calls it on the submenu, whose current entry is Wave 0.
		EXPECT_EQ(menuListener.calls, (std::vector<std::string>{"pre Group", "pre Wave 0"}));

		// The rows keep a readable pixel height at every zoom.
		const CRect title = menu->getOpenRowRect(0, 0);
		EXPECT_GE(title.getHeight(), 20.0);
		// A title row cannot be chosen: the click does nothing and the list stays open.
		f.down(title.getCenter().x, title.getCenter().y);
		f.up(title.getCenter().x, title.getCenter().y);
		EXPECT_TRUE(menu->isPopupOpen());
		EXPECT_TRUE(listener.values.empty());

		// Hovering the submenu row opens it; releasing on that row only keeps it open.
		const CRect waves = menu->getOpenRowRect(0, 1);
		// A move with no buttons pressed is a hover, and hovering the submenu row opens level 1.
		f.move(waves.getCenter().x, waves.getCenter().y, 0);
		f.down(waves.getCenter().x, waves.getCenter().y);
		f.up(waves.getCenter().x, waves.getCenter().y);
		ASSERT_TRUE(menu->isPopupOpen());
		// This is level 1, row 2: Wave 2 in the open submenu.
		const CRect wave2 = menu->getOpenRowRect(1, 2);
		ASSERT_FALSE(wave2.isEmpty());
		f.move(wave2.getCenter().x, wave2.getCenter().y, 0);
		f.down(wave2.getCenter().x, wave2.getCenter().y);
		f.up(wave2.getCenter().x, wave2.getCenter().y);
		EXPECT_FALSE(menu->isPopupOpen());

		ASSERT_EQ(listener.controls.size(), 1u);
		EXPECT_EQ(listener.controls[0], menu) << "the root reports the choice";
		// -5 is a sentinel, so the check below shows that getLastItemMenu writes the index.
		int32_t index = -5;
		EXPECT_EQ(menu->getLastItemMenu(index), sub);
		EXPECT_EQ(index, 2);
		// Wave 2 was added with the tag 40 + 2 = 42.
		EXPECT_EQ(sub->getEntry(index)->getTag(), 42);
		EXPECT_EQ(menu->getValue(), 0.0f) << "the root's value changes only for its own rows";
		EXPECT_EQ(listener.begins, 1);
		EXPECT_EQ(listener.ends, 1);
		// The value is reported before the submenu's post-popup call, and the submenu's post-popup
		// call comes before the root's.
		EXPECT_EQ(menuListener.calls, (std::vector<std::string>{"pre Group", "pre Wave 0", "value", "post Wave 2", "post Group"}));
		EXPECT_EQ(f.frame->getFocusView(), menu);
		f.frame->idle();
	}
}

TEST(OptionMenu, KeysSkipTitlesAndEscapeClosesWithoutAChoice)
{
	HeadlessFrame f(400, 300);
	RecordingListener listener;
	auto* menu = new COptionMenu(CRect(10, 10, 110, 30), &listener);
	// The indexes are A 0, Heading 1 (a title), B 2, C 3 (disabled) and D 4.
	menu->addEntry("A");
	menu->addEntry("Heading", -1, CMenuItem::kTitle);
	menu->addEntry("B");
	auto* disabled = menu->addEntry("C");
	disabled->setEnabled(false);
	menu->addEntry("D");
	f.frame->addView(menu);
	f.frame->setFocusView(menu);

	f.key(0, VKEY_DOWN);
	// Each Down key reports its new value, giving two values for the two presses.
	EXPECT_EQ(menu->getValue(), 2.0f) << "the title is skipped";
	f.key(0, VKEY_DOWN);
	EXPECT_EQ(menu->getValue(), 4.0f) << "the disabled entry is skipped";
	EXPECT_EQ(listener.values.size(), 2u);

	menu->setValue(7);
	EXPECT_EQ(menu->getValue(), 4.0f) << "out-of-range indexes are ignored";
	menu->setValue(0.6f);
	// 0.6 rounds to 1. setValue lands on the title even though keyboard steps skip it.
	EXPECT_EQ(menu->getValue(), 1.0f) << "rounded to the nearest index";

	f.key(0, VKEY_RETURN);
	ASSERT_TRUE(menu->isPopupOpen());
	f.key(0, VKEY_ESCAPE);
	EXPECT_FALSE(menu->isPopupOpen());
	int32_t index = 0;
	// 0 is overwritten with -1 because the dismissed menu made no choice.
	EXPECT_EQ(menu->getLastItemMenu(index), nullptr);
	EXPECT_EQ(index, -1);
	EXPECT_EQ(listener.values.size(), 2u) << "dismissed: nothing reported";

	// A click outside the list closes it and is not passed on.
	f.down(20, 20);
	f.up(20, 20);
	ASSERT_TRUE(menu->isPopupOpen());
	// 390,290 is outside both the menu and its list, so the click only closes the list.
	f.down(390, 290);
	f.up(390, 290);
	EXPECT_FALSE(menu->isPopupOpen());
	EXPECT_EQ(listener.values.size(), 2u);
}

TEST(TextEdit, EditingKeysAndImmediateTextChange)
{
	HeadlessFrame f(400, 200);
	struct TextRecorder : RecordingListener
	{
		std::vector<std::string> texts;
		// This override records only the text; it does not call the base valueChanged. The begin
		// and end edit counts still come from the base class.
		void valueChanged(CControl* c) override { texts.push_back(static_cast<CTextEdit*>(c)->getText()); }
	} listener;
	auto* edit = new CTextEdit(CRect(10, 10, 210, 40), &listener, 1, "Voice");
	auto* other = new CTextEdit(CRect(10, 100, 210, 130), nullptr, 2, "x");
	f.frame->addView(edit);
	f.frame->addView(other);

	EXPECT_EQ(f.down(50, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
	ASSERT_TRUE(edit->isEditing());
	EXPECT_EQ(f.frame->getFocusView(), edit);
	EXPECT_EQ(edit->getSelectionStart(), 0u);
	// The whole of "Voice" is selected, characters 0 to 5, so the first typed key replaces it.
	EXPECT_EQ(edit->getSelectionEnd(), 5u) << "all text selected on entry";

	f.key('a', 0, MODIFIER_SHIFT, "A");
	f.key('h', 0, 0, "h");
	EXPECT_EQ(edit->getEditText(), "Ah");
	EXPECT_TRUE(listener.texts.empty()) << "without immediate change nothing is reported while typing";
	// Trace of the keys that follow: Backspace gives "A", "!" gives "A!", Home with Shift+Right
	// selects "A", Ctrl+C copies it, and End then Ctrl+V gives "A!A".
	f.key(0, VKEY_BACK);
	f.key('!', 0, MODIFIER_SHIFT, "!");
	EXPECT_EQ(edit->getEditText(), "A!");
	f.key(0, VKEY_HOME);
	f.key(0, VKEY_RIGHT, MODIFIER_SHIFT);
	f.key('c', 0, MODIFIER_CONTROL);
	f.key(0, VKEY_END);
	f.key('v', 0, MODIFIER_CONTROL);
	EXPECT_EQ(edit->getEditText(), "A!A");
	// Ctrl+A with Ctrl+X cuts all of "A!A" to the clipboard. Ctrl+V restores it, and Left then
	// Delete removes the last "A", leaving "A!".
	f.key('a', 0, MODIFIER_CONTROL);
	f.key('x', 0, MODIFIER_CONTROL);
	EXPECT_EQ(edit->getEditText(), "");
	f.key('v', 0, MODIFIER_CONTROL);
	f.key(0, VKEY_LEFT);
	f.key(0, VKEY_DELETE);
	EXPECT_EQ(edit->getEditText(), "A!");
	f.key(0, VKEY_RETURN);
	EXPECT_FALSE(edit->isEditing());
	EXPECT_EQ(edit->getText(), "A!");
	EXPECT_EQ(listener.texts, std::vector<std::string>{"A!"}) << "Return commits once";
	EXPECT_EQ(listener.begins, 1);

	// Escape restores the text from before editing.
	listener.texts.clear();
	f.down(50, 20);
	// Re-entering selects all, so "z" replaces "A!". Escape then puts back the text from before
	// this edit and reports nothing.
	f.key('z', 0, 0, "z");
	f.key(0, VKEY_ESCAPE);
	EXPECT_EQ(edit->getText(), "A!");
	EXPECT_TRUE(listener.texts.empty());

	// Immediate change reports every keystroke; a click elsewhere ends editing.
	edit->setImmediateTextChange(true);
	f.down(50, 20);
	f.key('o', 0, 0, "o");
	f.key('k', 0, 0, "k");
	EXPECT_EQ(listener.texts, (std::vector<std::string>{"o", "ok"}));
	// A click on the other field ends this edit and starts editing there. The final commit of the
	// first field has no new text to report.
	f.down(50, 110);
	EXPECT_FALSE(edit->isEditing());
	EXPECT_TRUE(other->isEditing());
	EXPECT_EQ(listener.texts.size(), 2u) << "the final commit finds nothing new";
	// Escape is handled by the other field, which is now editing, so key returns 1.
	EXPECT_EQ(f.key(0, VKEY_ESCAPE), 1);

	// Keys go nowhere when no field edits.
	EXPECT_EQ(f.key('q', 0, 0, "q"), -1);
}

TEST(TextEdit, PlaceholderDrawsAtHalfAlphaWhenEmpty)
{
	CFontDesc font("Arial", 40, kBoldFace); // outlives the frame, which holds it through the field
	HeadlessFrame f(300, 60);
	auto* edit = new CTextEdit(CRect(0, 0, 300, 60), nullptr, 1, "");
	edit->setFont(&font);
	edit->setFontColor(kWhiteCColor);
	edit->setBackColor(kBlackCColor);
	edit->setPlaceholderString("MMMMMM");
	f.frame->addView(edit);
	cairo_surface_t* s = f.render();
	// This finds the brightest red along the row through the text. White text at half alpha over
	// black gives about 128.
	int brightest = 0;
	for (int x = 0; x < 300; ++x)
		brightest = std::max<int>(brightest, getPixel(s, x, 30).red);
	cairo_surface_destroy(s);
	EXPECT_GT(brightest, 100);
	EXPECT_LT(brightest, 140) << "white text at 50 % over black";
}

TEST(Timers, FireAtTheirOwnIntervalsNotOnEveryIdle)
{
	VirtualClock clock;
	int fast = 0, slow = 0, once = 0;
	// The intervals are 16, 100 and 500 ms. Timer c stops itself from its own callback, so it
	// fires only once.
	auto* a = new CVSTGUITimer([&](CVSTGUITimer*) { ++fast; }, 16);
	auto* b = new CVSTGUITimer([&](CVSTGUITimer*) { ++slow; }, 100);
	auto* c = new CVSTGUITimer(
		[&](CVSTGUITimer* t)
		{
			++once;
			t->stop();
		},
		500);
	struct Target : CBaseObject
	{
		int hits = 0;
		CMessageResult notify(CBaseObject*, IdStringPtr message) override
		{
			// Only timer messages are counted, and any other message is answered without a hit.
			hits += message == kMsgTimer;
			return kMessageNotified;
		}
	} target;
	auto* d = new CVSTGUITimer(&target, 250);
	EXPECT_FALSE(d->isRunning()) << "the object form waits for start()";
	d->start();

	clock.advance(1000);
	// 1000 / 16 = 62.5 gives 62 fires, 1000 / 100 gives 10, and 1000 / 250 for the started object
	// timer gives 4.
	EXPECT_EQ(fast, 62);
	EXPECT_EQ(slow, 10);
	EXPECT_EQ(once, 1);
	EXPECT_EQ(target.hits, 4);

	// Idle only every 40 ms: the 100 ms timer still fires at its interval, not at every idle.
	fast = slow = 0;
	// The second argument makes the clock idle every 40 ms, which is 25 idles in 1000 ms. The 16
	// ms timer can fire only once per idle, so it fires 25 times.
	clock.advance(1000, 40);
	EXPECT_EQ(slow, 10);
	EXPECT_EQ(fast, 25) << "at most once per idle";

	// stop returns true only when the timer was running.
	EXPECT_TRUE(b->stop());
	EXPECT_FALSE(b->stop());
	// Changing the fire time does not restart a stopped timer.
	b->setFireTime(300);
	EXPECT_FALSE(b->isRunning());
	b->start();
	slow = 0;
	// After a restart at 300 ms, 900 ms give 3 fires.
	clock.advance(900);
	EXPECT_EQ(slow, 3);
	for (CVSTGUITimer* t : {a, b, c, d})
		t->forget();
	// With every timer released, the run loop has nothing due and reports -1.
	EXPECT_EQ(RunLoop::instance().nextDueIn(), -1);
}

TEST(Frame, HitTestingFollowsTheZoomAndNestedContainers)
{
	for (double zoom : {0.25, 0.5, 1.0})
	{
		HeadlessFrame f(2560, 1440, zoom);
		RecordingListener listener;
		// The kick at 1000..1200 by 500..600 inside the page at 200,300 covers 1200..1400 by
		// 800..900 in frame coordinates, before zoom.
		auto* page = new CViewContainer(CRect(200, 300, 1800, 1300));
		auto* kick = makeKick(CRect(1000, 500, 1200, 600), &listener);
		page->addView(kick);
		f.frame->addView(page);
		auto* cover = new CView(CRect(0, 0, 100, 100));
		cover->setTransparency(true);
		f.frame->addView(cover);

		CPoint centre(1100, 550);
		// The kick's centre, 1100,550, becomes 1300,850 once the page offset is added, times the
		// zoom.
		kick->translateToGlobal(centre);
		EXPECT_NEAR(centre.x, 1300 * zoom, 1e-9);
		EXPECT_NEAR(centre.y, 850 * zoom, 1e-9);
		CPoint back = centre;
		kick->translateToLocal(back);
		EXPECT_NEAR(back.x, 1100, 1e-9);

		const struct
		{
			double x, y;
			bool hits;
		} points[] = {{1300, 850, true}, {1201, 801, true}, {1399, 899, true}, {1199, 850, false}, {1300, 901, false}, {1401, 850, false}};
		for (const auto& p : points)
		{
			listener.values.clear();
			f.down(p.x * zoom, p.y * zoom);
			f.up(p.x * zoom, p.y * zoom);
			EXPECT_EQ(!listener.values.empty(), p.hits) << "zoom " << zoom << " at " << p.x << ", " << p.y;
		}
		EXPECT_EQ(f.frame->getViewAt(CPoint(1300 * zoom, 850 * zoom), true), kick);
		// The cover view is transparent, yet getViewAt still returns it for a point inside it.
		EXPECT_EQ(f.frame->getViewAt(CPoint(50 * zoom, 50 * zoom), true), cover);
	}
}
