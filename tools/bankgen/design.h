#pragma once

// Checks that every factory single is valid and sounds.

#include <string>

#include "k1lib/patch/singlePreset.h"

namespace bankgen
{
	// Whether a waveform keeps sounding while a note is held: the single-cycle ones and the sampled loops.
	// The other sampled waveforms (drums, attacks, reversed hits) play once and end.
	bool isLooped(int waveNumber);

	// Returns an empty string for a valid, audible single, otherwise what is wrong with it.
	std::string checkSingle(const k1lib::SinglePreset& single);
}
