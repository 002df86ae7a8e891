// The UI description through the panel toolkit: the view tree the editor builds, its look-ups,
// and preview pictures of the panel (written to build/ui-preview/, drawn without a display).

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "toolkit/ccontrols.h"
#include "toolkit/render.h"
#include "toolkit/uidescription.h"
#include "k1editorData.h"
#include "engine/engineTestUtil.h"
#include "k1lib/params/parameter.h"
#include "k1lib/facade/plugin.h"
#include "ui/lookups.h"

using namespace q7gui;

namespace
{
	// The editor's map of named views: depth first, parents before their children.
	void collectNamed(CView* v, std::map<std::string, std::vector<CView*>>& map)
	{
		const std::string name = v->getCustomViewName();
		// Views with an empty custom name are walked but not recorded. A name shared by several
		// views keeps all of them in tree order, which is the order find<T> searches.
		if (!name.empty())
			map[name].push_back(v);
		// Only containers have children, so any other view ends the recursion here.
		if (CViewContainer* c = v->asViewContainer())
			for (CView* child : c->getChildren())
				collectNamed(child, map);
	}

	using SilentHost = enginetest::QuietHost;

	// Drops trailing spaces and NUL bytes only: "AB" followed by two spaces and zero bytes comes
	// back as "AB". Leading and inner spaces stay, and a name that is all padding becomes empty.
	std::string trimmed(std::string s)
	{
		while (!s.empty() && (s.back() == ' ' || s.back() == 0))
			s.pop_back();
		return s;
	}

	// Builds the template's view tree fresh for each test and indexes its named views in views.
	// openAs and render need root and views, which SetUp fills, and TearDown releases the tree and
	// any extra bitmap references.
	class PanelTree : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The description is read from the embedded data, so no file on disk is involved. The
			// template named "Q7r" becomes root.
			Xml::MemoryContentProvider provider(k1editor::getData_uiXml(), k1editor::getDataSize_uiXml());
			UIDescription description(&provider);
			// A fatal assertion here ends SetUp, and gtest then skips the test body. root stays
			// null in that case, and TearDown has nothing to release.
			ASSERT_TRUE(description.parse()) << description.getErrorMessage();
			root = description.createView("Q7r");
			ASSERT_NE(nullptr, root);
			collectNamed(root, views);
		}
		void TearDown() override
		{
			// root is still null when SetUp failed before createView returned a view.
			if (root)
				root->forget();
			// Balances the remember() calls in openAs; held stays empty in tests that never call
			// it.
			for (CBitmap* b : held)
				b->forget();
		}

		// Returns the first view under the name, in tree order, that dynamic_casts to T, or
		// nullptr when none does.
		template <class T> T* find(const std::string& name)
		{
			// views[name] inserts an empty entry for an unknown name, so after any look-up
			// views.count(name) reports 1. A test that checks count must do so before calling
			// find.
			for (CView* v : views[name])
				if (auto* t = dynamic_cast<T*>(v))
					return t;
			return nullptr;
		}

		// The state the editor leaves the panel in once it is open on the first factory single:
		// glyph views hidden, the LCD showing the single, the throttle centred, every parameter
		// view showing its value, one page visible.
		void openAs(bool editPage, bool common)
		{
			SilentHost host;
			k1lib::Plugin plugin(&host);
			k1lib::SinglePreset single;
			// Single 0 is the one the LCD, the name edit and the browser highlight all show below.
			// The assertion ends openAs early if the plugin cannot supply it.
			ASSERT_TRUE(plugin.getSingle(single, 0));

			// The k-th character of lcdCharacters() is paired with the background of fontExport's
			// k-th child, so both must list glyphs in the same order. emplace keeps the first
			// glyph when a character repeats.
			auto* font = find<CViewContainer>("fontExport");
			const std::string chars = uitest::lcdCharacters();
			std::map<char, CBitmap*> glyphs;
			for (size_t k = 0; k < chars.size(); ++k)
				glyphs.emplace(chars[k], font->getView(uint32_t(k))->getBackground());
			// Hidden once its backgrounds are collected, since its children serve here only as a
			// source of bitmaps.
			font->setVisible(false);
			const std::string lcd[2] = {
				"SINGLE " + plugin.getStorageName(0), plugin.getSingleNumberAsName(0) + "  " + trimmed(single.name)};
			for (int line = 0; line < 2; ++line)
			{
				for (int k = 0; k < 16; ++k)
				{
					// Columns past the end of a line show a space, and text beyond 16 characters
					// is cut off.
					const char c = k < int(lcd[line].size()) ? lcd[line][k] : ' ';
					const std::string cell = "char" + std::to_string(line) + (k < 10 ? "0" : "") + std::to_string(k);
					// A character without a glyph of its own is drawn with the glyph for '?'.
					find<CView>(cell)->setBackground(glyphs.count(c) ? glyphs[c] : glyphs['?']);
				}
			}

			CView* throttle = find<CView>("throttle");
			CRect r = throttle->getViewSize();
			// Only the origin changes and the 74 x 74 size stays. 123 is half of 320 - 74 = 246,
			// so the throttle moves from the corner where the description places it to the middle
			// of its 320-wide area.
			r.moveTo(CPoint(123, 123));
			throttle->setViewSize(r);

			// These five buttons are read only as sources for three small and two large bitmaps.
			// The parameter loop and the page buttons below then reassign those bitmaps.
			CBitmap* grey = find<CKickButton>("Param_SourceS1Mute")->getBackground();
			CBitmap* green = find<CKickButton>("Param_SourceS2Mute")->getBackground();
			CBitmap* red = find<CKickButton>("Param_SourceS3Mute")->getBackground();
			CBitmap* largeGrey = find<CKickButton>("Param_SourceS1VibABend")->getBackground();
			CBitmap* largeGreen = find<CKickButton>("Param_SourceS1PressureToFreq")->getBackground();
			for (CBitmap* b : {grey, green, red, largeGrey, largeGreen}) // as the editor, which swaps them
			{
				// An extra reference keeps each bitmap alive for the fixture's lifetime while
				// backgrounds are moved between buttons; TearDown releases it.
				b->remember();
				held.push_back(b);
			}
			// Indices 0 to 108 are walked, the same count the tests below use. Each parameter's
			// views are found under its enum string.
			for (int p = 0; p < 109; ++p)
			{
				const auto param = static_cast<k1lib::EParam>(p);
				const k1lib::CParam& cp = k1lib::g_params[p];
				const float v = plugin.getParameter(param);
				// Converts the normalized value to the plain range: with m_min 60 and m_range 48,
				// v = 0.5 gives 84.
				const float plain = v * cp.m_range + cp.m_min;
				// Index 35 is handled apart throughout this loop: its control takes a plain value,
				// its label shows a signed offset, and its menu is hidden while
				// Param_SourceS1KeyTrack is on.
				const bool coarse = p == 35;
				for (CView* view : views[k1lib::CParam::getEnumString(param)])
				{
					// The specific classes are tested before CControl, from which they derive, so
					// the last branch only catches the remaining controls such as knobs.
					if (auto* kick = dynamic_cast<CKickButton*>(view))
					{
						const bool on = v != 0;
						// Indices 27 to 30 get the small red/grey pair, and every other switch
						// gets the large green/grey pair. Any non-zero value counts as on.
						if (p >= 27 && p <= 30)
							kick->setBackground(on ? red : grey);
						else
							kick->setBackground(on ? largeGreen : largeGrey);
					}
					else if (auto* menu = dynamic_cast<COptionMenu*>(view))
					{
						// The menu gets one entry, the formatted current value, and selects it.
						// The menu then shows the value without holding the full list of choices.
						menu->addEntry(k1lib::formatValue(param, plain));
						menu->setCurrent(0);
						menu->setVisible(!(coarse && plugin.getParameter(k1lib::Param_SourceS1KeyTrack) != 0));
					}
					else if (auto* label = dynamic_cast<CTextLabel*>(view))
					{
						// The label shows the distance from 84, with a plus sign from 85 upward:
						// plain 96 gives "+12", 84 gives "0", and 60 gives "-24".
						const int n = int(std::lround(plain));
						label->setText(coarse ? (n >= 85 ? "+" : "") + std::to_string(n - 84) : k1lib::formatValue(param, plain));
					}
					else if (auto* control = dynamic_cast<CControl*>(view))
					{
						// This control's range is plain (the description gives it min-value 60 and
						// max-value 108), so it takes the plain value. Every other control takes
						// the normalized one.
						if (coarse)
							control->setValue(plain);
						else
							control->setValueNormalized(v);
					}
				}
			}
			// The four coarse step views show only while key tracking is off, the same condition
			// that hides the coarse menu above.
			const bool keyTrack = plugin.getParameter(k1lib::Param_SourceS1KeyTrack) != 0;
			for (const char* n : {"btCoarseDec", "btCoarseInc", "btCoarseDecText", "btCoarseIncText"})
				find<CView>(n)->setVisible(!keyTrack);
			// The active page's button is green and the other is grey. editPage chooses between
			// the play and edit containers, and common chooses between the source and common
			// sub-pages.
			find<CKickButton>("btModeEdit")->setBackground(editPage ? green : grey);
			find<CKickButton>("btModePlay")->setBackground(editPage ? grey : green);
			find<CKickButton>("btEditSourceA")->setBackground(common ? grey : green);
			find<CKickButton>("btEditCommon")->setBackground(common ? green : grey);
			find<CViewContainer>("mode_edit")->setVisible(editPage);
			find<CViewContainer>("mode_play")->setVisible(!editPage);
			find<CViewContainer>("edit_source")->setVisible(!common);
			find<CViewContainer>("edit_common")->setVisible(common);
			find<CTextEdit>("editSingleName")->setText(trimmed(single.name));

			// The browser's first page, the current single in its own colour.
			const CColor current = find<CTextLabel>("singleA0")->getFontColor();
			// Both colours are read before the loop below rewrites the font colour of all 32
			// labels, singleA0 and singleA2 included.
			const CColor normal = find<CTextLabel>("singleA2")->getFontColor();
			for (unsigned k = 0; k < 32; ++k)
			{
				k1lib::SinglePreset s;
				ASSERT_TRUE(plugin.getSingle(s, k));
				// Labels run from singleA0 to singleD7, eight per letter: k = 10 gives "singleB2".
				auto* label = find<CTextLabel>(std::string("single") + char('A' + k / 8) + char('0' + k % 8));
				label->setText(plugin.getSingleNumberAsName(k) + " " + trimmed(s.name));
				label->setFontColor(k == 0 ? current : normal);
			}
			find<CTextLabel>("romcardName")->setText("K1 FACTORY");
		}

		void render(double zoom, const std::string& file)
		{
			// create_directories does nothing when the directory already exists, so repeated calls
			// are harmless.
			const std::filesystem::path dir = std::filesystem::path(Q7R_BUILD_DIR) / "ui-preview";
			std::filesystem::create_directories(dir);
			// Draws the whole tree at the given scale. The returned surface is destroyed at the
			// end of this method.
			cairo_surface_t* s = renderView(root, zoom);
			ASSERT_NE(nullptr, s);
			// The image is the 2560 x 1440 design size scaled and rounded: zoom 0.4 gives 1024 x
			// 576.
			EXPECT_EQ(std::lround(2560 * zoom), cairo_image_surface_get_width(s));
			EXPECT_EQ(std::lround(1440 * zoom), cairo_image_surface_get_height(s));
			// The lit LCD: green above red and blue; the panel below it: dark grey.
			const CColor lcd = getPixel(s, int(1176 * zoom), int(420 * zoom));
			// Sample points are given in design pixels and scaled with the image, so at zoom 0.4
			// the LCD sample lands at (470, 168). The glass in the background art is dark, so
			// green here requires the lit display bitmap to be drawn over it.
			EXPECT_GT(lcd.green, lcd.red);
			EXPECT_GT(lcd.green, lcd.blue);
			EXPECT_GT(lcd.green, 150);
			const CColor panel = getPixel(s, int(120 * zoom), int(1200 * zoom));
			// A channel sum under 240 means the three channels average below 80 of 255.
			EXPECT_LT(panel.red + panel.green + panel.blue, 3 * 80);
			EXPECT_TRUE(writePng(s, (dir / file).string()));
			cairo_surface_destroy(s);
		}

		// The fixture holds one reference to the tree and releases it in TearDown. It stays null
		// until SetUp succeeds.
		CView* root = nullptr;
		// Maps each custom view name to every view carrying it; collectNamed fills it once per
		// test.
		std::map<std::string, std::vector<CView*>> views;
		// Bitmaps that openAs gave an extra reference.
		std::vector<CBitmap*> held;
	};
}

// The template's rectangle and its background bitmap must both match the 2560 x 1440 design size.
TEST_F(PanelTree, TemplateIsTheDesignSize)
{
	const CRect r = root->getViewSize();
	EXPECT_EQ(CRect(0, 0, 2560, 1440), r);
	ASSERT_NE(nullptr, root->getBackground());
	EXPECT_EQ(2560, root->getBackground()->getWidth());
}

// Every look-up of the editor finds a view of its class, so none logs a failure.
TEST_F(PanelTree, EditorLookupsResolve)
{
	for (const auto& l : uitest::editorLookups())
	{
		SCOPED_TRACE(l.first);
		// Checked before find, because find's use of views[] would otherwise create the entry and
		// hide a missing name.
		ASSERT_EQ(1u, views.count(l.first)) << "Failed to find view named " << l.first;
		CView* found = nullptr;
		// Each lookup kind maps to the class the view must cast to. A name that exists only under
		// another class leaves found null.
		switch (l.second)
		{
		case uitest::Kind::Container: found = find<CViewContainer>(l.first); break;
		case uitest::Kind::Kick: found = find<CKickButton>(l.first); break;
		case uitest::Kind::Edit: found = find<CTextEdit>(l.first); break;
		case uitest::Kind::Label: found = find<CTextLabel>(l.first); break;
		case uitest::Kind::AnyView: found = find<CView>(l.first); break;
		}
		EXPECT_NE(nullptr, found) << "View named " << l.first << " not found as required type";
	}
	for (int p = 0; p < 109; ++p)
	{
		const std::string& name = k1lib::CParam::getEnumString(static_cast<k1lib::EParam>(p));
		// Parameters without views are skipped here; the description test checks separately that
		// they really have none.
		if (!uitest::parameterHasViews(p))
			continue;
		ASSERT_EQ(1u, views.count(name)) << name;
		// Every view named after a parameter must be a control, since openAs sets values on all of
		// them.
		for (CView* v : views[name])
			EXPECT_NE(nullptr, dynamic_cast<CControl*>(v)) << name;
	}
}

TEST_F(PanelTree, LcdCellsGlyphsAndThrottle)
{
	auto* lines = find<CViewContainer>("LCDLines");
	auto* font = find<CViewContainer>("fontExport");
	ASSERT_TRUE(lines && font);
	// Two lines of 16 cells.
	EXPECT_EQ(32u, lines->getNbViews());
	// openAs reads one child for each character of lcdCharacters(), so that string must not be
	// longer than this count.
	ASSERT_EQ(93u, font->getNbViews());
	for (CView* glyph : font->getChildren())
	{
		ASSERT_NE(nullptr, glyph->getBackground());
		EXPECT_EQ(CPoint(39, 50), glyph->getBackground()->getSize());
	}
	for (CView* cell : lines->getChildren())
	{
		EXPECT_EQ(39, cell->getViewSize().getWidth());
		EXPECT_EQ(50, cell->getViewSize().getHeight());
		// Cells start without a picture; openAs gives each one a glyph.
		EXPECT_EQ(nullptr, cell->getBackground());
	}
	const CRect throttle = find<CView>("throttle")->getViewSize();
	// 246 + 74 = 320, so the throttle starts in the bottom-right corner of its area until openAs
	// centres it.
	EXPECT_EQ(CRect(246, 246, 320, 320), throttle);
	EXPECT_EQ(320, find<CViewContainer>("throttleArea")->getViewSize().getWidth());
	// Equal rectangles let the play and edit pages swap visibility without anything moving.
	EXPECT_EQ(find<CViewContainer>("mode_play")->getViewSize(), find<CViewContainer>("mode_edit")->getViewSize());
}

TEST_F(PanelTree, PreviewPlayPage)
{
	// openAs(false, false) gives the play page. The next two tests show the edit page with the
	// source and then the common sub-page. Each test writes its picture at zoom 0.4 and 1.0.
	openAs(false, false);
	render(0.4, "panel-play-0.4.png");
	render(1.0, "panel-play-1.png");
}

TEST_F(PanelTree, PreviewSourcePage)
{
	openAs(true, false);
	render(0.4, "panel-edit-source-0.4.png");
	render(1.0, "panel-edit-source-1.png");
}

TEST_F(PanelTree, PreviewCommonPage)
{
	openAs(true, true);
	render(0.4, "panel-edit-common-0.4.png");
	render(1.0, "panel-edit-common-1.png");
}
