// Drawing on cairo: fonts through Fontconfig, text placement, paths, gradients, clipping,
// global alpha, transforms and bitmaps from PNG bytes.

#include <gtest/gtest.h>

#include "helpers.h"

using namespace guitest;

// Fontconfig keeps a few bytes of its configuration unreachable after loading it once per
// process; sanitizer builds of these tests should not count that system library's leak.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

namespace
{
	struct Canvas
	{
		// This is an ARGB32 image surface, and the draw context draws straight onto it.
		cairo_surface_t* surface;
		CDrawContext context;
		Canvas(int w, int h)
			: surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h))
			, context(surface)
		{
		}
		~Canvas() { cairo_surface_destroy(surface); }
		CColor at(int x, int y) { return getPixel(surface, x, y); }
		// Leftmost and rightmost columns holding ink in row band [y0, y1).
		std::pair<int, int> inkColumns(int y0, int y1)
		{
			// Both stay -1 when no pixel in the band has an alpha above 100.
			int left = -1, right = -1;
			for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
				for (int y = y0; y < y1; ++y)
					if (at(x, y).alpha > 100)
					{
						if (left < 0)
							left = x;
						right = x;
					}
			return {left, right};
		}
	};
}

TEST(Graphics, FontsResolveThroughFontconfig)
{
	const std::string fallback = CFontDesc("sans-serif").getMatchedFamily();
	EXPECT_FALSE(fallback.empty());
	// A family with no alias resolves to the same family as sans-serif.
	EXPECT_EQ(CFontDesc("Gadugi", 26, kBoldFace).getMatchedFamily(), fallback) << "no alias: the default sans";
	const std::string arial = CFontDesc("Arial", 24, kBoldFace).getMatchedFamily();
	// The Arial alias is only checked where Liberation Sans is installed.
	if (CFontDesc("Liberation Sans").getMatchedFamily() == "Liberation Sans")
	{
		EXPECT_EQ(arial, "Liberation Sans") << "the metric alias of Arial";
	}
}

TEST(Graphics, TextIsAlignedAndBaselineCentred)
{
	CFontDesc font("Arial", 20, kBoldFace);
	const CRect rect(10, 0, 290, 40);
	for (CHoriTxtAlign align : {kLeftText, kCenterText, kRightText})
	{
		Canvas c(300, 40);
		c.context.setFont(&font);
		c.context.setFontColor(kWhiteCColor);
		const CCoord width = c.context.getStringWidth("HHHH");
		EXPECT_GT(width, 40);
		c.context.drawString("HHHH", rect, align);
		const auto ink = c.inkColumns(0, 40);
		// The rect starts at 10 and is 280 wide. Left alignment starts the ink at 10, centring at
		// 10 + (280 - width) / 2, and right alignment at 290 - width. The tolerance of 3 allows
		// for the glyphs' side bearings.
		const double expectedLeft = align == kLeftText ? 10 : align == kCenterText ? 10 + (280 - width) / 2 : 290 - width;
		EXPECT_NEAR(ink.first, expectedLeft, 3) << int(align);
		// Baseline at top + h/2 + size/2 - 1 = 29: the capitals sit on it.
		EXPECT_GT(c.at(ink.first + 1, 28).alpha, 100);
		// Row 31 lies below the baseline at 29, and capital H has no descender.
		EXPECT_EQ(c.at(ink.first + 1, 31).alpha, 0);
	}
}

TEST(Graphics, PathsFillWithNonZeroWindingOrEvenOdd)
{
	for (auto mode : {CDrawContext::kPathFilled, CDrawContext::kPathFilledEvenOdd})
	{
		Canvas c(100, 100);
		CGraphicsPath* path = c.context.createGraphicsPath();
		for (double o : {10.0, 40.0})
		{
			// The squares 10..60 and 40..90 are drawn in the same direction, so the overlap 40..60
			// has a winding number of 2.
			path->beginSubpath(CPoint(o, o));
			path->addLine(CPoint(o + 50, o));
			path->addLine(CPoint(o + 50, o + 50));
			path->addLine(CPoint(o, o + 50));
			path->closeSubpath();
		}
		c.context.setFillColor(kRedCColor);
		c.context.drawGraphicsPath(path, mode);
		path->forget();
		EXPECT_EQ(c.at(20, 20), kRedCColor);
		// Point 50,50 lies in the overlap. Non-zero winding fills it, while even-odd leaves it as
		// a hole.
		EXPECT_EQ(c.at(50, 50).alpha, mode == CDrawContext::kPathFilled ? 255 : 0);
		EXPECT_EQ(c.at(5, 5).alpha, 0);
	}
}

TEST(Graphics, LinearGradientClipAlphaAndTransform)
{
	Canvas c(100, 100);
	CGraphicsPath* path = c.context.createGraphicsPath();
	path->addRect(CRect(0, 0, 100, 100));
	CGradient* gradient = CGradient::create(0, 1, CColor(0, 213, 65, 255), CColor(0, 85, 36, 255));
	c.context.setDrawMode(kAntiAliasing);
	c.context.fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(0, 100));
	EXPECT_NEAR(c.at(50, 0).green, 212, 2);
	EXPECT_NEAR(c.at(50, 99).green, 86, 2);
	// Halfway down, green is (213 + 85) / 2 = 149.
	EXPECT_NEAR(c.at(50, 50).green, 149, 2);
	gradient->forget();
	path->forget();

	Canvas d(100, 100);
	d.context.setClipRect(CRect(10, 10, 50, 50));
	d.context.setGlobalAlpha(0.5f);
	d.context.setFillColor(kWhiteCColor);
	d.context.drawRect(CRect(0, 0, 100, 100), kDrawFilled);
	// White at global alpha 0.5 leaves alpha 128 inside the clip.
	EXPECT_EQ(d.at(20, 20).alpha, 128);
	EXPECT_EQ(d.at(60, 60).alpha, 0) << "outside the clip";
	CRect clip;
	d.context.getClipRect(clip);
	EXPECT_EQ(clip, CRect(10, 10, 50, 50));

	Canvas e(100, 100);
	{
		// The transform maps x to 2x + 10 and y to 2y. The 0..10 square lands on 10..30 by 0..20,
		// and the transform is undone when t leaves the block.
		CDrawContext::Transform t(e.context, CGraphicsTransform().scale(2, 2).translate(10, 0));
		e.context.setFillColor(kBlueCColor);
		e.context.drawRect(CRect(0, 0, 10, 10), kDrawFilled);
		CRect inner;
		e.context.getClipRect(inner);
		// The device clip 0..100 mapped back gives (0 - 10) / 2 = -5 to (100 - 10) / 2 = 45 in x,
		// and 0..50 in y.
		EXPECT_EQ(inner, CRect(-5, 0, 45, 50)) << "the clip in the current coordinates";
	}
	EXPECT_EQ(e.at(15, 5), kBlueCColor);
	EXPECT_EQ(e.at(5, 5).alpha, 0);
	EXPECT_EQ(e.at(31, 5).alpha, 0);
}

TEST(Graphics, BitmapsComeFromPngBytesInMemory)
{
	const auto png = makePng(7, 5,
		[](cairo_t* cr)
		{
			cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
			cairo_paint(cr);
		});
	CBitmap* bitmap = CBitmap::createFromPng(png.data(), png.size());
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->getWidth(), 7);
	EXPECT_EQ(bitmap->getHeight(), 5);
	Canvas c(20, 20);
	c.context.drawBitmap(bitmap, CRect(2, 2, 9, 7));
	// The pixel comes back with full red at alpha 128, matching the half-transparent red painted
	// into the PNG.
	EXPECT_EQ(c.at(3, 3), CColor(255, 0, 0, 128));
	EXPECT_EQ(c.at(10, 3).alpha, 0);
	bitmap->forget();

	// Half of a valid file, plain text and a null pointer with zero length each give nullptr
	// rather than a bitmap.
	std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
	EXPECT_EQ(CBitmap::createFromPng(truncated.data(), truncated.size()), nullptr);
	const char text[] = "not a picture at all, just some words here";
	EXPECT_EQ(CBitmap::createFromPng(text, sizeof text), nullptr);
	EXPECT_EQ(CBitmap::createFromPng(nullptr, 0), nullptr);
	std::vector<uint8_t> huge = png;
	// Byte 16 is the most significant byte of the IHDR width, so the width becomes at least
	// 0x7f000000 pixels and the picture is refused.
	huge[16] = 0x7f; // width in the header: far beyond any picture we draw
	EXPECT_EQ(CBitmap::createFromPng(huge.data(), huge.size()), nullptr);
}

TEST(Graphics, LabelsTruncateAtTheHeadOrTailToFitTheirWidth)
{
	CFontDesc font("Arial", 20, kBoldFace);
	auto* label = new CTextLabel(CRect(0, 0, 120, 30), "");
	label->setFont(&font);
	// 120 minus the 5-pixel inset on each side leaves 110 pixels for the text.
	label->setTextInset(CPoint(5, 0));
	const std::string name = "IA-1  A very long single name";
	for (auto mode : {CTextLabel::kTruncateTail, CTextLabel::kTruncateHead})
	{
		label->setTextTruncateMode(mode);
		// In head mode a trailing space is appended, and it is cut together with the rest of the
		// head.
		label->setText(name + (mode == CTextLabel::kTruncateHead ? " " : ""));
		const std::string shown = label->getTruncatedText();
		Canvas c(10, 10);
		c.context.setFont(&font);
		EXPECT_LE(c.context.getStringWidth(shown), 110) << shown;
		// More than 80 of the 110 pixels are used, so the truncation keeps as much text as fits.
		EXPECT_GT(c.context.getStringWidth(shown), 80) << "as much as fits: " << shown;
		if (mode == CTextLabel::kTruncateTail)
			EXPECT_EQ(shown.substr(0, 4) + shown.substr(shown.size() - 2), "IA-1..");
		else
			EXPECT_EQ(shown.substr(0, 2), "..");
	}
	label->setTextTruncateMode(CTextLabel::kTruncateNone);
	// With truncation off, the full text is returned unchanged.
	EXPECT_EQ(label->getTruncatedText(), label->getText());
	label->forget();
}
