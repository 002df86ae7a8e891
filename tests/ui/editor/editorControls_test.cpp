// The panel's controls driven with mouse events through the offscreen frame: every edit reaches
// the host as automation and the instrument as a parameter-change message, and the echo comes
// back to the views; pages, sources, keys, menus and the web-page buttons.

#include <gtest/gtest.h>

#include "editorFixture.h"
#include "toolkit/ccontrols.h"
#include "ui/uiMultilevelOptionMenu.h"

using namespace uitest;
using namespace q7gui;
using namespace k1lib;

namespace
{
	// Panel tests driven through the frame's mouse and key entry points; message boxes and browser
	// starts are captured in questions and opened instead of shown or run.
	struct EditorControls : ::testing::Test, EditorFixture
	{
		void SetUp() override
		{
			open();
			// Each question is recorded and answered with the answer field, so a test sets answer
			// before the click that asks.
			K1Editor::setMessageBoxHandler(
				[this](K1Editor::MessageBox kind, const std::string& text)
				{
					questions.push_back(text);
					return answer;
				});
			K1Editor::setBrowserLauncher([this](const std::string& url) { opened.push_back(url); });
		}
		void TearDown() override
		{
			// The handlers are static and capture this, so they are cleared here; otherwise a
			// later test would call into a destroyed fixture.
			K1Editor::setMessageBoxHandler(nullptr);
			K1Editor::setBrowserLauncher(nullptr);
		}

		// The centre of a view in window pixels.
		static CPoint centre(const CView* v)
		{
			// translateToGlobal turns the view's local centre into frame coordinates, which is
			// what platformOnMouseDown and the other frame calls expect.
			CPoint c = v->getViewSize().getCenter();
			return v->translateToGlobal(c);
		}
		void down(CPoint p, int32_t buttons = kLButton) { editor->getFrame()->platformOnMouseDown(p, buttons); }
		void up(CPoint p, int32_t buttons = kLButton) { editor->getFrame()->platformOnMouseUp(p, buttons); }
		void move(CPoint p, int32_t buttons = kLButton) { editor->getFrame()->platformOnMouseMoved(p, buttons); }
		void click(const CView* v)
		{
			ASSERT_NE(v, nullptr);
			const CPoint p = centre(v);
			down(p);
			up(p);
		}
		// Opens `menu`, then chooses row `row` of its list (and `subRow` of the submenu there).
		void choose(COptionMenu* menu, int32_t row, int32_t subRow = -1)
		{
			ASSERT_NE(menu, nullptr);
			click(menu);
			ASSERT_TRUE(menu->isPopupOpen());
			const CPoint r = menu->getOpenRowRect(0, row).getCenter();
			move(r, 0);
			down(r);
			up(r);
			if (subRow >= 0)
			{
				const CRect s = menu->getOpenRowRect(1, subRow);
				ASSERT_FALSE(s.isEmpty());
				move(s.getCenter(), 0);
				down(s.getCenter());
				up(s.getCenter());
			}
			EXPECT_FALSE(menu->isPopupOpen());
		}

		// The last edit: its automation and its parameter-change message to the instrument (the
		// instrument has no message for the mute switches and the amplitude modulation).
		void expectLastEdit(EParam p, float v, bool echoedAsSysex = true)
		{
			// Checks the newest (parameter, value) pair sent to the host and that the facade holds
			// the same value.
			ASSERT_FALSE(window.automation.empty());
			EXPECT_EQ(window.automation.back().first, p);
			EXPECT_FLOAT_EQ(window.automation.back().second, v);
			EXPECT_FLOAT_EQ(plugin->getParameter(p), v) << "the facade has the value";
			if (!echoedAsSysex)
				return;
			ASSERT_FALSE(host.sysex.empty());
			const std::vector<uint8_t>& m = host.sysex.back();
			// A parameter-change message is 10 bytes: 0xF0 first, 0x10 at index 3 and 0xF7 last.
			ASSERT_EQ(m.size(), 10u);
			EXPECT_EQ(m[0], 0xF0);
			EXPECT_EQ(m[3], 0x10) << "parameter change";
			EXPECT_EQ(m[9], 0xF7);
		}

		// plain and norm convert between the normalised 0..1 value and the parameter's own scale:
		// for the waves (255 at 1.0) norm(wave, 34) = 34/255, about 0.133.
		float plain(EParam p) const { return plugin->getParameter(p) * g_params[p].m_range + g_params[p].m_min; }
		static float norm(EParam p, float plainValue) { return (plainValue - g_params[p].m_min) * g_params[p].m_rangeInv; }

		std::vector<std::string> questions;
		std::vector<std::string> opened;
		bool answer = true;
	};
}

TEST_F(EditorControls, KnobMenuButtonAndNameEditsReachHostAndInstrument)
{
	// Opens edit mode and the common page, where the volume knob and poly menu are shown.
	click(view<CKickButton>("btModeEdit"));
	click(view<CKickButton>("btEditCommon"));

	// Knob.
	CControl* volume = editor->getControl(Param_Volume);
	// valueChanged is what sends the edit; setValueNormalized alone only moves the knob.
	volume->setValueNormalized(0.5f);
	volume->valueChanged();
	expectLastEdit(Param_Volume, 0.5f);

	// Menu: "Solo" is the third entry and sends normalised 1.
	COptionMenu* poly = editor->getOptionMenu(Param_PolyMode);
	// Three entries map to normalised 0, 0.5 and 1, so index 2 sends 1.0, as the AM menu shows for
	// all three indices.
	ASSERT_EQ(poly->getNbEntries(), 3);
	EXPECT_EQ(poly->getEntry(0)->getTitle(), "Poly 1");
	EXPECT_EQ(poly->getEntry(2)->getTitle(), "Solo");
	choose(poly, 2);
	expectLastEdit(Param_PolyMode, 1.0f);
	EXPECT_EQ(poly->getCurrentIndex(), 2);

	// Button (a switch toggles its parameter).
	click(view<CKickButton>("btEditSourceA"));
	CKickButton* vib = editor->getKickButton(Param_SourceS1VibABend);
	const float vibBefore = plugin->getParameter(Param_SourceS1VibABend);
	click(vib);
	// At or below 0.5 the switch counts as off, so a click sends 1.0 and shows large bitmap 1;
	// otherwise it sends 0.0 and shows bitmap 0.
	expectLastEdit(Param_SourceS1VibABend, vibBefore <= 0.5f ? 1.0f : 0.0f);
	EXPECT_EQ(vib->getBackground(), editor->getLargeButtonBitmap(vibBefore <= 0.5f ? 1 : 0));

	// Name: cut to ten characters; a short one padded with blanks.
	CTextEdit* name = view<CTextEdit>("editSingleName");
	// Clearing first lets the count below cover only this edit: one automation value per character
	// slot.
	window.automation.clear();
	name->setText("ABCDEFGHIJKL");
	editor->valueChanged(name);
	ASSERT_EQ(window.automation.size(), 10u);
	for (int i = 0; i < 10; ++i)
	{
		EXPECT_EQ(window.automation[i].first, Param_Name01 + i);
		// Each character is sent as its code on Name01's scale, e.g. 'C' for the third slot as
		// norm(Param_Name01, 67).
		EXPECT_FLOAT_EQ(window.automation[i].second, norm(Param_Name01, float('A' + i)));
	}
	EXPECT_EQ(plugin->getCurrentSingle().getName(), "ABCDEFGHIJ");
	window.automation.clear();
	name->setText("AB");
	editor->valueChanged(name);
	ASSERT_EQ(window.automation.size(), 10u);
	EXPECT_FLOAT_EQ(window.automation[1].second, norm(Param_Name01, 'B'));
	// With "AB", slots 3 to 10 are blanks and send 0.0, so the last edit is Param_Name10 at 0.0.
	EXPECT_FLOAT_EQ(window.automation[2].second, 0.0f) << "blank";
	EXPECT_EQ(plugin->getCurrentSingle().getName().substr(0, 2), "AB");
	expectLastEdit(Param_Name10, 0.0f);
}

TEST_F(EditorControls, MuteButtonsTurnRedFromTheEcho)
{
	CKickButton* mute = editor->getKickButton(Param_SourceS2Mute);
	ASSERT_NE(mute, nullptr);
	CBitmap* grey = editor->getSmallButtonBitmap(0);
	CBitmap* red = editor->getSmallButtonBitmap(2);
	ASSERT_NE(grey, red);
	EXPECT_EQ(mute->getBackground(), grey);
	// The test needs the switch off at the start so that the first click turns it on.
	ASSERT_LE(plugin->getParameter(Param_SourceS2Mute), 0.5f);

	click(mute);
	// false: mute edits reach the host but send no message to the instrument.
	expectLastEdit(Param_SourceS2Mute, 1.0f, false);
	EXPECT_EQ(mute->getBackground(), red);
	click(mute);
	expectLastEdit(Param_SourceS2Mute, 0.0f, false);
	EXPECT_EQ(mute->getBackground(), grey);

	// Released outside the button: nothing is sent.
	const size_t edits = window.automation.size();
	// Pressing on the button and releasing at (5, 5) after a drag away must send no edit.
	down(centre(mute));
	move(CPoint(5, 5));
	up(CPoint(5, 5));
	EXPECT_EQ(window.automation.size(), edits);

	// Host automation turns it red too.
	plugin->setParameter(Param_SourceS4Mute, 1.0f);
	EXPECT_EQ(editor->getKickButton(Param_SourceS4Mute)->getBackground(), red);
}

TEST_F(EditorControls, KeyTrackingSwitchesCoarseMenuAndKnob)
{
	COptionMenu* menu = editor->getOptionMenu(Param_SourceS1Coarse);
	CControl* knob = editor->getControl(Param_SourceS1Coarse);
	CTextLabel* label = editor->getLabel(Param_SourceS1Coarse);
	CView* dec = view<CKickButton>("btCoarseDec");
	// Key tracking swaps the coarse controls: off shows the note menu and the steppers, on shows
	// the knob and its label.
	for (const float on : {0.0f, 1.0f})
	{
		plugin->setParameter(Param_SourceS1KeyTrack, on);
		const bool tracking = on != 0.0f;
		EXPECT_EQ(menu->isVisible(), !tracking);
		EXPECT_EQ(knob->isVisible(), tracking);
		EXPECT_EQ(label->isVisible(), tracking);
		EXPECT_EQ(dec->isVisible(), !tracking);
		EXPECT_EQ(view<CView>("btCoarseIncText")->isVisible(), !tracking);
		EXPECT_EQ(editor->getKickButton(Param_SourceS1KeyTrack)->getBackground(), editor->getLargeButtonBitmap(tracking ? 1 : 0));
	}

	// The coarse knob works in notes; its label counts semitones from 84.
	for (const auto& [note, text] : {std::pair<int, const char*>{84, "0"}, {108, "+24"}, {60, "-24"}, {85, "+1"}})
	{
		// The label counts semitones from note 84: 108 gives "+24", 60 gives "-24" and 85 gives
		// "+1"; the knob holds the note itself, not the normalised value.
		plugin->setParameter(Param_SourceS1Coarse, norm(Param_SourceS1Coarse, float(note)));
		EXPECT_EQ(label->getText(), text) << note;
		EXPECT_FLOAT_EQ(knob->getValue(), float(note));
	}
	// setValue takes the note, but the edit goes out normalised, as norm(coarse, 96).
	knob->setValue(96.0f);
	knob->valueChanged();
	expectLastEdit(Param_SourceS1Coarse, norm(Param_SourceS1Coarse, 96.0f));
}

TEST_F(EditorControls, SourceSwitchRebindsViewsAndBack)
{
	struct Binding
	{
		std::vector<const void*> views;
	};
	// Records which views each parameter looks up to, across all five lookups, so the two
	// snapshots can be compared whole.
	auto snapshot = [&]
	{
		std::vector<const void*> v;
		for (unsigned i = 0; i < g_paramCount; ++i)
		{
			const EParam p = EParam(i);
			v.push_back(editor->getKickButton(p));
			v.push_back(editor->getControl(p));
			v.push_back(editor->getOptionMenu(p));
			v.push_back(editor->getLabel(p));
			v.push_back(editor->getMultilevelMenu(p));
		}
		return v;
	};
	const auto atSource1 = snapshot();
	CControl* fine = editor->getControl(Param_SourceS1Fine);
	CKickButton* mute1 = editor->getKickButton(Param_SourceS1Mute);

	// Set before the switch, so the "+7" checked below shows the label reads the value when it is
	// bound.
	plugin->setParameter(Param_SourceS3Fine, norm(Param_SourceS3Fine, 7.0f));
	editor->setActiveSource(2);
	EXPECT_EQ(editor->getActiveSource(), 2u);
	// Source index 2 is S3: the Source 1 keys now find nothing and the same knob object answers
	// for S3.
	EXPECT_EQ(editor->getControl(Param_SourceS1Fine), nullptr);
	EXPECT_EQ(editor->getControl(Param_SourceS3Fine), fine);
	// Mute buttons are bound per source and are not moved by the switch.
	EXPECT_EQ(editor->getKickButton(Param_SourceS1Mute), mute1) << "mute buttons keep their source";
	EXPECT_EQ(editor->getLabel(Param_SourceS3Fine)->getText(), "+7");
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("edit_source")));
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("mode_edit")));

	// An edit on the re-bound knob goes to source 3.
	fine->setValueNormalized(norm(Param_SourceS3Fine, -3.0f));
	fine->valueChanged();
	expectLastEdit(Param_SourceS3Fine, norm(Param_SourceS3Fine, -3.0f));

	editor->setActiveSource(0);
	// Switching back to source 0 gives exactly the first bindings, with no view lost or left bound
	// twice.
	EXPECT_EQ(snapshot(), atSource1);
}

// Waves 10 and 20 show which source is which; the amplitude-modulation edits send no message to
// the instrument.
TEST_F(EditorControls, AmplitudeModulationMenusSwapSources)
{
	plugin->setParameter(Param_SourceS1Wave, norm(Param_SourceS1Wave, 10.0f));
	plugin->setParameter(Param_SourceS2Wave, norm(Param_SourceS2Wave, 20.0f));
	plugin->setParameter(Param_AmpModS1S2, 0.0f);
	editor->setEditModeCommon();
	COptionMenu* am = editor->getOptionMenu(Param_AmpModS1S2);
	ASSERT_EQ(am->getNbEntries(), 3);
	EXPECT_EQ(am->getEntry(2)->getTitle(), "S1>S2");

	auto waves = [&]
	{
		return std::pair<int, int>(
			int(std::lround(plugin->getCurrentSingle().sources[0].wave)), int(std::lround(plugin->getCurrentSingle().sources[1].wave)));
	};
	const std::pair<int, int> before(10, 20); // the gliding edits land in the single before its sources move
	// Off to S1>S2 swaps the two sources' waves, S1>S2 to S2>S1 swaps them back, and S2>S1 to off
	// leaves them.
	choose(am, 2); // off -> S1>S2: swaps
	expectLastEdit(Param_AmpModS1S2, 1.0f, false);
	EXPECT_EQ(waves(), std::make_pair(before.second, before.first));
	choose(am, 1); // S1>S2 -> S2>S1: swaps back
	expectLastEdit(Param_AmpModS1S2, 0.5f, false);
	EXPECT_EQ(waves(), before);
	choose(am, 0); // S2>S1 -> off: no swap
	expectLastEdit(Param_AmpModS1S2, 0.0f, false);
	EXPECT_EQ(waves(), before);
}

TEST_F(EditorControls, WaveAndCoarseSteppersWrap)
{
	// Source index 1 makes the steppers act on S2.
	editor->setActiveSource(1);
	CKickButton* waveInc = view<CKickButton>("btWaveInc");
	CKickButton* waveDec = view<CKickButton>("btWaveDec");
	plugin->setParameter(Param_SourceS2Wave, 1.0f);
	ASSERT_FLOAT_EQ(plain(Param_SourceS2Wave), 255.0f);
	// At 255 (normalised 1.0) the increment wraps to 0, and the decrement from 0 wraps back to
	// 1.0.
	click(waveInc);
	expectLastEdit(Param_SourceS2Wave, 0.0f);
	click(waveDec);
	expectLastEdit(Param_SourceS2Wave, 1.0f);

	// Key tracking off makes the coarse steppers visible; from 0 the decrement wraps to 1.0 and
	// the increment returns to 0.
	plugin->setParameter(Param_SourceS2KeyTrack, 0.0f);
	plugin->setParameter(Param_SourceS2Coarse, 0.0f);
	CKickButton* coarseDec = view<CKickButton>("btCoarseDec");
	ASSERT_TRUE(coarseDec->isVisible());
	click(coarseDec);
	expectLastEdit(Param_SourceS2Coarse, 1.0f);
	click(view<CKickButton>("btCoarseInc"));
	expectLastEdit(Param_SourceS2Coarse, 0.0f);
}

TEST_F(EditorControls, TwoLevelMenus)
{
	editor->setActiveSource(0);
	plugin->setParameter(Param_SourceS1Wave, norm(Param_SourceS1Wave, 0.0f));
	COptionMenu* wave = editor->getOptionMenu(Param_SourceS1Wave);
	uiMultilevelOptionMenu* multi = editor->getMultilevelMenu(Param_SourceS1Wave);
	// Closed: shows the wave's name as entry 0.
	ASSERT_TRUE(multi->hasTitleEntry());
	EXPECT_EQ(wave->getCurrentIndex(), 0);
	EXPECT_EQ(wave->getEntry(0)->getTitle(), formatValue(Param_SourceS1Wave, 0.0f));
	EXPECT_EQ(wave->getNbEntries(), 1 + 6 + 28) << "the value, six headings and their submenus";

	// Open: the heading comes first and cannot be chosen; "Square" is the third submenu row.
	click(wave);
	ASSERT_TRUE(wave->isPopupOpen());
	// Opening drops the title entry, so entry 0 is the first heading, which is marked as a title
	// and cannot be chosen.
	EXPECT_FALSE(multi->hasTitleEntry());
	EXPECT_EQ(wave->getEntry(0)->getTitle(), "Basic Wave Group");
	EXPECT_TRUE(wave->getEntry(0)->isTitle());
	// Row 3 of the open list leads to a submenu whose third row is wave 34, sent as 34/255; after
	// closing, the title entry comes back with the new name.
	const CPoint square = wave->getOpenRowRect(0, 3).getCenter();
	move(square, 0);
	down(square);
	up(square);
	const CRect third = wave->getOpenRowRect(1, 2);
	ASSERT_FALSE(third.isEmpty());
	move(third.getCenter(), 0);
	down(third.getCenter());
	up(third.getCenter());
	EXPECT_FALSE(wave->isPopupOpen());
	expectLastEdit(Param_SourceS1Wave, 34.0f / 255.0f);
	EXPECT_TRUE(multi->hasTitleEntry());
	EXPECT_EQ(wave->getEntry(0)->getTitle(), formatValue(Param_SourceS1Wave, 34.0f));

	// All 256 waves once, in order; the coarse menu's last octave has 8 notes.
	int next = 0;
	// Each submenu's tags must follow on from the previous one, so 0 to 255 each appear once and
	// the counter ends at 256.
	for (int i = 0; i < wave->getNbEntries(); ++i)
		if (COptionMenu* sub = wave->getSubMenu(i))
			for (int k = 0; k < sub->getNbEntries(); ++k)
				EXPECT_EQ(sub->getEntry(k)->getTag(), next++);
	EXPECT_EQ(next, 256);
	COptionMenu* coarse = editor->getOptionMenu(Param_SourceS1Coarse);
	// The last submenu of the coarse menu starts at tag 120 and holds 8 entries.
	COptionMenu* last = coarse->getSubMenu(coarse->getNbEntries() - 1);
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->getNbEntries(), 8);
	EXPECT_EQ(last->getEntry(0)->getTag(), 120);
	EXPECT_EQ(coarse->getEntry(1)->getTitle(), "C-4-B-4");

	COptionMenu* velCurve = editor->getOptionMenu(Param_SourceS1VelCurve);
	ASSERT_EQ(velCurve->getNbEntries(), 8);
	EXPECT_EQ(velCurve->getEntry(0)->getTitle(), "1");
	EXPECT_EQ(velCurve->getEntry(7)->getTitle(), "8");
}

TEST_F(EditorControls, KeysSwitchPagesUnlessTyping)
{
	// '2' selects source index 1 and opens the edit and source pages; repeating it changes nothing
	// and returns false, like 'p' once play mode is shown.
	EXPECT_TRUE(editor->onKeyDown('2'));
	EXPECT_EQ(editor->getActiveSource(), 1u);
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("mode_edit")));
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("edit_source")));
	EXPECT_FALSE(editor->onKeyDown('2'));
	EXPECT_TRUE(editor->onKeyDown('c'));
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("edit_common")));
	EXPECT_FALSE(K1Editor::isVisible(view<CViewContainer>("edit_source")));
	EXPECT_TRUE(editor->onKeyDown('P'));
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("mode_play")));
	EXPECT_FALSE(editor->onKeyDown('p'));
	// 'e' returns to edit mode on the common page last chosen, not on the source page.
	EXPECT_TRUE(editor->onKeyDown('e'));
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("edit_common"))) << "the sub-page is kept";
	EXPECT_FALSE(editor->onKeyDown('x'));

	// While a text field has the focus, keys are typing.
	editor->getFrame()->setFocusView(view<CTextEdit>("editSingleName"));
	// While the name field has the focus, digits are not used as page keys and the source stays at
	// index 1.
	EXPECT_FALSE(editor->onKeyDown('1'));
	EXPECT_EQ(editor->getActiveSource(), 1u);
}

// Keys from the panel's own window (the host forwards none): the page keys with or without
// Shift act once and count as used; with Control or Alt, special keys and other keys are left
// over (the window sends those on to the host); a text field or an open menu takes them first.
TEST_F(EditorControls, WindowKeysActAsPageKeysAndLeaveTheRest)
{
	CFrame* frame = editor->getFrame();
	// Builds a key press as the window delivers it; virtual keys such as F1 come with no character
	// and an empty string.
	auto key = [&](int32_t character, unsigned char modifier = 0, unsigned char virt = 0)
	{
		KeyCode k{};
		k.character = character;
		k.modifier = modifier;
		k.virt = virt;
		return frame->platformOnKeyDown(k, character ? std::string(1, char(character)) : std::string());
	};
	struct Case
	{
		int32_t character;
		unsigned char modifier;
		unsigned char virt;
		// result is what platformOnKeyDown returns: 1 when the key was used, -1 when it is left to
		// the window.
		int32_t result;
		unsigned source;
		const char* page;
	};
	// A repeated '3', Control or Alt with a key, 'x' and F1 all leave the page as it was and
	// return -1; Shift with 'c' still acts.
	const Case cases[] = {
		{'3', 0, 0, 1, 2u, "edit_source"},
		{'3', 0, 0, -1, 2u, "edit_source"},
		{'1', MODIFIER_CONTROL, 0, -1, 2u, "edit_source"},
		{'c', MODIFIER_ALTERNATE, 0, -1, 2u, "edit_source"},
		{'c', MODIFIER_SHIFT, 0, 1, 2u, "edit_common"},
		{'p', 0, 0, 1, 2u, "mode_play"},
		{'x', 0, 0, -1, 2u, "mode_play"},
		{0, 0, VKEY_F1, -1, 2u, "mode_play"},
		{'e', 0, 0, 1, 2u, "edit_common"},
		{'4', 0, 0, 1, 3u, "edit_source"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(1, char(c.character ? c.character : '?')) + " modifier " + std::to_string(c.modifier));
		EXPECT_EQ(key(c.character, c.modifier, c.virt), c.result);
		EXPECT_EQ(editor->getActiveSource(), c.source);
		EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>(c.page)));
	}

	// Typing in the name field.
	frame->setFocusView(view<CTextEdit>("editSingleName"));
	// The digit goes to the name field, so the source stays at index 3.
	key('2');
	EXPECT_EQ(editor->getActiveSource(), 3u);
	frame->setFocusView(nullptr);

	// An open menu takes the keys.
	EXPECT_EQ(key('c'), 1);
	COptionMenu* poly = editor->getOptionMenu(Param_PolyMode);
	ASSERT_TRUE(K1Editor::isVisible(poly));
	click(poly);
	ASSERT_TRUE(poly->isPopupOpen());
	// With the popup open, '2' neither switches the source nor leaves the common page.
	key('2');
	EXPECT_EQ(editor->getActiveSource(), 3u);
	EXPECT_TRUE(K1Editor::isVisible(view<CViewContainer>("edit_common")));
}

TEST_F(EditorControls, LogoAsksBeforeOpeningTheProductPage)
{
	// Declining the question must start no browser; the question is still recorded.
	answer = false;
	editor->viewOnMouseDown(view<CView>("clickableLogo"), CPoint(), kLButton);
	ASSERT_EQ(questions.size(), 1u);
	EXPECT_EQ(questions[0], "Open Vels' Q7r Website? (internet connection required)");
	EXPECT_TRUE(opened.empty());
	answer = true;
	// Accepting opens the donation address once, and the listener reports the click as handled.
	EXPECT_EQ(editor->viewOnMouseDown(view<CView>("btDonate"), CPoint(), kLButton), kMouseEventHandled);
	EXPECT_EQ(questions[1], "Do you want to support this project by donating something? (internet connection required)");
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(opened[0], K1Editor::donationPageAddress());
	// The mode button's click is reported as not handled through this listener.
	EXPECT_EQ(editor->viewOnMouseDown(view<CView>("btModePlay"), CPoint(), kLButton), kMouseEventNotHandled);
}
