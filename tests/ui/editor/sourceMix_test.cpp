// The source-mix pad driven with window events: dragging inside its circle at two zooms, the
// circle's limit, the right-click reset, and the throttle following host automation.

#include <gtest/gtest.h>

#include <cmath>

#include "editorFixture.h"
#include "k1lib/facade/plugin.h"
#include "ui/uiSourceMix.h"

using namespace uitest;
using namespace q7gui;
using namespace k1lib;

namespace
{
	struct SourceMix : ::testing::Test, EditorFixture
	{
		uiSourceMix* pad = nullptr;
		CView* throttle = nullptr;

		void openAt(double zoom)
		{
			open(CRect(0, 0, 2560 * zoom, 1440 * zoom));
			pad = editor->getSourceMix();
			ASSERT_NE(pad, nullptr);
			throttle = pad->getThrottle();
			ASSERT_NE(throttle, nullptr);
		}

		// The throttle's centre in window pixels.
		CPoint throttleCentre() const
		{
			CPoint c = throttle->getViewSize().getCenter();
			return throttle->translateToGlobal(c);
		}
		// The throttle's centre in the pad's coordinates.
		CPoint centreInPad() const { return throttle->getViewSize().getCenter(); }

		void drag(const CPoint& to)
		{
			CFrame* f = editor->getFrame();
			const CPoint from = throttleCentre();
			ASSERT_EQ(f->platformOnMouseDown(from, kLButton), kMouseEventHandled);
			f->platformOnMouseMoved(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), kLButton);
			f->platformOnMouseMoved(to, kLButton);
			f->platformOnMouseUp(to, kLButton);
		}

		// The last value the pad sent for `p`, from the host window's automation.
		float lastSent(EParam p) const
		{
			for (auto it = window.automation.rbegin(); it != window.automation.rend(); ++it)
				if (it->first == p)
					return it->second;
			return -1.0f;
		}
	};
}

TEST_F(SourceMix, StartsCentredWithTheCircleOfTheDescription)
{
	openAt(0.4);
	EXPECT_EQ(pad->getCenter(), CPoint(160, 160));
	EXPECT_DOUBLE_EQ(pad->getRadius(), 123.0);
	EXPECT_EQ(throttle->getViewSize(), CRect(123, 123, 197, 197));
	EXPECT_TRUE(window.automation.empty()) << "placing the throttle sends nothing";
}

TEST_F(SourceMix, DraggingUpBeyondTheEdgeStopsOnTheCircle)
{
	openAt(0.4);
	const CPoint centre = throttleCentre();
	drag(CPoint(centre.x, 0));
	EXPECT_NEAR(centreInPad().x, 160, 1e-9);
	EXPECT_NEAR(centreInPad().y, 160 - 123, 1e-9);
	EXPECT_NEAR(lastSent(Param_SourceMix12), 0.0f, 1e-6);
	EXPECT_NEAR(lastSent(Param_SourceMix34), 0.5f, 1e-6);
	// The host's echo reached the instrument: plain -1 for the mix of sources 1 and 2.
	EXPECT_NEAR(plugin->getParameter(Param_SourceMix12), 0.0f, 1e-6);
	// Mix 1/2 is sent before mix 3/4.
	ASSERT_GE(window.automation.size(), 2u);
	EXPECT_EQ(window.automation[window.automation.size() - 2].first, Param_SourceMix12);
	EXPECT_EQ(window.automation.back().first, Param_SourceMix34);
}

TEST_F(SourceMix, TheCornersCannotBeReached)
{
	openAt(0.4);
	// Beyond the pad's top-left corner, on its diagonal.
	CPoint corner(-50, -50);
	drag(pad->getArea()->translateToGlobal(corner.offset(pad->getArea()->getViewSize().getTopLeft())));
	const double expected = 0.5 - 0.5 / std::sqrt(2.0);
	EXPECT_NEAR(lastSent(Param_SourceMix12), expected, 1e-5);
	EXPECT_NEAR(lastSent(Param_SourceMix34), expected, 1e-5);
	const CPoint d = centreInPad() - pad->getCenter();
	EXPECT_NEAR(std::hypot(d.x, d.y), 123.0, 1e-9);
}

TEST_F(SourceMix, RightClickReturnsToTheCentreAndSendsIt)
{
	openAt(0.4);
	drag(CPoint(throttleCentre().x + 20, throttleCentre().y + 10));
	window.automation.clear();
	const CPoint at = throttleCentre();
	EXPECT_EQ(editor->getFrame()->platformOnMouseDown(at, kRButton), kMouseEventHandled);
	editor->getFrame()->platformOnMouseUp(at, kRButton);
	EXPECT_EQ(throttle->getViewSize(), CRect(123, 123, 197, 197));
	ASSERT_EQ(window.automation.size(), 2u);
	EXPECT_EQ(window.automation[0], std::make_pair(Param_SourceMix12, 0.5f));
	EXPECT_EQ(window.automation[1], std::make_pair(Param_SourceMix34, 0.5f));
	// A middle click is not the pad's.
	EXPECT_EQ(pad->viewOnMouseDown(throttle, CPoint(), kMButton), kMouseEventNotHandled);
	// Moving without a left press drags nothing.
	EXPECT_EQ(pad->viewOnMouseMoved(throttle, CPoint(0, 0), kLButton), kMouseEventNotHandled);
}

TEST_F(SourceMix, AtHalfZoomTheThrottleFollowsThePointerExactly)
{
	openAt(0.5);
	CFrame* f = editor->getFrame();
	const CPoint start = throttleCentre();
	ASSERT_EQ(f->platformOnMouseDown(start, kLButton), kMouseEventHandled);
	for (const CPoint& offset : {CPoint(20, -15), CPoint(-31.5, 40), CPoint(0, 50)})
	{
		const CPoint to(start.x + offset.x, start.y + offset.y);
		f->platformOnMouseMoved(to, kLButton);
		EXPECT_NEAR(throttleCentre().x, to.x, 1e-4);
		EXPECT_NEAR(throttleCentre().y, to.y, 1e-4);
		// Window pixels are two design pixels at this zoom.
		EXPECT_NEAR(lastSent(Param_SourceMix34), (123 + 2 * offset.x) / 246.0, 1e-6);
		EXPECT_NEAR(lastSent(Param_SourceMix12), (123 + 2 * offset.y) / 246.0, 1e-6);
	}
	f->platformOnMouseUp(start, kLButton);
}

TEST_F(SourceMix, HostAutomationMovesTheThrottleWithoutSending)
{
	openAt(0.4);
	plugin->setParameter(Param_SourceMix12, 0.25f);
	plugin->setParameter(Param_SourceMix34, 0.75f);
	EXPECT_NEAR(throttle->getViewSize().left, 0.75 * 246, 1e-4);
	EXPECT_NEAR(throttle->getViewSize().top, 0.25 * 246, 1e-4);

	// Both at the extreme: on the circle towards the top-left, not in the corner.
	plugin->setParameter(Param_SourceMix12, 0.0f);
	plugin->setParameter(Param_SourceMix34, 0.0f);
	const CPoint d = centreInPad() - pad->getCenter();
	EXPECT_NEAR(std::hypot(d.x, d.y), 123.0, 1e-9);
	EXPECT_NEAR(d.x, -123.0 / std::sqrt(2.0), 1e-9);
	EXPECT_NEAR(d.y, -123.0 / std::sqrt(2.0), 1e-9);
	EXPECT_TRUE(window.automation.empty());
}
