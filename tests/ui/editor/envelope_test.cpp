// The envelope shape of the active source: its outline for the edge values, the picture it
// fills, redraws only on change, and the source it follows.

#include <gtest/gtest.h>

#include <cairo.h>

#include "editorFixture.h"
#include "toolkit/render.h"
#include "k1lib/facade/plugin.h"
#include "ui/uiEnvelope.h"

using namespace uitest;
using namespace q7gui;
using namespace k1lib;

namespace
{
	// The fixture opens the panel and fetches its envelope view before every test.
	struct Envelope : ::testing::Test, EditorFixture
	{
		uiEnvelope* envelope = nullptr;

		void SetUp() override
		{
			open();
			envelope = editor->getEnvelope();
			// An assert in SetUp stops the test before any body runs with a null envelope.
			ASSERT_NE(envelope, nullptr);
		}

		// The stages are set in the units the getters return: a facade value of 0.1 reads back as
		// 10, and 1.0 as 100.
		void set(float delay, float attack, float decay, float sustain, float release)
		{
			envelope->setDelay(delay);
			envelope->setAttack(attack);
			envelope->setDecay(decay);
			envelope->setSustain(sustain);
			envelope->setRelease(release);
		}

		// Draws the envelope alone into a transparent picture in its parent's coordinates.
		cairo_surface_t* render() const
		{
			// The view rectangle is in the parent's coordinates, so the surface runs from the
			// origin to two pixels past the view's right and bottom edges, and the envelope draws
			// at its real place in it.
			const CRect& r = envelope->getViewSize();
			cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(r.right) + 2, int(r.bottom) + 2);
			{
				// The context is scoped so it is gone before cairo_surface_flush. Cairo needs that
				// flush before the image data is read directly.
				CDrawContext context(s);
				envelope->draw(&context);
			}
			cairo_surface_flush(s);
			return s;
		}

		// The surface starts fully transparent, so any pixel with non-zero alpha was painted by
		// the envelope.
		static int paintedPixels(cairo_surface_t* s)
		{
			int n = 0;
			for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
				for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
					n += getPixel(s, x, y).alpha != 0;
			return n;
		}
	};
}

TEST_F(Envelope, SitsInThePlaceholderOnTheSourcePage)
{
	EXPECT_EQ(envelope->getViewSize(), view<CView>("envdummy")->getViewSize());
	EXPECT_EQ(envelope->getParentView(), view<CViewContainer>("edit_source"));
	EXPECT_FALSE(envelope->getMouseEnabled());
}

TEST_F(Envelope, AllZeroEnclosesNothingAndFillsNothing)
{
	set(0, 0, 0, 0, 0);
	// Each stage gets a fifth of the width at full value, and the bottom is the last pixel row.
	// With all zeros the delay, attack and decay points collapse onto the left edge, and sustain
	// and release end one fifth in. The sustain stretch keeps its fixed fifth at level zero, so
	// the outline encloses no area.
	const CRect& r = envelope->getViewSize();
	const double bottom = r.top + r.getHeight() - 1;
	const double seg = r.getWidth() / 5;
	const std::vector<CPoint> expected = {
		{r.left, bottom}, {r.left, r.top}, {r.left, bottom}, {r.left + seg, bottom}, {r.left + seg, bottom}};
	EXPECT_EQ(envelope->getOutline(), expected);
	cairo_surface_t* s = render();
	EXPECT_EQ(paintedPixels(s), 0);
	cairo_surface_destroy(s);
}

TEST_F(Envelope, AllFullSpansTheWidthWithTheGradient)
{
	set(100, 100, 100, 100, 100);
	// At full values the delay ends at w/5, the attack peaks at the top at 2w/5, the decay stays
	// at the top (sustain 100) until 3w/5, the sustain ends at 4w/5 and the release reaches the
	// bottom at w.
	const CRect& r = envelope->getViewSize();
	const double w = r.getWidth();
	const double bottom = r.top + r.getHeight() - 1;
	const std::vector<CPoint> expected = {{r.left + w / 5, bottom}, {r.left + 2 * w / 5, r.top}, {r.left + 3 * w / 5, r.top},
		{r.left + 4 * w / 5, r.top}, {r.left + w, bottom}};
	const std::vector<CPoint> outline = envelope->getOutline();
	ASSERT_EQ(outline.size(), expected.size());
	for (size_t i = 0; i < outline.size(); ++i)
	{
		EXPECT_NEAR(outline[i].x, expected[i].x, 1e-9) << i;
		EXPECT_NEAR(outline[i].y, expected[i].y, 1e-9) << i;
	}

	cairo_surface_t* s = render();
	// 3w/5 is where the sustain stretch starts, well inside the filled area. The pixels two rows
	// in from the top and the bottom show the gradient, brighter green at the top than near the
	// bottom. At w/10, halfway through the delay, nothing is filled.
	const int midX = int(r.left + 3 * w / 5);
	const CColor nearTop = getPixel(s, midX, int(r.top) + 2);
	const CColor nearBottom = getPixel(s, midX, int(bottom) - 2);
	EXPECT_EQ(nearTop.alpha, 255);
	EXPECT_EQ(nearTop.red, 0);
	EXPECT_NEAR(nearTop.green, 213, 4);
	EXPECT_NEAR(nearTop.blue, 65, 3);
	EXPECT_NEAR(nearBottom.green, 85, 4);
	EXPECT_NEAR(nearBottom.blue, 36, 3);
	// Before the delay's end nothing is drawn.
	EXPECT_EQ(getPixel(s, int(r.left + w / 10), int(bottom) - 2).alpha, 0);
	cairo_surface_destroy(s);
}

TEST_F(Envelope, RedrawsOnlyWhenAValueChanges)
{
	// Raising the attack by 7 redraws once. Setting the same value again does not, so the count
	// rises by exactly one.
	const unsigned before = envelope->getRedrawCount();
	envelope->setAttack(envelope->getAttack() + 7);
	envelope->setAttack(envelope->getAttack());
	EXPECT_EQ(envelope->getRedrawCount(), before + 1);
}

TEST_F(Envelope, FollowsTheActiveSourceAndItsKnobs)
{
	// Source 3's five envelope stages in order: delay, attack, decay, sustain and release.
	const float s3[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
	// The stage parameters sit 4 apart in the enum, so Param_SourceS3EnvDelay + 4 * stage walks
	// through the five stages of source 3.
	for (int stage = 0; stage < 5; ++stage)
		plugin->setParameter(static_cast<EParam>(Param_SourceS3EnvDelay + 4 * stage), s3[stage]);
	// The index is zero-based, so 2 shows source 3, and the envelope takes that source's values:
	// 0.1 to 0.5 read as 10 to 50.
	editor->setActiveSource(2);
	EXPECT_NEAR(envelope->getDelay(), 10, 1e-3);
	EXPECT_NEAR(envelope->getAttack(), 20, 1e-3);
	EXPECT_NEAR(envelope->getDecay(), 30, 1e-3);
	EXPECT_NEAR(envelope->getSustain(), 40, 1e-3);
	EXPECT_NEAR(envelope->getRelease(), 50, 1e-3);

	// Host automation of the shown source's envelope reaches the shape.
	plugin->setParameter(Param_SourceS3EnvRelease, 0.9f);
	// Automating the shown source moves the shape at once: 0.9 reads as 90.
	EXPECT_NEAR(envelope->getRelease(), 90, 1e-3);
	// Source 1's values do not, while source 3 is shown.
	plugin->setParameter(Param_SourceS1EnvRelease, 0.05f);
	// Source 1's release is stored, but the shape ignores it until source 1 is shown. Then 0.05
	// reads as 5.
	EXPECT_NEAR(envelope->getRelease(), 90, 1e-3);
	editor->setActiveSource(0);
	EXPECT_NEAR(envelope->getRelease(), 5, 1e-3);
}

TEST_F(Envelope, DrawnInItsPlaceOnTheSourcePage)
{
	editor->setActiveSource(0);
	set(20, 40, 60, 70, 80);
	// The whole frame is drawn offscreen, and a copy is written as a PNG under the build directory
	// as a preview of the source page.
	CFrame* frame = editor->getFrame();
	const int w = int(frame->getWidth()), h = int(frame->getHeight());
	cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
	{
		CDrawContext context(s);
		frame->drawFramePart(context, CRect(0, 0, w, h));
	}
	cairo_surface_flush(s);
	writePng(s, std::string(Q7R_BUILD_DIR) + "/ui-preview/editor-source-page.png");

	// Inside the sustain stretch, just below the sustain level: the shape's green.
	const std::vector<CPoint> outline = envelope->getOutline();
	// outline[2] is the end of the decay and outline[3] the end of the sustain. Their x midpoint
	// is inside the sustain stretch, and y grows downward, so +6 is just inside the filled shape.
	// translateToGlobal maps the point into frame coordinates to index the frame picture.
	CPoint inside((outline[2].x + outline[3].x) / 2, outline[2].y + 6);
	envelope->translateToGlobal(inside);
	const CColor c = getPixel(s, int(inside.x), int(inside.y));
	EXPECT_EQ(c.red, 0);
	EXPECT_GT(c.green, 150);
	// Above the sustain level, the page's own background.
	CPoint above((outline[2].x + outline[3].x) / 2, outline[2].y - 12);
	// 12 pixels above the sustain level lies outside the shape, where the page's background shows
	// through.
	envelope->translateToGlobal(above);
	EXPECT_LT(getPixel(s, int(above.x), int(above.y)).green, 150);
	cairo_surface_destroy(s);
}
