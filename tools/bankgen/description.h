#pragma once

// The factory singles are written by hand in a description file, one line per single. This reader
// turns the file into banks of singles, with the words on each sound that the catalogue prints.
//
// File syntax (blank lines and lines starting with '#' are ignored):
//
//   preset NAME = TOKENS...       a named list of tokens; "@NAME" inserts it wherever tokens go
//   bank ID Title | theme         starts the next bank (ID is its resource name, K1INT .. J103)
//   NAME : COMMON | S1 | S2 [| S3 | S4] # words on the sound
//
// Two source groups make a two-source single, four a four-source one. Tokens are applied from left
// to right, so a later token overrides an earlier one (also one that came from a preset).
//
// Common tokens:
//   v<0..99> volume          poly1 poly2 solo          am12 am34 (amplitude modulation)
//   vib=<depth>,<speed>[,tri|saw|sq|rnd]   vibrato, depth -50..50, speed 0..100
//   pv=<depth> pressure to vibrato   pf=<depth> pressure to pitch   bend=<0..12> bend range
//   ab=<depth>,<time>[,<velocity>[,<key>]]  auto bend   ks=<1..5> key-scaling curve   wspeed
// Source tokens:
//   w<1..256> waveform as numbered on the panel   +N / -N transposition in semitones
//   fix=<key> fixed pitch of that MIDI key         f+N / f-N fine tuning in 2-cent steps
//   L<0..100> level   e=<attack>,<decay>,<sustain>,<release>   dl=<delay>
//   vc=<1..8> velocity curve   vl= velocity to level   vt= velocity to time
//   kl= key to level   kt= key to time   kf= key to pitch   pl= pressure to level
//   novib (no vibrato or auto bend)   pb (pressure bends the pitch)   mute

#include <string>
#include <vector>

#include "k1lib/patch/singlePreset.h"

namespace bankgen
{
	struct DescribedSingle
	{
		k1lib::SinglePreset single;
		std::string words; // the comment after '#': a few words on the sound
		int line = 0;
	};

	struct DescribedBank
	{
		std::string id; // resource name, K1INT .. J103
		std::string title;
		std::string theme;
		std::vector<DescribedSingle> singles;
	};

	// Reads the description; on failure returns false and lists every problem in `errors`
	// as "file:line: message".
	bool readDescription(std::vector<DescribedBank>& banks, std::vector<std::string>& errors, const std::string& path);
	bool parseDescription(
		std::vector<DescribedBank>& banks, std::vector<std::string>& errors, const std::string& text, const std::string& fileName);
}
