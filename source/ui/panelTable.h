#pragma once

// The panel's table: for each of the 109 parameters, the control that shows and edits it, the
// views it is shown on, the page and source it belongs to and what its option menu offers. The
// editor creates, binds, updates and reads its controls from this table.

#include <vector>

#include "k1lib/params/parameter.h"

// How a parameter is shown and edited.
enum class PanelControl : unsigned char
{
	None, // no record: the table gives every parameter one
	NameCharacter, // one character of the name field
	Knob, // a knob with its value label
	EnvelopeKnob, // a knob whose value the envelope display draws too
	Menu, // an option menu with one entry per value
	SourcePair, // an option menu whose "S1>S2" / "S3>S4" choice exchanges its two sources
	Coarse, // the note: a two-level menu, or a knob in notes with a label in semitones
	Wave, // the waveform: a two-level menu
	LargeSwitch, // a large on/off button, green when on
	KeyTrack, // a large switch that trades the note menu for the coarse knob
	Mute, // a source's button, red when muted
	MixPad, // one axis of the source mix pad
};

// Where a parameter's views are: always shown, on the common edit page, or on the source edit
// page, whose one set of views shows the parameters of the active source.
enum class PanelPage : unsigned char
{
	Panel,
	Common,
	Source
};

// A submenu of a two-level option menu: the values first - 1 .. last - 1 (first and last count
// from 1). Without a title it is named after its range.
struct PanelMenuGroup
{
	const char* title;
	int first;
	int last;
};
// Submenus under a heading; without a heading they stand alone.
struct PanelMenuHeading
{
	const char* title;
	std::vector<PanelMenuGroup> groups;
};
using PanelOptionList = std::vector<PanelMenuHeading>;

struct PanelParam
{
	PanelControl control = PanelControl::None;
	PanelPage page = PanelPage::Panel;
	// The source (0..3) the parameter belongs to, -1 for none; for the amplitude-modulation menus
	// the first of the two sources they couple.
	int source = -1;
	// The parameter whose name its views carry: its own, or source 1's on the source page.
	k1lib::EParam view = k1lib::Param_Name01;
	// The groups of a two-level option menu; null: one entry per value.
	const PanelOptionList* options = nullptr;
};

const PanelParam& panelParam(k1lib::EParam param);

// The parameter that the views named after `view` show while `source` is the active source:
// source `source`'s parameter on the source page, `view` itself everywhere else.
k1lib::EParam panelParamOfSource(k1lib::EParam view, unsigned source);
