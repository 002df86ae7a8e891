/*
 * Equality for the decoded source, single, multi-section and multi structures. The fields are
 * compared one by one rather than by raw memory, so padding between fields never changes the
 * result. Names are the exception: they are compared as whole fixed arrays.
 */
#include "singlePreset.h"

#include <cstring>

namespace k1lib
{
	bool SingleSource::operator==(const SingleSource& o) const
	{
		// Every field is listed by hand, so a field added to SingleSource must be added here too,
		// or sources differing only in it will compare equal.
		return fine == o.fine && coarse == o.coarse && wave == o.wave && keyTrack == o.keyTrack && vibABend == o.vibABend &&
			pressureToFreq == o.pressureToFreq && velCurve == o.velCurve && envLevel == o.envLevel && envDelay == o.envDelay &&
			envAttack == o.envAttack && envDecay == o.envDecay && envSustain == o.envSustain && envRelease == o.envRelease &&
			levelModVel == o.levelModVel && levelModPressure == o.levelModPressure && levelModKeyScale == o.levelModKeyScale &&
			timeModVel == o.timeModVel && timeModKeyScale == o.timeModKeyScale && freqKeyScaleToFreq == o.freqKeyScaleToFreq;
	}

	bool SinglePreset::operator==(const SinglePreset& o) const
	{
		// The name compares all eleven bytes, including those after the NUL. readName zeroes the
		// whole buffer, so names decoded from dumps compare by their text. The sources are
		// compared through StaticArray's own equality.
		return std::memcmp(name, o.name, sizeof(name)) == 0 && volume == o.volume && polyMode == o.polyMode && sourceMode == o.sourceMode &&
			ampModS1S2 == o.ampModS1S2 && ampModS3S4 == o.ampModS3S4 && pressureToFreq == o.pressureToFreq &&
			vibratoDepth == o.vibratoDepth && pressureToVibrato == o.pressureToVibrato && pitchBendDepth == o.pitchBendDepth &&
			lfoSpeed == o.lfoSpeed && lfoShape == o.lfoShape && keyScaleCurve == o.keyScaleCurve && vibWheelMode == o.vibWheelMode &&
			autoBendDepth == o.autoBendDepth && autoBendTime == o.autoBendTime && velToDepth == o.velToDepth &&
			autoBendKeyScaleToTime == o.autoBendKeyScaleToTime && sourceMute[0] == o.sourceMute[0] && sourceMute[1] == o.sourceMute[1] &&
			sourceMute[2] == o.sourceMute[2] && sourceMute[3] == o.sourceMute[3] && sources == o.sources;
	}

	bool MultiSection::operator==(const MultiSection& o) const
	{
		// unused is compared too. readMulti always sets it to 0, so it never splits two decoded
		// sections.
		return singleNumber == o.singleNumber && singleBank == o.singleBank && zoneLow == o.zoneLow && zoneHigh == o.zoneHigh &&
			channel == o.channel && velSwitch == o.velSwitch && unused == o.unused && mode1 == o.mode1 && mode2 == o.mode2 &&
			transpose == o.transpose && tune == o.tune && level == o.level;
	}

	bool MultiPreset::operator==(const MultiPreset& o) const
	{
		// The cheap name and volume checks come first. The eight sections are then compared in
		// order, stopping at the first difference.
		if (std::memcmp(name, o.name, sizeof(name)) != 0 || volume != o.volume)
			return false;
		for (int i = 0; i < 8; ++i)
			if (!(sections[i] == o.sections[i]))
				return false;
		return true;
	}
}
