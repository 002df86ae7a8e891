/*
 * Builds, on first use, one table that tells for each parameter how the panel shows it: its kind
 * of control, its page, its source index, the parameter whose views show it and any grouped option
 * list for its menu. The four per-source parameters of one kind all name source 1's parameter as
 * their view, so the source page's single set of views serves whichever source is active.
 * panelParamOfSource maps such a view parameter and a source back to the parameter those views
 * then show.
 */
#include "panelTable.h"

#include <array>

using namespace k1lib;

namespace
{
	// The notes by octave: C-4 .. B-4 up to C6 .. G6.
	const PanelOptionList notesByOctave = {{nullptr,
		{{nullptr, 1, 12}, {nullptr, 13, 24}, {nullptr, 25, 36}, {nullptr, 37, 48}, {nullptr, 49, 60}, {nullptr, 61, 72}, {nullptr, 73, 84},
			{nullptr, 85, 96}, {nullptr, 97, 108}, {nullptr, 109, 120}, {nullptr, 121, 128}}}};

	// The 256 waves by sound and frequency range.
	const PanelOptionList wavesByGroup = {
		{"Basic Wave Group", {{"Sine", 1, 13}, {"Saw", 14, 32}, {"Square", 33, 37}, {"Inverse-Saw", 38, 40}}},
		{"Low Frequency Group",
			{{"Brass", 41, 41}, {"String", 42, 44}, {"Piano/E. Piano", 45, 51}, {"Guitar/Brass", 52, 62}, {"Wind/Lead", 63, 65},
				{"Bell/Percussion/Organ", 66, 75}}},
		{"Mid Frequency Group",
			{{"Brass", 76, 83}, {"String", 84, 85}, {"Piano/E.Piano", 86, 99}, {"Guitar/Bass", 100, 114}, {"Wind/Lead", 115, 120},
				{"Bell/Percussion/Organ", 121, 146}}},
		{"Hi-Mid Frequency Group",
			{{"Brass/Orchestra", 147, 149}, {"Piano/E.Piano", 150, 159}, {"Bass", 160, 163}, {"Bell/Percussion/Organ", 164, 190}}},
		{"Hi Frequency Range Group", {{"Clavi", 191, 191}, {"Bass", 192, 197}, {"Lead/Percussion", 198, 204}}},
		{"PCM Wave Group",
			{{"One Shot", 205, 234}, {"Loop", 235, 242}, {"Omnibus Loop", 243, 250}, {"Reverse", 251, 253}, {"Alternate", 254, 256}}},
	};

	using Sources = std::array<EParam, 4>;

	struct Table
	{
		std::array<PanelParam, g_paramCount> params;
		std::array<Sources, g_paramCount> ofSource;

		// Each row starts as the parameter itself for all four sources, so a parameter that
		// addSources never touches answers itself whatever source is asked, e.g. Param_Volume for
		// source 3 stays Param_Volume.
		Table()
		{
			for (unsigned i = 0; i < g_paramCount; ++i)
			{
				const EParam p = static_cast<EParam>(i);
				ofSource[p] = {p, p, p, p};
			}
		}

		// A parameter with views of its own.
		void add(EParam p, PanelControl control, PanelPage page, int source = -1) { params[p] = {control, page, source, p, nullptr}; }

		// The four parameters of one kind on the source page, shown by source 1's views.
		void addSources(const Sources& sources, PanelControl control, const PanelOptionList* options = nullptr)
		{
			// Every one of the four takes source index s and view parameter sources[0]. Only
			// sources[0]'s row in ofSource gets the full list, so asking from source 2's parameter
			// still returns that parameter.
			for (int s = 0; s < 4; ++s)
				params[sources[s]] = {control, PanelPage::Source, s, sources[0], options};
			ofSource[sources[0]] = sources;
		}
	};

#define Q7R_SOURCES(n) \
	Sources \
	{ \
		Param_SourceS1##n, Param_SourceS2##n, Param_SourceS3##n, Param_SourceS4##n \
	}

	Table makeTable()
	{
		using C = PanelControl;
		using Page = PanelPage;
		Table t;
		// Relies on the ten name character parameters being consecutive enum values from
		// Param_Name01.
		for (int i = 0; i < 10; ++i)
			t.add(static_cast<EParam>(Param_Name01 + i), C::NameCharacter, Page::Common);
		for (EParam p : {Param_Volume, Param_PressureToFreq, Param_VibratoDepth, Param_PressureToVibrato, Param_PitchBendDepth,
				 Param_LfoSpeed, Param_AutoBendDepth, Param_AutoBendTime, Param_VelToDepth, Param_AutoBendKeyScaleToTime})
			t.add(p, C::Knob, Page::Common);
		for (EParam p : {Param_PolyMode, Param_Source2or4, Param_LfoShape, Param_KeyScaleCurve, Param_VibWheelMode})
			t.add(p, C::Menu, Page::Common);
		// The index given is the first source of the pair: 0 for sources 1 and 2, 2 for sources 3
		// and 4.
		t.add(Param_AmpModS1S2, C::SourcePair, Page::Common, 0);
		t.add(Param_AmpModS3S4, C::SourcePair, Page::Common, 2);

		const Sources mutes = Q7R_SOURCES(Mute);
		for (int s = 0; s < 4; ++s)
			t.add(mutes[s], C::Mute, Page::Panel, s);

		t.addSources(Q7R_SOURCES(Fine), C::Knob);
		t.addSources(Q7R_SOURCES(Coarse), C::Coarse, &notesByOctave);
		t.addSources(Q7R_SOURCES(Wave), C::Wave, &wavesByGroup);
		t.addSources(Q7R_SOURCES(KeyTrack), C::KeyTrack);
		t.addSources(Q7R_SOURCES(VibABend), C::LargeSwitch);
		t.addSources(Q7R_SOURCES(PressureToFreq), C::LargeSwitch);
		t.addSources(Q7R_SOURCES(VelCurve), C::Menu);
		t.addSources(Q7R_SOURCES(EnvLevel), C::Knob);
		t.addSources(Q7R_SOURCES(EnvDelay), C::EnvelopeKnob);
		t.addSources(Q7R_SOURCES(EnvAttack), C::EnvelopeKnob);
		t.addSources(Q7R_SOURCES(EnvDecay), C::EnvelopeKnob);
		t.addSources(Q7R_SOURCES(EnvSustain), C::EnvelopeKnob);
		t.addSources(Q7R_SOURCES(EnvRelease), C::EnvelopeKnob);
		t.addSources(Q7R_SOURCES(LevelModVel), C::Knob);
		t.addSources(Q7R_SOURCES(LevelModPressure), C::Knob);
		t.addSources(Q7R_SOURCES(LevelModKeyScale), C::Knob);
		t.addSources(Q7R_SOURCES(TimeModVel), C::Knob);
		t.addSources(Q7R_SOURCES(TimeModKeyScale), C::Knob);
		t.addSources(Q7R_SOURCES(FreqKeyScaleToFreq), C::Knob);

		t.add(Param_SourceMix12, C::MixPad, Page::Panel);
		t.add(Param_SourceMix34, C::MixPad, Page::Panel);
		return t;
	}

#undef Q7R_SOURCES

	// A function-local static, so the table is built once on the first call, and that start-up is
	// thread-safe under C++11.
	const Table& table()
	{
		static const Table t = makeTable();
		return t;
	}
}

const PanelParam& panelParam(EParam param)
{
	return table().params[param];
}

// Neither argument is range-checked: view must be below g_paramCount and source below 4. Example:
// Param_SourceS1Wave with source 2 gives Param_SourceS3Wave.
EParam panelParamOfSource(EParam view, unsigned source)
{
	return table().ofSource[view][source];
}
