// The frame without a display: what gets repainted, visibility and alpha, tooltips.

#include <gtest/gtest.h>

#include "helpers.h"

using namespace guitest;

TEST(Frame, OnlyTheChangedKnobIsRepaintedRoundedOutward)
{
	for (double zoom : {1.0, 0.4})
	{
		HeadlessFrame f(2560, 1440, zoom);
		// The page's fractional origin adds to the knob's, so the knob covers 330.75..480.75 by
		// 915.25..1065.25 in frame coordinates.
		auto* page = new CViewContainer(CRect(230.5, 864.5, 2293.5, 1381.5));
		auto* knob = new CAnimKnob(CRect(100.25, 50.75, 250.25, 200.75));
		auto* other = new CAnimKnob(CRect(400, 50, 550, 200));
		page->addView(knob);
		page->addView(other);
		f.frame->addView(page);
		cairo_surface_destroy(f.render());
		// The first render leaves the whole frame dirty, so that region is cleared before changes
		// are measured.
		f.frame->takeDirtyRegion();
		f.frame->idle();
		EXPECT_FALSE(f.frame->hasDirtyRegion()) << "nothing changed";

		knob->setValue(0.7f);
		// setValue only marks the knob; the dirty rect is collected at idle.
		EXPECT_FALSE(f.frame->hasDirtyRegion()) << "setValue alone does not paint";
		f.frame->idle();
		const std::vector<CRect> dirty = f.frame->takeDirtyRegion();
		ASSERT_EQ(dirty.size(), 1u);
		// At zoom 0.4 the rect 132.3..192.3 by 366.1..426.1 is rounded outward to 132..193 by
		// 366..427, so partly covered pixels are repainted too.
		const CRect expected(std::floor(330.75 * zoom), std::floor(915.25 * zoom), std::ceil(480.75 * zoom), std::ceil(1065.25 * zoom));
		EXPECT_EQ(dirty[0], expected) << "zoom " << zoom;

		// Hidden views are not collected, and hiding repaints where the view was.
		page->setVisible(false);
		// Hiding the page leaves one dirty rect where the page was.
		EXPECT_EQ(f.frame->takeDirtyRegion().size(), 1u);
		other->setValue(0.3f);
		f.frame->idle();
		EXPECT_FALSE(f.frame->hasDirtyRegion());
	}
}

TEST(Frame, AlphaOfNestedViewsMultiplies)
{
	HeadlessFrame f(100, 100);
	auto* back = new CViewContainer(CRect(0, 0, 100, 100));
	back->setBackgroundColor(kBlackCColor);
	auto* outer = new CViewContainer(CRect(0, 0, 100, 100));
	outer->setBackgroundColor(CColor(255, 0, 0, 255));
	outer->setAlphaValue(0.5f);
	auto* inner = new CViewContainer(CRect(50, 0, 100, 100));
	inner->setBackgroundColor(CColor(0, 0, 255, 255));
	inner->setAlphaValue(0.5f);
	outer->addView(inner);
	back->addView(outer);
	f.frame->addView(back);
	cairo_surface_t* s = f.render();
	// Red at alpha 0.5 over black gives about 128.
	EXPECT_NEAR(getPixel(s, 10, 10).red, 128, 1);
	const CColor mixed = getPixel(s, 75, 10);
	// The inner alpha is multiplied by the outer one, 0.5 * 0.5 = 0.25. Red is left at 128 * 0.75
	// = 96, and blue becomes 255 * 0.25, about 64.
	EXPECT_NEAR(mixed.red, 96, 1) << "red at 1/2, then blue at 1/4 over it";
	EXPECT_NEAR(mixed.blue, 64, 1);
	cairo_surface_destroy(s);
}

TEST(Frame, TooltipAppearsAfterItsDelayAndHidesOnClick)
{
	VirtualClock clock;
	HeadlessFrame f(400, 300);
	auto* view = new CView(CRect(10, 10, 110, 60));
	view->setTooltipText("Enable Pressure to Frequency Modulation");
	f.frame->addView(view);
	f.frame->enableTooltips(true, 500);

	f.move(50, 30, 0);
	// Nothing is shown at 499 ms; the tooltip appears at exactly the 500 ms delay.
	clock.advance(499);
	EXPECT_EQ(f.frame->getShownTooltip(), "");
	clock.advance(1);
	EXPECT_EQ(f.frame->getShownTooltip(), "Enable Pressure to Frequency Modulation");
	cairo_surface_t* s = f.render();
	// The pointer is at 50,30, and 55,55 is inside the tooltip box drawn below it, which is filled
	// with the tooltip background colour.
	EXPECT_EQ(getPixel(s, 55, 55), CColor(255, 255, 225, 255)) << "drawn below the pointer";
	cairo_surface_destroy(s);

	f.down(50, 30);
	EXPECT_EQ(f.frame->getShownTooltip(), "");
	f.up(50, 30);
	f.move(300, 200, 0);
	clock.advance(1000);
	EXPECT_EQ(f.frame->getShownTooltip(), "") << "no tooltip where no view has one";
}

TEST(Frame, MouseListenersComeFirstAndCanTakeTheClick)
{
	struct Listener : IViewMouseListener
	{
		CMouseEventResult answer;
		std::vector<std::string>* log;
		std::string name;
		Listener(CMouseEventResult a, std::vector<std::string>* l, const std::string& n)
			: answer(a)
			, log(l)
			, name(n)
		{
		}
		CMouseEventResult viewOnMouseDown(CView*, CPoint pos, CButtonState) override
		{
			log->push_back(name + " down " + std::to_string(int(pos.x)));
			return answer;
		}
		CMouseEventResult viewOnMouseUp(CView*, CPoint, CButtonState) override { return kMouseEventNotHandled; }
		CMouseEventResult viewOnMouseMoved(CView*, CPoint pos, CButtonState) override
		{
			log->push_back(name + " moved " + std::to_string(int(pos.x)));
			return answer;
		}
		CMouseEventResult viewOnMouseCancel(CView*) override { return kMouseEventNotHandled; }
		void viewOnMouseEntered(CView*) override { log->push_back(name + " entered"); }
		void viewOnMouseExited(CView*) override { log->push_back(name + " exited"); }
		void viewOnMouseEnabled(CView*, bool) override {}
	};
	// At zoom 0.5, frame point 75,75 is 150,150 in view coordinates, which is inside the kick at
	// 100..200.
	HeadlessFrame f(400, 300, 0.5);
	std::vector<std::string> log;
	Listener first{kMouseEventNotHandled, &log, "first"}, second{kMouseEventHandled, &log, "second"};
	RecordingListener controlListener;
	auto* kick = new CKickButton(CRect(100, 100, 200, 200), &controlListener);
	kick->registerViewMouseListener(&first);
	kick->registerViewMouseListener(&second);
	f.frame->addView(kick);

	// A move with no button pressed gives the entered calls, again with the last registered
	// listener first.
	f.move(75, 75, 0);
	f.down(75, 75);
	f.move(110, 75);
	// The second listener handles the down, so the first listener is never offered it, and neither
	// is the button. Frame x 110 becomes view x 220, outside the view, yet the drag move still
	// reaches the listener.
	f.up(110, 75);
	EXPECT_EQ(log,
		(std::vector<std::string>{
			"second entered", "first entered", "second down 150", "second moved 220", "second exited", "first exited"}))
		<< "last registered first; points in view coordinates, also outside the view during a drag; "
		   "released outside, the pointer has left it";
	EXPECT_TRUE(controlListener.values.empty()) << "the listener took the click from the button";
}
