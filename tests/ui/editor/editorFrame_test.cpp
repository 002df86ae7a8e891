// The panel built offscreen on a real facade: construction and its log, the view binding, the
// size and zoom rules, and notifications handed over from other threads.

#include <gtest/gtest.h>

#include <thread>

#include "editorFixture.h"
#include "toolkit/ccontrols.h"

using namespace uitest;
using namespace q7gui;
using namespace k1lib;

namespace
{
	struct EditorFrame : ::testing::Test, EditorFixture
	{
	};
}

TEST_F(EditorFrame, OpensWithOneLogLineAndEveryViewFound)
{
	// The capture is installed before open() so the lines written while the panel is built are
	// kept; it is removed when the object leaves scope at the end of the test.
	LogLines log;
	open();
	ASSERT_EQ(log.lines.size(), 1u) << log.lines.back();
	// The line starts with the class name and "@", and the text ": Opening GUI" follows somewhere
	// after it.
	EXPECT_EQ(log.lines[0].substr(0, 9), "K1Editor@");
	EXPECT_NE(log.lines[0].find(": Opening GUI"), std::string::npos) << log.lines[0];
	ASSERT_NE(editor->getFrame(), nullptr);

	CRect r;
	ASSERT_TRUE(editor->getRect(r));
	// The default rectangle is 16:9 and its zoom is its width over the largest width: 1024 / 2560
	// = 0.4, the width that gives zoom 1.0 when the panel is opened with a larger request.
	EXPECT_EQ(r, CRect(0, 0, 1024, 576));
	EXPECT_DOUBLE_EQ(editor->getZoom(), 0.4);
	// A default-sized panel needs no correction, so the host window is not asked to resize.
	EXPECT_EQ(window.sizeChanges, 0);

	// Play page, source 1.
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("mode_play")));
	// With the play page shown, the edit page's container is hidden.
	EXPECT_FALSE(K1Editor::isVisible(view<CViewContainer>("mode_edit")));
	EXPECT_EQ(editor->getActiveSource(), 0u);
}

TEST_F(EditorFrame, ParameterViewsAreBoundByClass)
{
	open();
	// A kick button named after a parameter is a kick button only, never a generic control.
	EXPECT_NE(editor->getKickButton(Param_SourceS1Mute), nullptr);
	// Binding goes by view class: a parameter matched by a kick button is not also returned as a
	// generic control.
	EXPECT_EQ(editor->getControl(Param_SourceS1Mute), nullptr);
	EXPECT_NE(editor->getKickButton(Param_SourceS1KeyTrack), nullptr);
	EXPECT_EQ(editor->getControl(Param_SourceS1KeyTrack), nullptr);
	// Coarse: menu, knob and label share the name.
	EXPECT_NE(editor->getOptionMenu(Param_SourceS1Coarse), nullptr);
	// The knob is found through getControl and checked by class with dynamic_cast, while the menu
	// and label for the same parameter come from their own getters.
	EXPECT_NE(dynamic_cast<CKnobBase*>(editor->getControl(Param_SourceS1Coarse)), nullptr);
	EXPECT_NE(editor->getLabel(Param_SourceS1Coarse), nullptr);
	EXPECT_NE(editor->getMultilevelMenu(Param_SourceS1Coarse), nullptr);
	EXPECT_NE(editor->getMultilevelMenu(Param_SourceS1Wave), nullptr);
	EXPECT_NE(editor->getOptionMenu(Param_PolyMode), nullptr);
	EXPECT_EQ(dynamic_cast<CKnobBase*>(editor->getControl(Param_Volume))->getZoomFactor(), 2.0f);
	// Source 2..4 views exist only once source 1's are re-bound to them.
	EXPECT_EQ(editor->getControl(Param_SourceS2Fine), nullptr);
}

TEST_F(EditorFrame, RequestedSizeIsBoundedWithOneSizeNotification)
{
	// 3000x2000 exceeds the largest size, so the panel is bounded to 2560x1440 at zoom 1.0 and
	// tells the window once to take the corrected size.
	open(CRect(0, 0, 3000, 2000));
	CRect r;
	ASSERT_TRUE(editor->getRect(r));
	EXPECT_EQ(r, CRect(0, 0, 2560, 1440));
	EXPECT_DOUBLE_EQ(editor->getZoom(), 1.0);
	EXPECT_EQ(window.sizeChanges, 1);
}

TEST_F(EditorFrame, RectangleRules)
{
	struct Case
	{
		CRect in;
		CRect bounded;
	};
	// 500x300 grows to the smallest size, 640x360, and 3000x2000 shrinks to the largest. 1000x1000
	// lies within both bounds and comes back unchanged, so validateRect bounds each side but does
	// not impose 16:9.
	for (const Case& c : {Case{CRect(0, 0, 500, 300), CRect(0, 0, 640, 360)}, Case{CRect(0, 0, 3000, 2000), CRect(0, 0, 2560, 1440)},
			 Case{CRect(0, 0, 1000, 1000), CRect(0, 0, 1000, 1000)}})
	{
		CRect r = c.in;
		K1Editor::validateRect(r);
		EXPECT_EQ(r, c.bounded);
	}
	CRect r(0, 0, 2560, 1000);
	// 2560x1000 is wider than 16:9, so the height is kept and the width becomes 1000 * 16 / 9 ≈
	// 1777.78. That is not a whole number, hence the tolerance.
	K1Editor::validateAspect(r);
	EXPECT_NEAR(r.right, 1000.0 * 16 / 9, 1e-9);
	EXPECT_EQ(r.bottom, 1000);
	r = CRect(0, 0, 1000, 1000);
	// 1000x1000 is taller than 16:9, so here the width is kept and the height becomes 1000 * 9 /
	// 16 = 562.5. The side that is too long is the one that shrinks.
	K1Editor::validateAspect(r);
	EXPECT_EQ(r, CRect(0, 0, 1000, 562.5));
	r = CRect(0, 0, 1280, 720);
	K1Editor::validateAspect(r);
	// An exact 16:9 rectangle passes through unchanged.
	EXPECT_EQ(r, CRect(0, 0, 1280, 720));
}

TEST_F(EditorFrame, SetSizeAndZoom)
{
	open();
	// Asking for the size the panel already has returns false and sends the window no
	// notification.
	EXPECT_FALSE(editor->setSize(CRect(0, 0, 1024, 576)));
	EXPECT_EQ(window.sizeChanges, 0);
	// 1024x600 is not 16:9, so the request is refused (false), but the window is still notified so
	// it returns to the panel's size.
	EXPECT_FALSE(editor->setSize(CRect(0, 0, 1024, 600)));
	EXPECT_EQ(window.sizeChanges, 1) << "snaps the host window back";
	// An oversized request is accepted after bounding to 2560x1440, which is zoom 1.0.
	EXPECT_TRUE(editor->setSize(CRect(0, 0, 3000, 2000)));
	EXPECT_EQ(window.sizeChanges, 2);
	EXPECT_DOUBLE_EQ(editor->getZoom(), 1.0);

	// Zoom 1.0 is the ceiling, so asking for 2.0 changes nothing and notifies nothing.
	editor->changeZoom(2.0);
	EXPECT_EQ(window.sizeChanges, 2) << "already at the largest zoom";
	// 0.1 is raised to the 0.25 floor: 2560 * 0.25 = 640 and 1440 * 0.25 = 360, the smallest
	// rectangle. The frame's transform scale follows the zoom.
	editor->changeZoom(0.1);
	EXPECT_DOUBLE_EQ(editor->getZoom(), 0.25);
	CRect r;
	editor->getRect(r);
	EXPECT_EQ(r, CRect(0, 0, 640, 360));
	EXPECT_EQ(window.sizeChanges, 3);
	EXPECT_DOUBLE_EQ(editor->getFrame()->getTransform().m11, 0.25);
}

TEST_F(EditorFrame, GripZoomsAboutTheTopLeftCorner)
{
	// At 2560x1440 the zoom is 1.0, so window points equal panel points when the grip is grabbed.
	open(CRect(0, 0, 2560, 1440));
	CFrame* frame = editor->getFrame();
	ASSERT_NE(view<CView>("resizeHandle"), nullptr);
	// At zoom 1 from window point (2500, 1400) to (1250, 700): half the distance, zoom 0.5.
	frame->platformOnMouseDown(CPoint(2500, 1400), kLButton);
	// (1875, 1050) is 0.75 of the grab point's distance from the top-left corner, so the zoom
	// passes through 0.75 before the final move to 0.5.
	frame->platformOnMouseMoved(CPoint(1875, 1050), kLButton);
	frame->platformOnMouseMoved(CPoint(1250, 700), kLButton);
	frame->platformOnMouseUp(CPoint(1250, 700), kLButton);
	EXPECT_DOUBLE_EQ(editor->getZoom(), 0.5);
	CRect r;
	editor->getRect(r);
	// Zoom 0.5 gives 2560 * 0.5 = 1280 by 1440 * 0.5 = 720.
	EXPECT_EQ(r, CRect(0, 0, 1280, 720));
	EXPECT_EQ(window.sizeChanges, 2);

	// Only the left button drags; moves after the release do nothing.
	frame->platformOnMouseMoved(CPoint(500, 300), 0);
	// Without a held button the earlier release ended the drag, so this move does not resize.
	EXPECT_DOUBLE_EQ(editor->getZoom(), 0.5);
	// A right-button press on the grip does not start a drag, so the moves that follow leave the
	// zoom alone.
	frame->platformOnMouseDown(CPoint(1240, 710), kRButton);
	frame->platformOnMouseMoved(CPoint(600, 400), kRButton);
	frame->platformOnMouseUp(CPoint(600, 400), kRButton);
	EXPECT_DOUBLE_EQ(editor->getZoom(), 0.5);
}

TEST_F(EditorFrame, NotificationsFromOtherThreadsWaitForTheGuiThread)
{
	open();
	CControl* volume = editor->getControl(Param_Volume);
	ASSERT_NE(volume, nullptr);
	const float before = volume->getValueNormalized();
	// The change is made on another thread, as host automation would be. The facade passes it to
	// the panel, which queues it rather than touching views off the GUI thread.
	std::thread automation([&] { plugin->setParameter(Param_Volume, 0.25f); });
	automation.join();
	EXPECT_FLOAT_EQ(volume->getValueNormalized(), before) << "no view is touched off the GUI thread";
	// processNotifications runs the queued work on the calling thread and returns how many
	// notifications it handled. A second call returns 0 because the queue is now empty.
	EXPECT_GE(editor->processNotifications(), 1u);
	EXPECT_FLOAT_EQ(volume->getValueNormalized(), 0.25f);
	EXPECT_EQ(editor->processNotifications(), 0u);
}
