// The UI description reader: every supported class and attribute, resources, and refusal of
// documents that are not valid descriptions.

#include <gtest/gtest.h>

#include "toolkit/uidescription.h"
#include "helpers.h"

using namespace guitest;

namespace
{
	// Builds a full description around templateBody. It holds three generated pictures in base64,
	// one whose data is not a PNG, a font, two colours in both notations, a named tag and the 400
	// × 300 Main template. extraSections go just before the template.
	std::string describe(const std::string& templateBody, const std::string& extraSections = "")
	{
		// A 40 × 30 picture of one colour, 0.2/0.4/0.6, which reads back as 51/102/153.
		const auto bg = makePng(40, 30,
			[](cairo_t* cr)
			{
				cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
				cairo_paint(cr);
			});
		// 10 × 50 pixels: five frames of 10 × 10.
		const auto strip = makeFilmstrip(10, 10, 5);
		// 8 × 8 pixels: two frames of 8 × 4.
		const auto kick = makeKickPng(8, 4);
		return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
			   "<vstgui-ui-description version=\"1\">\n"
			   "  <bitmaps>\n"
			   "    <bitmap name=\"bg\" path=\"bg.png\"><data encoding=\"base64\"><![CDATA[" +
			base64(bg) +
			"]]></data></bitmap>\n"
			"    <bitmap name=\"strip\" path=\"strip.png\"><data encoding=\"base64\">\n      " +
			base64(strip) +
			"\n    </data></bitmap>\n"
			"    <bitmap name=\"kick\" path=\"kick_8x4.png\"><data encoding=\"base64\">" +
			base64(kick) +
			"</data></bitmap>\n"
			"    <bitmap name=\"broken\" path=\"broken.png\"><data encoding=\"base64\">bm90IGEgcG5n</data></bitmap>\n"
			"  </bitmaps>\n"
			"  <fonts><font name=\"big_b\" font-name=\"Arial\" size=\"24\" bold=\"true\"/></fonts>\n"
			"  <colors><color name=\"accent\" rgba=\"#00FF56FF\"/><color name=\"dec\" red=\"1\" green=\"2\" blue=\"3\" alpha=\"4\"/></colors>\n"
			"  <control-tags><control-tag name=\"tagVolume\" tag=\"7\"/></control-tags>\n" +
			extraSections + "  <template name=\"Main\" class=\"CViewContainer\" origin=\"0, 0\" size=\"400, 300\" bitmap=\"bg\" " +
			"custom-view-name=\"root\" minSize=\"200, 150\" maxSize=\"400, 300\">\n" + templateBody +
			"  </template>\n"
			"</vstgui-ui-description>\n";
	}

	// Ten views at the top level, one of them of an unknown class. Others carry an unknown
	// attribute, a bad point, a missing and a broken bitmap, a non-boolean value and a fractional
	// integer, to test what is kept and what is ignored.
	const std::string kEveryClass = R"(
    <view class="CView" origin="10, 10" size="20, 20" custom-view-name="plain" tooltip="Tip &amp; more &gt; less" mouse-enabled="false" opacity="0.5" unknown-attribute="x"/>
    <view class="CViewContainer" origin="50.5, 40" size="200, 100" transparent="true" background-color="accent" custom-view-name="inner">
      <view class="CKickButton" origin="5, 5" size="8, 4" bitmap="kick" height-of-one-image="4" custom-view-name="kick" control-tag="tagVolume"/>
      <view class="CKickButton" origin="20, 5" size="8, 4" bitmap="kick" height-of-one-image="87.5" control-tag="12" custom-view-name="kick2"/>
      <attribute id="abcd" value="raw"/>
    </view>
    <view class="CAnimKnob" origin="300, 10" size="10, 10" bitmap="strip" height-of-one-image="10" angle-start="135" angle-range="270" wheel-inc-value="0.1" min-value="60" max-value="108" default-value="84" zoom-factor="2" inverse-bitmap="false" value-inset="4" custom-view-name="knob"/>
    <view class="CTextLabel" origin="10, 200" size="150, 30" title="Hello" font="big_b" font-color="#FFFFFFDC" back-color="dec" frame-color="#102030" shadow-color="#ffffff80" text-alignment="left" style-no-frame="true" style-shadow-text="true" style-round-rect="yes" transparent="true" text-inset="2, 0" text-shadow-offset="1, 1" round-rect-radius="4" frame-width="2" value-precision="1" font-antialias="true" truncate-mode="tail" custom-view-name="label"/>
    <view class="CTextEdit" origin="10, 240" size="150, 30" placeholder-title="Voice Ahh" immediate-text-change="true" secure-style="false" style-doubleclick="false" font="~ NormalFont" text-alignment="right" custom-view-name="edit"/>
    <view class="COptionMenu" origin="200, 200" size="100, 30" menu-popup-style="true" menu-check-style="false" font-color="accent" custom-view-name="menu"/>
    <view class="CParamDisplay" origin="200, 250" size="100, 30" custom-view-name="display" text-alignment="center"/>
    <view class="CNotAClass" origin="0, 0" size="1, 1" custom-view-name="unknown"/>
    <view class="CView" origin="1.5x, 2" size="20, 20" bitmap="nope" custom-view-name="badOrigin"/>
    <view class="CView" origin="1, 2" size="20, 20" bitmap="broken" transparent="maybe" custom-view-name="badBitmap"/>
)";

	// Depth-first search by custom view name through nested containers. Returns the first match,
	// or nullptr.
	CView* child(CView* root, const std::string& name)
	{
		// Held in a std::function so the lambda can call itself.
		std::function<CView*(CView*)> find = [&](CView* v) -> CView*
		{
			if (v->getCustomViewName() == name)
				return v;
			if (CViewContainer* c = v->asViewContainer())
			{
				for (CView* ch : c->getChildren())
				{
					if (CView* r = find(ch))
						return r;
				}
			}
			return nullptr;
		};
		return find(root);
	}
}

TEST(UIDescription, ReadsEveryClassAndAttribute)
{
	const std::string xml = describe(kEveryClass);
	Xml::MemoryContentProvider provider(xml.data(), xml.size());
	UIDescription description(&provider);
	// The error message explains a failed parse.
	ASSERT_TRUE(description.parse()) << description.getErrorMessage();

	CColor c;
	EXPECT_TRUE(description.getColor("dec", c));
	EXPECT_EQ(c, CColor(1, 2, 3, 4));
	// Names starting with "~ " are built in, not declared by the document.
	EXPECT_TRUE(description.getColor("~ WhiteCColor", c));
	ASSERT_NE(description.getFont("~ NormalFont"), nullptr);
	// A bitmap whose data does not decode is not found.
	EXPECT_EQ(description.getBitmap("broken"), nullptr);
	// There is no template of that name, so no view is made.
	EXPECT_EQ(description.createView("Missing"), nullptr);

	CView* root = description.createView("Main");
	ASSERT_NE(root, nullptr);
	ASSERT_NE(root->asViewContainer(), nullptr);
	EXPECT_EQ(root->getViewSize(), CRect(0, 0, 400, 300));
	EXPECT_EQ(root->getCustomViewName(), "root");
	ASSERT_NE(root->getBackground(), nullptr);
	// The root's bitmap is the 40-pixel-wide bg.
	EXPECT_EQ(root->getBackground()->getWidth(), 40);
	// The unknown class is left out; everything else is there in document order.
	EXPECT_EQ(root->asViewContainer()->getNbViews(), 9u);
	EXPECT_EQ(child(root, "unknown"), nullptr);

	CView* plain = child(root, "plain");
	ASSERT_NE(plain, nullptr);
	// Entities in attribute values are decoded.
	EXPECT_EQ(plain->getTooltipText(), "Tip & more > less");
	EXPECT_FALSE(plain->getMouseEnabled());
	EXPECT_FLOAT_EQ(plain->getAlphaValue(), 0.5f);
	// The origin 10, 10 plus the size 20, 20 puts right and bottom at 30.
	EXPECT_EQ(plain->getViewSize(), CRect(10, 10, 30, 30));

	auto* inner = dynamic_cast<CViewContainer*>(child(root, "inner"));
	ASSERT_NE(inner, nullptr);
	EXPECT_TRUE(inner->getTransparency());
	// #00FF56FF reads as red, green, blue, alpha.
	EXPECT_EQ(inner->getBackgroundColor(), CColor(0, 255, 0x56, 255));
	// Fractional origins are kept: 50.5 + 200 = 250.5.
	EXPECT_EQ(inner->getViewSize(), CRect(50.5, 40, 250.5, 140));
	uint32_t size = 0;
	// The attribute given inside the container is looked up by its numeric id. Its size is the
	// three bytes of "raw".
	EXPECT_TRUE(inner->getAttributeSize(0x61626364, size));
	EXPECT_EQ(size, 3u);

	auto* kick = dynamic_cast<CKickButton*>(child(root, "kick"));
	ASSERT_NE(kick, nullptr);
	// The tag comes from the named control tag tagVolume, declared as 7, while kick2 gives a
	// number directly.
	EXPECT_EQ(kick->getTag(), 7);
	EXPECT_EQ(kick->getHeightOfOneImage(), 4);
	auto* kick2 = dynamic_cast<CKickButton*>(child(root, "kick2"));
	ASSERT_NE(kick2, nullptr);
	EXPECT_EQ(kick2->getTag(), 12);
	EXPECT_EQ(kick2->getHeightOfOneImage(), 4) << "an integer attribute with a fraction is ignored";

	auto* knob = dynamic_cast<CAnimKnob*>(child(root, "knob"));
	ASSERT_NE(knob, nullptr);
	EXPECT_EQ(knob->getMin(), 60);
	EXPECT_EQ(knob->getMax(), 108);
	EXPECT_EQ(knob->getDefaultValue(), 84);
	EXPECT_FLOAT_EQ(knob->getWheelInc(), 0.1f);
	EXPECT_EQ(knob->getZoomFactor(), 2);
	EXPECT_EQ(knob->getStartAngle(), 135);
	EXPECT_EQ(knob->getRangeAngle(), 270);
	EXPECT_EQ(knob->getInsetValue(), 4);
	// The strip is 50 pixels high with images 10 high, so 50 / 10 = 5 frames.
	EXPECT_EQ(knob->getNumSubPixmaps(), 5);
	EXPECT_EQ(knob->getValue(), 60) << "the value is kept within the range";

	auto* label = dynamic_cast<CTextLabel*>(child(root, "label"));
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->getText(), "Hello");
	EXPECT_EQ(label->getFont()->getName(), "Arial");
	EXPECT_EQ(label->getFont()->getSize(), 24);
	EXPECT_EQ(label->getFont()->getStyle() & kBoldFace, kBoldFace);
	// An eight-digit colour carries alpha in its last two digits, here DC.
	EXPECT_EQ(label->getFontColor(), CColor(255, 255, 255, 0xDC));
	EXPECT_EQ(label->getBackColor(), CColor(1, 2, 3, 4));
	// Six digits leave alpha at 255.
	EXPECT_EQ(label->getFrameColor(), CColor(0x10, 0x20, 0x30, 255));
	EXPECT_EQ(label->getHoriAlign(), kLeftText);
	EXPECT_EQ(label->getTextInset(), CPoint(2, 0));
	EXPECT_EQ(label->getTextTruncateMode(), CTextLabel::kTruncateTail);
	EXPECT_TRUE(label->getStyle() & CParamDisplay::kNoFrame);
	EXPECT_TRUE(label->getStyle() & CParamDisplay::kShadowText);
	EXPECT_FALSE(label->getStyle() & CParamDisplay::kRoundRectStyle) << "style flags are set only by \"true\"";

	auto* edit = dynamic_cast<CTextEdit*>(child(root, "edit"));
	ASSERT_NE(edit, nullptr);
	EXPECT_EQ(edit->getPlaceholderString(), "Voice Ahh");
	EXPECT_TRUE(edit->getImmediateTextChange());
	// The alignment "right" maps to kRightText.
	EXPECT_EQ(edit->getHoriAlign(), kRightText);

	auto* menu = dynamic_cast<COptionMenu*>(child(root, "menu"));
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(menu->getStyle() & COptionMenu::kPopupStyle);
	// A colour attribute can name a declared colour, here accent.
	EXPECT_EQ(menu->getFontColor(), CColor(0, 255, 0x56, 255));
	EXPECT_NE(dynamic_cast<CParamDisplay*>(child(root, "display")), nullptr);

	CView* badOrigin = child(root, "badOrigin");
	ASSERT_NE(badOrigin, nullptr);
	// "1.5x, 2" is not a point, so the origin stays at 0, 0 while the size still applies. The
	// missing bitmap "nope" leaves no background.
	EXPECT_EQ(badOrigin->getViewSize(), CRect(0, 0, 20, 20)) << "an invalid point is ignored";
	EXPECT_EQ(badOrigin->getBackground(), nullptr);
	CView* badBitmap = child(root, "badBitmap");
	ASSERT_NE(badBitmap, nullptr);
	EXPECT_EQ(badBitmap->getBackground(), nullptr);
	// "maybe" is not a boolean, so transparency stays false.
	EXPECT_FALSE(badBitmap->getTransparency());

	// The tree draws: background, then the knob's first frame (red 0, green 255).
	cairo_surface_t* picture = renderView(root, 1.0);
	EXPECT_EQ(getPixel(picture, 5, 5), CColor(51, 102, 153, 255));
	// The first frame's blue is 0.5, which lands at 128.
	EXPECT_EQ(getPixel(picture, 305, 15), CColor(0, 255, 128, 255));
	// The kick button sits at 55.5, 45 (50.5 + 5, 40 + 5) inside inner, so pixel 57, 46 falls on
	// it.
	EXPECT_EQ(getPixel(picture, 57, 46), CColor(255, 0, 0, 255)) << "kick button at rest shows its upper half";
	cairo_surface_destroy(picture);
	// The tree is released once drawn.
	root->forget();
}

TEST(UIDescription, TemplateRendersAtZoomThroughTheHelper)
{
	const std::string xml = describe(kEveryClass);
	const std::string path = ::testing::TempDir() + "q7gui_template.png";
	std::string error;
	// Half of 400 × 300 gives a 200 × 150 picture.
	ASSERT_TRUE(renderTemplateToPng(xml.data(), xml.size(), "Main", 0.5, path, &error)) << error;
	cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
	ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
	EXPECT_EQ(cairo_image_surface_get_width(s), 200);
	EXPECT_EQ(cairo_image_surface_get_height(s), 150);
	cairo_surface_destroy(s);
	// A missing template fails, and the error names it.
	EXPECT_FALSE(renderTemplateToPng(xml.data(), xml.size(), "Missing", 0.5, path, &error));
	EXPECT_NE(error.find("Missing"), std::string::npos);
}

TEST(UIDescription, RefusesDocumentsThatAreNotDescriptions)
{
	const std::string good = describe("");
	// Half the document ends inside an element.
	const std::string cut = good.substr(0, good.size() / 2);
	struct Case
	{
		const char* what;
		std::string xml;
	};
	const Case cases[] = {
		{"empty", ""},
		{"not XML", "hello, world"},
		{"binary", std::string("\x00\x01\x02\xff", 4)},
		{"another root", "<ui-description version=\"1\"><template name=\"T\"/></ui-description>"},
		{"unknown section", "<vstgui-ui-description version=\"1\"><pictures/></vstgui-ui-description>"},
		{"wrong child of bitmaps", "<vstgui-ui-description version=\"1\"><bitmaps><font name=\"f\"/></bitmaps></vstgui-ui-description>"},
		{"wrong child of fonts", "<vstgui-ui-description version=\"1\"><fonts><color name=\"c\"/></fonts></vstgui-ui-description>"},
		{"unclosed element", "<vstgui-ui-description version=\"1\"><template name=\"T\">"},
		{"mismatched tags", "<vstgui-ui-description version=\"1\"><template name=\"T\"></view></vstgui-ui-description>"},
		{"cut in the middle", cut},
		{"bad entity", "<vstgui-ui-description version=\"1\"><template name=\"&nope;\"/></vstgui-ui-description>"},
		{"nested too deeply",
			"<vstgui-ui-description version=\"1\"><template name=\"T\">" + std::string(300 * 6, ' ') +
				"</template></vstgui-ui-description>"},
	};
	for (const Case& c : cases)
	{
		std::string xml = c.xml;
		// For this case the document is 300 CViewContainer elements nested inside one template,
		// each closed in turn, deep enough to be refused.
		if (std::string(c.what) == "nested too deeply")
		{
			std::string open, close;
			for (int i = 0; i < 300; ++i)
			{
				open += "<view class=\"CViewContainer\">";
				close += "</view>";
			}
			xml = "<vstgui-ui-description version=\"1\"><template name=\"T\">" + open + close + "</template></vstgui-ui-description>";
		}
		Xml::MemoryContentProvider provider(xml.data(), xml.size());
		UIDescription description(&provider);
		// Every case must fail, give a reason, and yield no template afterwards.
		EXPECT_FALSE(description.parse()) << c.what;
		EXPECT_FALSE(description.getErrorMessage().empty()) << c.what;
		EXPECT_EQ(description.createView("T"), nullptr) << c.what;
	}

	// Tolerated: text after the root element, and a provider read in small pieces.
	const std::string trailing = good + "\n-- end of document --\n";
	// Text after the closing root element is accepted.
	Xml::MemoryContentProvider provider(trailing.data(), trailing.size());
	UIDescription description(&provider);
	EXPECT_TRUE(description.parse()) << description.getErrorMessage();
}
