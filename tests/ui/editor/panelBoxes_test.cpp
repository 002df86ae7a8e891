// The panel's questions and messages in the box drawn inside it: the browser's reset waits for
// the answer while the panel stays usable for nothing else, Enter resets and Escape does not, the
// question asked about one page resets that page, and closing the panel declines what is open.

#include <gtest/gtest.h>

#include <cairo.h>

#include "editorFixture.h"
#include "toolkit/cmessagebox.h"
#include "toolkit/render.h"
#include "ui/uiSingles.h"

using namespace uitest;
using namespace q7gui;

namespace
{
	struct PanelBoxes : ::testing::Test, EditorFixture
	{
		uiSingles* singles = nullptr;

		void SetUp() override
		{
			open();
			singles = editor->getSingles();
			ASSERT_NE(singles, nullptr);
		}
		CMessageBox* box() const { return CMessageBox::openOn(editor->getFrame()); }
		void click(const CView* v)
		{
			ASSERT_NE(v, nullptr);
			CPoint p = v->getViewSize().getCenter();
			v->translateToGlobal(p);
			editor->getFrame()->platformOnMouseDown(p, kLButton);
			editor->getFrame()->platformOnMouseUp(p, kLButton);
		}
		void key(unsigned char virt)
		{
			KeyCode k{};
			k.virt = virt;
			editor->getFrame()->platformOnKeyDown(k);
			editor->getFrame()->platformOnKeyUp(k);
		}
		void edit(unsigned s)
		{
			k1lib::SinglePreset single;
			plugin->getSingle(single, s);
			std::snprintf(single.name, sizeof single.name, "%s", "Edited");
			plugin->setSingle(s, single);
		}
	};
}

TEST_F(PanelBoxes, PageResetAsksInsideThePanelAndResetsThePageAskedAbout)
{
	edit(33);
	click(singles->getBankInc().button);
	ASSERT_EQ(singles->getPageStart(), 32u);
	click(singles->getBankReset().button);
	ASSERT_NE(box(), nullptr) << "no question inside the panel";
	EXPECT_EQ(box()->getTitle(), "Vels' Q7r");
	EXPECT_EQ(box()->getText(), "Do you want to reset the selected page to factory defaults? This will discard all edits to 32 Singles!");
	EXPECT_EQ(box()->getKind(), CMessageBox::Kind::YesNo);

	// a preview of the panel with the question
	CFrame* frame = editor->getFrame();
	cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(frame->getWidth()), int(frame->getHeight()));
	{
		CDrawContext context(picture);
		frame->drawFramePart(context, CRect(0, 0, frame->getWidth(), frame->getHeight()));
	}
	cairo_surface_flush(picture);
	writePng(picture, std::string(Q7R_BUILD_DIR) + "/ui-preview/editor-question.png");
	cairo_surface_destroy(picture);

	// the panel behind waits
	click(singles->getBankDec().button);
	EXPECT_EQ(singles->getPageStart(), 32u);
	EXPECT_TRUE(plugin->isSingleModified(33));

	key(VKEY_ESCAPE);
	EXPECT_EQ(box(), nullptr);
	EXPECT_TRUE(plugin->isSingleModified(33)) << "Escape answers No";

	click(singles->getBankReset().button);
	ASSERT_NE(box(), nullptr);
	key(VKEY_RETURN);
	EXPECT_EQ(box(), nullptr);
	EXPECT_FALSE(plugin->isSingleModified(33)) << "Enter answers Yes";
}

TEST_F(PanelBoxes, ClosingThePanelAnswersNoAndMessagesWaitTheirTurn)
{
	edit(0);
	click(singles->getSingleReset().button);
	ASSERT_NE(box(), nullptr);
	singles->showErrorMessage("Failed to create file");
	EXPECT_EQ(box()->getWaitingCount(), 1u);

	close();
	EXPECT_TRUE(plugin->isSingleModified(0)) << "the question open when the panel closed reset the single";
	open();
	EXPECT_EQ(CMessageBox::openOn(editor->getFrame()), nullptr);
}
