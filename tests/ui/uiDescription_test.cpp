// The embedded UI description: the document's structure, its pictures, and the views and
// geometry the editor looks up by name.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "k1lib/params/parameter.h"
#include "ui/lookups.h"
#include "ui/uiDescriptionDoc.h"

using uitest::Element;

namespace
{
	// The classes a lookup accepts, with their toolkit base classes.
	const std::map<std::string, std::string> s_baseClass = {{"CTextEdit", "CTextLabel"}, {"CTextLabel", "CParamDisplay"},
		{"COptionMenu", "CParamDisplay"}, {"CParamDisplay", "CControl"}, {"CAnimKnob", "CKnobBase"}, {"CKnobBase", "CControl"},
		{"CKickButton", "CControl"}, {"CControl", "CView"}, {"CViewContainer", "CView"}};

	// Walks up the chain one parent at a time: isA("CTextEdit", "CControl") visits CTextEdit,
	// CTextLabel, CParamDisplay and CControl, then returns true. CView has no entry, so every walk
	// ends there. A class missing from the table matches only itself.
	bool isA(std::string cls, const std::string& wanted)
	{
		for (;;)
		{
			if (cls == wanted)
				return true;
			const auto it = s_baseClass.find(cls);
			if (it == s_baseClass.end())
				return false;
			cls = it->second;
		}
	}

	// Position relative to the parent, and size, as read from the origin and size attributes.
	struct Rect
	{
		double x, y, w, h;
	};

	// "a, b" as the toolkit reads points and sizes; false when it would ignore the attribute.
	bool parsePair(const std::string& s, double& a, double& b)
	{
		// Exactly one comma is required, so "1,2,3" and "12" are both rejected.
		const auto comma = s.find(',');
		if (comma == std::string::npos || s.find(',', comma + 1) != std::string::npos)
			return false;
		// Each half is trimmed of spaces and limited to digits, '.', '-', '+' and 'e', and strtod
		// must consume all of it: " 720" gives 720, while "72px" fails.
		auto number = [](std::string t, double& v)
		{
			while (!t.empty() && t.front() == ' ')
				t.erase(t.begin());
			while (!t.empty() && t.back() == ' ')
				t.pop_back();
			if (t.empty() || t.find_first_not_of("0123456789.-+e") != std::string::npos)
				return false;
			char* end = nullptr;
			v = std::strtod(t.c_str(), &end);
			return *end == 0;
		};
		return number(s.substr(0, comma), a) && number(s.substr(comma + 1), b);
	}

	// A missing or malformed attribute is recorded as a test failure and leaves that pair at zero,
	// so the caller carries on with a zero-filled rect.
	Rect rectOf(const Element& v)
	{
		Rect r{};
		EXPECT_TRUE(parsePair(v.attr("origin"), r.x, r.y)) << v.attr("custom-view-name") << " origin " << v.attr("origin");
		EXPECT_TRUE(parsePair(v.attr("size"), r.w, r.h)) << v.attr("custom-view-name") << " size " << v.attr("size");
		return r;
	}

	// Feeds cairo's PNG reader from a string. The closure carries the string and the read offset.
	// A request past the end fails with a read error, so a truncated PNG does not decode.
	cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
	{
		auto& src = *static_cast<std::pair<const std::string*, size_t>*>(closure);
		if (src.second + length > src.first->size())
			return CAIRO_STATUS_READ_ERROR;
		std::memcpy(data, src.first->data() + src.second, length);
		src.second += length;
		return CAIRO_STATUS_SUCCESS;
	}

	// The 93 glyph bitmaps in the LCD's character order.
	std::vector<std::string> glyphNames()
	{
		// The order is 26 upper-case names, 26 lower-case, 10 digits and 31 further names, 93 in
		// all. LcdCellsAndGlyphs compares fontExport's children with this list index by index.
		std::vector<std::string> names;
		for (char c = 'A'; c <= 'Z'; ++c)
			names.push_back(std::string("tmptext_") + c);
		for (char c = 'a'; c <= 'z'; ++c)
			names.push_back(std::string("tmptext_") + c);
		for (char c = '0'; c <= '9'; ++c)
			names.push_back(std::string("tmptext__x003") + c + "_");
		for (const char* s : {"_x0021_", "_x0022_", "_x0024_", "_x0025_", "_x0026_", "_x002F_", "_x0028_", "_x0029_", "_x003D_", "_x003F_",
				 "_x002E_", "_x002C_", "_x003B_", "_", "_x007B_", "_x007D_", "_x005C_", "_x002D_", "_x002B_", "_x003C_", "_x003E_",
				 "_x007C_", "_x005B_", "_x005D_", "_x0027_", "_x0060_", "_x0020_", "_x007E_", "_x002A_", "_x0023_", "_x005C_u25a0"})
			names.push_back(std::string("tmptext_") + s);
		return names;
	}

	// Parses the document once for the whole suite and fills three static tables that every test
	// reads and none changes.
	class UiDescription : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// Created here and deleted in TearDownTestSuite. A parse error sets s_doc->error,
			// which each test asserts on before anything else.
			s_doc = new uitest::Document(uitest::parseEmbedded());
			s_views = new std::vector<const Element*>();
			s_bitmapSizes = new std::map<std::string, std::pair<int, int>>();
			// Views are gathered from the template only; without a template s_views stays empty.
			if (const Element* t = templ())
				collect(*t);
			if (const Element* bitmaps = s_doc->root ? s_doc->root->child("bitmaps") : nullptr)
			{
				for (const auto& b : bitmaps->children)
				{
					const Element* data = b->child("data");
					// A bitmap without a data child decodes an empty string, which then fails as a
					// PNG.
					const std::string png = uitest::decodeBase64(data ? data->text : std::string());
					std::pair<const std::string*, size_t> src{&png, 0};
					cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &src);
					// Only bitmaps that decode get an entry, so a name missing from s_bitmapSizes
					// means its PNG did not decode.
					if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
						(*s_bitmapSizes)[b->attr("name")] = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
					// On failure cairo returns an error surface rather than null, so the surface
					// is destroyed in either case.
					cairo_surface_destroy(s);
				}
			}
		}
		static void TearDownTestSuite()
		{
			delete s_doc;
			delete s_views;
			delete s_bitmapSizes;
		}
		// Pre-order and depth first through view elements only. A child with another tag is
		// skipped together with everything under it.
		static void collect(const Element& e)
		{
			for (const auto& c : e.children)
			{
				if (c->tag == "view")
				{
					s_views->push_back(c.get());
					collect(*c);
				}
			}
		}
		// First child tagged template, or null when the document has no root.
		static const Element* templ() { return s_doc->root ? s_doc->root->child("template") : nullptr; }
		// The editor's look-up: the first view of the name that is of the class, in document order.
		static const Element* lookup(const std::string& name, const std::string& cls = "CView")
		{
			// Subclasses count: a CTextEdit with the name satisfies a request for CTextLabel, and
			// the default "CView" accepts any class whose chain reaches CView.
			for (const Element* v : *s_views)
				if (v->attr("custom-view-name") == name && isA(v->attr("class"), cls))
					return v;
			return nullptr;
		}
		// Every view with the name, in document order, whatever its class.
		static std::vector<const Element*> named(const std::string& name)
		{
			std::vector<const Element*> out;
			for (const Element* v : *s_views)
				if (v->attr("custom-view-name") == name)
					out.push_back(v);
			return out;
		}

		static uitest::Document* s_doc;
		static std::vector<const Element*>* s_views;
		static std::map<std::string, std::pair<int, int>>* s_bitmapSizes; // of the bitmaps that decode
	};
	uitest::Document* UiDescription::s_doc = nullptr;
	std::vector<const Element*>* UiDescription::s_views = nullptr;
	std::map<std::string, std::pair<int, int>>* UiDescription::s_bitmapSizes = nullptr;
}

TEST_F(UiDescription, DocumentParsesWithItsThreeSections)
{
	const unsigned char* data = k1editor::getData_uiXml();
	const unsigned size = k1editor::getDataSize_uiXml();
	ASSERT_GT(size, 3u);
	// The first three bytes must be the mark the failure message names.
	EXPECT_EQ(0, std::memcmp(data, "\xEF\xBB\xBF", 3)) << "UTF-8 byte-order mark";
	// 4u * 1024 * 1024 is 4,194,304 bytes. RecordProperty adds the size to gtest's report.
	EXPECT_LT(size, 4u * 1024 * 1024);
	RecordProperty("documentBytes", static_cast<int>(size));

	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	const Element& root = *s_doc->root;
	EXPECT_EQ("vstgui-ui-description", root.tag);
	EXPECT_EQ("1", root.attr("version"));
	std::vector<std::string> sections;
	for (const auto& c : root.children)
		sections.push_back(c->tag);
	// The three sections must appear in exactly this order, with nothing else among them.
	EXPECT_EQ((std::vector<std::string>{"bitmaps", "fonts", "template"}), sections);

	const Element& t = *templ();
	EXPECT_EQ("Q7r", t.attr("name"));
	EXPECT_EQ("CViewContainer", t.attr("class"));
	EXPECT_EQ("bg", t.attr("custom-view-name"));
	EXPECT_EQ("background", t.attr("bitmap"));
	EXPECT_EQ("false", t.attr("transparent"));
	EXPECT_EQ("1280, 720", t.attr("minSize"));
	EXPECT_EQ("2560, 1440", t.attr("maxSize"));
	// Origin and size go through the same parser as every view.
	const Rect r = rectOf(t);
	EXPECT_EQ(0, r.x);
	EXPECT_EQ(0, r.y);
	EXPECT_EQ(2560, r.w);
	EXPECT_EQ(1440, r.h);
}

TEST_F(UiDescription, EveryBitmapDecodesAtItsStatedSize)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	// Menu names carry fractional sizes while the decoded images are whole pixels: 237,5 gives 238
	// and 224,8 gives 225. Buttons are twice their face height (87 gives 174), and each knob strip
	// holds 63 frames of 150, so it is 9450 high.
	std::map<std::string, std::pair<int, int>> expected = {{"background", {2560, 1440}}, {"display_light", {847, 336}},
		{"display_panelshadow", {668, 170}}, {"btn_donate_SM", {195, 60}}, {"sourcemixthrottle", {74, 74}}, {"resize", {122, 100}},
		{"bake_mode_play", {2063, 517}}, {"bake_mode_edit", {2063, 517}}, {"bake_edit_source", {1665, 517}},
		{"bake_edit_common", {1537, 517}}, {"button_button_button_pressed_215x87", {215, 174}},
		{"button_button_green_button_green_pressed_215x87", {215, 174}}, {"button_button_red_button_red_pressed_215x87", {215, 174}},
		{"button_button_button_pressed_297x87", {297, 174}}, {"button_button_green_button_green_pressed_297x87", {297, 174}},
		{"button_button_button_pressed_105x87", {105, 174}}, {"button_button_button_pressed_190x87", {190, 174}},
		{"button_button_button_pressed_74x74", {74, 148}}, {"knobvalue_knobvalue_knobshadow_Top", {150, 9450}},
		{"knobvalue_knobvalue_knobshadow_Bottom", {150, 9450}}, {"optionmenu_box_168,5x73,4", {168, 73}},
		{"optionmenu_box_390x55", {390, 55}}, {"optionmenu_box_193,01x55", {193, 55}}, {"optionmenu_box_237,5x55", {238, 55}},
		{"optionmenu_box_224,8x55", {225, 55}}};
	for (const auto& g : glyphNames())
		expected[g] = {39, 50};
	// 25 named bitmaps plus 93 glyphs make 118.
	ASSERT_EQ(118u, expected.size());

	const Element& bitmaps = *s_doc->root->child("bitmaps");
	std::set<std::string> seen;
	for (const auto& b : bitmaps.children)
	{
		const std::string name = b->attr("name");
		SCOPED_TRACE(name);
		EXPECT_EQ("bitmap", b->tag);
		// A repeated name fails here. Together with the failure for unexpected names, the closing
		// size check then means every expected bitmap was seen.
		EXPECT_TRUE(seen.insert(name).second) << "duplicate";
		EXPECT_EQ(name + ".png", b->attr("path"));
		const Element* data = b->child("data");
		ASSERT_NE(nullptr, data);
		EXPECT_EQ("base64", data->attr("encoding"));
		// Asserted first so that at() below cannot throw.
		ASSERT_EQ(1u, s_bitmapSizes->count(name)) << "does not decode as PNG";
		const auto it = expected.find(name);
		if (it == expected.end())
			ADD_FAILURE() << "unexpected bitmap";
		else
			EXPECT_EQ(it->second, s_bitmapSizes->at(name));
	}
	EXPECT_EQ(expected.size(), seen.size());
}

TEST_F(UiDescription, SixBoldFonts)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	const std::map<std::string, std::pair<std::string, std::string>> expected = {{"gadugi_26_b", {"Liberation Sans", "26"}},
		{"gadugi_33_b", {"Liberation Sans", "33"}}, {"gadugi_39_b", {"Liberation Sans", "39"}}, {"arial_24_b", {"Arial", "24"}},
		{"arial_28_b", {"Arial", "28"}}, {"arial_36_b", {"Arial", "36"}}};
	const Element& fonts = *s_doc->root->child("fonts");
	// Equal counts and each name found in expected pin the fonts to this list.
	ASSERT_EQ(expected.size(), fonts.children.size());
	for (const auto& f : fonts.children)
	{
		SCOPED_TRACE(f->attr("name"));
		ASSERT_EQ(1u, expected.count(f->attr("name")));
		EXPECT_EQ(expected.at(f->attr("name")), std::make_pair(f->attr("font-name"), f->attr("size")));
		EXPECT_EQ("true", f->attr("bold"));
		// italic may be absent; only an explicit "true" fails.
		EXPECT_NE("true", f->attr("italic"));
	}
}

// Every view's attributes name things that exist and use the formats the toolkit accepts, and
// every view lies inside its parent (a container clips what sticks out).
TEST_F(UiDescription, ViewsReferToKnownBitmapsAndFontsAndFitTheirParents)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	std::set<std::string> bitmaps, fonts;
	for (const auto& b : s_doc->root->child("bitmaps")->children)
		bitmaps.insert(b->attr("name"));
	for (const auto& f : s_doc->root->child("fonts")->children)
		fonts.insert(f->attr("name"));

	// A std::function lets the lambda call itself. Of the parent's rectangle, only width and
	// height are used, since origins are relative to the parent.
	std::function<void(const Element&, const Rect&)> check = [&](const Element& parent, const Rect& pr)
	{
		for (const auto& c : parent.children)
		{
			if (c->tag != "view")
				continue;
			const Element& v = *c;
			SCOPED_TRACE(v.attr("class") + " " + v.attr("custom-view-name") + " at " + v.attr("origin"));
			// Any class outside the table fails, except CView, the root of every chain.
			EXPECT_TRUE(s_baseClass.count(v.attr("class")) || v.attr("class") == "CView");
			const Rect r = rectOf(v);
			// The 0.1 tolerance absorbs fractional coordinates: a cell at y 66.905 with height 50
			// ends at 116.905 and still fits a parent 117 high.
			EXPECT_GE(r.x, -0.1);
			EXPECT_GE(r.y, -0.1);
			EXPECT_LE(r.x + r.w, pr.w + 0.1);
			EXPECT_LE(r.y + r.h, pr.h + 0.1);
			if (v.attrs.count("bitmap"))
			{
				EXPECT_EQ(1u, bitmaps.count(v.attr("bitmap"))) << v.attr("bitmap");
			}
			if (v.attrs.count("font"))
			{
				EXPECT_EQ(1u, fonts.count(v.attr("font"))) << v.attr("font");
			}
			for (const char* colour : {"font-color", "back-color", "frame-color", "background-color"})
			{
				if (v.attrs.count(colour))
				{
					const std::string c = v.attr(colour);
					// A colour is '#' and eight hex digits, as in "#000000FF"; "#000000" and
					// "#00000G00" both fail.
					EXPECT_TRUE(c.size() == 9 && c[0] == '#' && c.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
						<< colour << " " << c;
				}
			}
			check(v, r);
		}
	};
	const Element& t = *templ();
	// The template is checked against its own rectangle, and each view under it, recursively,
	// against its parent's.
	check(t, rectOf(t));
}

TEST_F(UiDescription, EveryLookedUpNameResolvesToTheRequiredClass)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	// Maps each kind to a class name; lookup's use of isA lets a subclass fill the role.
	const std::map<uitest::Kind, std::string> classOf = {{uitest::Kind::Container, "CViewContainer"}, {uitest::Kind::Kick, "CKickButton"},
		{uitest::Kind::Edit, "CTextEdit"}, {uitest::Kind::Label, "CTextLabel"}, {uitest::Kind::AnyView, "CView"}};
	for (const auto& l : uitest::editorLookups())
		EXPECT_NE(nullptr, lookup(l.first, classOf.at(l.second))) << l.first << " as " << classOf.at(l.second);
}

// The description holds the views of the common parameters, of source 1 (the editor re-binds
// them to the selected source) and the four mute switches; every one is a control.
TEST_F(UiDescription, ParameterViewsAreControlsOfCommonParametersAndSourceOne)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	for (int p = 0; p < 109; ++p)
	{
		const std::string& name = k1lib::CParam::getEnumString(static_cast<k1lib::EParam>(p));
		SCOPED_TRACE(name);
		const auto views = named(name);
		// Every view named after a parameter must descend from CControl, whether or not the
		// parameter is expected to have views.
		for (const Element* v : views)
			EXPECT_TRUE(isA(v->attr("class"), "CControl")) << v->attr("class");
		// Presence must match parameterHasViews both ways: a parameter marked as having no views
		// may not have any.
		if (uitest::parameterHasViews(p))
			EXPECT_FALSE(views.empty());
		else
			EXPECT_TRUE(views.empty());
	}
}

TEST_F(UiDescription, ControlAttributesTheEditorReliesOn)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	std::map<std::string, int> bitmapHeight;
	// Only decoded bitmaps have a height. operator[] gives 0 for any other name, which fails the
	// size checks below.
	for (const auto& b : *s_bitmapSizes)
		bitmapHeight[b.first] = b.second.second;
	int knobs = 0, kicks = 0;
	for (const Element* v : *s_views)
	{
		SCOPED_TRACE(v->attr("custom-view-name"));
		const Rect r = rectOf(*v);
		if (v->attr("class") == "CAnimKnob")
		{
			++knobs;
			// Frames of 150 in a strip 9450 high give 63 images.
			EXPECT_EQ("150", v->attr("height-of-one-image"));
			EXPECT_EQ("135", v->attr("angle-start"));
			EXPECT_EQ("270", v->attr("angle-range"));
			EXPECT_EQ("0.1", v->attr("wheel-inc-value"));
			EXPECT_EQ(150, r.w);
			EXPECT_EQ(150, r.h);
			EXPECT_EQ(9450, bitmapHeight[v->attr("bitmap")]);
			// A reset click restores the parameter's default (the coarse knob works in notes).
			for (unsigned p = 0; p < k1lib::g_paramCount; ++p)
			{
				const k1lib::CParam& c = k1lib::g_params[p];
				// default-value must equal the parameter's default in normalized form, computed
				// from m_default, m_min and m_rangeInv. The coarse knob is skipped because its
				// scale is notes, not 0 to 1.
				if (k1lib::g_paramEnumStrings[p] == v->attr("custom-view-name") && p != k1lib::Param_SourceS1Coarse)
					EXPECT_NEAR((c.m_default - c.m_min) * c.m_rangeInv, std::stod(v->attr("default-value")), 1e-3);
			}
			// The value label lies exactly on its knob.
			bool labelled = false;
			for (const Element* l : named(v->attr("custom-view-name")))
			{
				if (l->attr("class") == "CTextLabel")
				{
					const Rect lr = rectOf(*l);
					// Each label under the knob's name overwrites the flag, so the last CTextLabel
					// in document order decides.
					labelled = lr.x == r.x && lr.y == r.y && lr.w == 150 && lr.h == 150 && l->attr("font") == "arial_36_b";
				}
			}
			EXPECT_TRUE(labelled);
		}
		if (v->attr("class") == "CKickButton")
		{
			++kicks;
			// Two frames, normal above pressed, each of the button's height.
			EXPECT_EQ(std::to_string(static_cast<int>(r.h)), v->attr("height-of-one-image"));
			// A button 87 high must state 87 as its image height and use a bitmap 174 high, one
			// frame per state.
			EXPECT_EQ(2 * r.h, bitmapHeight[v->attr("bitmap")]);
		}
	}
	EXPECT_EQ(14 + 10, knobs); // source page, common page
	EXPECT_EQ(6 + 5 + 7 + 10, kicks); // top row, edit page, source page, play page

	// The coarse knob's range is 60 to 108 in notes, the plain range openAs writes with setValue.
	const Element* coarse = lookup("Param_SourceS1Coarse", "CKnobBase");
	ASSERT_NE(nullptr, coarse);
	EXPECT_EQ("60", coarse->attr("min-value"));
	EXPECT_EQ("108", coarse->attr("max-value"));

	// The editor takes its button colours from these views.
	const std::pair<const char*, const char*> buttonColours[] = {{"Param_SourceS1Mute", "button_button_button_pressed_215x87"},
		{"Param_SourceS2Mute", "button_button_green_button_green_pressed_215x87"},
		{"Param_SourceS3Mute", "button_button_red_button_red_pressed_215x87"},
		{"Param_SourceS1VibABend", "button_button_button_pressed_297x87"},
		{"Param_SourceS1PressureToFreq", "button_button_green_button_green_pressed_297x87"}};
	// These five views must keep these bitmaps, since openAs takes its grey, green, red and large
	// button pictures from them.
	for (const auto& bc : buttonColours)
	{
		const Element* b = lookup(bc.first, "CKickButton");
		ASSERT_NE(nullptr, b) << bc.first;
		EXPECT_EQ(bc.second, b->attr("bitmap")) << bc.first;
	}

	// The browser's colours for the current single and for the others.
	EXPECT_EQ("#00FF56FF", lookup("singleA0", "CTextLabel")->attr("font-color"));
	EXPECT_EQ("#000000FF", lookup("singleA2", "CTextLabel")->attr("font-color"));
	EXPECT_EQ("#FFFFFFB2", lookup("romcardName", "CTextLabel")->attr("font-color"));

	const Element* vib = lookup("Param_SourceS1VibABend", "CKickButton");
	EXPECT_EQ("Enable Frequency Modulation by Vibrato && Autobend", vib->attr("tooltip"));
	EXPECT_EQ("Voice Ahh", lookup("editSingleName", "CTextEdit")->attr("placeholder-title"));
}

TEST_F(UiDescription, LcdCellsAndGlyphs)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	const Element* lines = lookup("LCDLines", "CViewContainer");
	ASSERT_NE(nullptr, lines);
	// Here children counts every child element, not only views, so the cells must be the
	// container's only children.
	ASSERT_EQ(32u, lines->children.size());
	for (int i = 0; i < 32; ++i)
	{
		const Element& cell = *lines->children[i];
		const int line = i / 16, k = i % 16;
		SCOPED_TRACE(cell.attr("custom-view-name"));
		EXPECT_EQ("char" + std::to_string(line) + (k < 10 ? "0" : "") + std::to_string(k), cell.attr("custom-view-name"));
		const Rect r = rectOf(cell);
		EXPECT_DOUBLE_EQ(39.0 * k, r.x);
		// The rows lie 54.81 apart; EXPECT_DOUBLE_EQ allows for their fractional values.
		EXPECT_DOUBLE_EQ(line == 0 ? 12.095 : 66.905, r.y);
		EXPECT_EQ(39, r.w);
		EXPECT_EQ(50, r.h);
		// Cells carry no bitmap; their glyphs are assigned at run time.
		EXPECT_TRUE(cell.attr("bitmap").empty());
	}

	const Element* font = lookup("fontExport", "CViewContainer");
	ASSERT_NE(nullptr, font);
	const auto names = glyphNames();
	ASSERT_EQ(93u, font->children.size());
	for (size_t k = 0; k < names.size(); ++k)
	{
		const Rect r = rectOf(*font->children[k]);
		// Glyph k must use the k-th name, because characters are matched to glyphs purely by
		// position.
		EXPECT_EQ(names[k], font->children[k]->attr("bitmap")) << "glyph " << k;
		EXPECT_EQ(39, r.w);
		EXPECT_EQ(50, r.h);
	}
}

TEST_F(UiDescription, GeometryTheCodeReliesOn)
{
	ASSERT_TRUE(s_doc->error.empty()) << s_doc->error;
	const Element* pad = lookup("throttleArea", "CViewContainer");
	const Element* throttle = lookup("throttle");
	ASSERT_TRUE(pad && throttle);
	const Rect pr = rectOf(*pad), tr = rectOf(*throttle);
	EXPECT_EQ(320, pr.w);
	EXPECT_EQ(320, pr.h);
	// The throttle sits in the pad's bottom-right corner: 246 + 74 = 320.
	EXPECT_EQ(246, tr.x);
	EXPECT_EQ(246, tr.y);
	EXPECT_EQ(74, tr.w);
	EXPECT_EQ(74, tr.h);
	// The throttle must be the pad's only child and the very element that lookup returned.
	ASSERT_EQ(1u, pad->children.size());
	EXPECT_EQ(throttle, pad->children[0].get());

	const Rect play = rectOf(*lookup("mode_play", "CViewContainer"));
	const Rect edit = rectOf(*lookup("mode_edit", "CViewContainer"));
	// Tuples compare all four values at once, and a mismatch prints both rectangles.
	EXPECT_EQ(std::make_tuple(play.x, play.y, play.w, play.h), std::make_tuple(edit.x, edit.y, edit.w, edit.h));

	const Rect env = rectOf(*lookup("envdummy"));
	// envdummy only needs a positive size; its position is not checked.
	EXPECT_GT(env.w, 0);
	EXPECT_GT(env.h, 0);
}
