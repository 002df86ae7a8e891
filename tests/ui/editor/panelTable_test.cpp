// The panel's table of parameters against the shipped description: each parameter is shown by
// the views its kind calls for, on its page and only while its source is the one shown.

#include <gtest/gtest.h>

#include "editorFixture.h"
#include "ui/panelTable.h"

using namespace uitest;
using namespace k1lib;

namespace
{
	struct PanelTable : ::testing::Test, EditorFixture
	{
	};

	// Which views the description gives a parameter of each kind: knob, value label, option menu,
	// on/off button.
	struct Views
	{
		bool knob, label, menu, button;
		bool operator==(const Views& o) const { return knob == o.knob && label == o.label && menu == o.menu && button == o.button; }
	};

	Views viewsFor(PanelControl control)
	{
		switch (control)
		{
		case PanelControl::Knob:
		case PanelControl::EnvelopeKnob: return {true, true, false, false};
		case PanelControl::Coarse: return {true, true, true, false};
		case PanelControl::Menu:
		case PanelControl::SourcePair:
		case PanelControl::Wave: return {false, false, true, false};
		case PanelControl::LargeSwitch:
		case PanelControl::KeyTrack:
		case PanelControl::Mute: return {false, false, false, true};
		default: return {false, false, false, false};
		}
	}
}

TEST_F(PanelTable, EveryParameterIsShownByTheViewsOfItsKind)
{
	open();
	for (unsigned source = 0; source < 4; ++source)
	{
		editor->setActiveSource(source);
		for (unsigned i = 0; i < g_paramCount; ++i)
		{
			const EParam p = EParam(i);
			const PanelParam& param = panelParam(p);
			const std::string name = CParam::getEnumString(p) + " with source " + std::to_string(source + 1);
			ASSERT_NE(param.control, PanelControl::None) << name;
			const bool shown = param.page != PanelPage::Source || param.source == static_cast<int>(source);
			const Views expected = shown ? viewsFor(param.control) : Views{false, false, false, false};
			const Views bound{editor->getControl(p) != nullptr, editor->getLabel(p) != nullptr, editor->getOptionMenu(p) != nullptr,
				editor->getKickButton(p) != nullptr};
			EXPECT_TRUE(bound == expected) << name;
			EXPECT_EQ(editor->getMultilevelMenu(p) != nullptr, shown && param.options != nullptr) << name;
			if (param.page == PanelPage::Source)
			{
				EXPECT_EQ(panelParamOfSource(param.view, static_cast<unsigned>(param.source)), p) << name;
			}
		}
	}
}
