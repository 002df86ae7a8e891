#include "design.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace bankgen
{
	// ---------------------------------------------------------------- checks

	bool isLooped(int waveNumber)
	{
		return !((waveNumber >= 205 && waveNumber <= 234) || (waveNumber >= 251 && waveNumber <= 253));
	}

	namespace
	{
		// Velocity gain of curve c at velocity v, as the engine's velocity curves define it.
		double velocityGain(int c, int v)
		{
			auto limit = [](double x) { return std::min(1.0, std::max(0.0, x)); };
			if (v == 0)
				return 0.0;
			switch (c)
			{
			case 0: return limit((v - 30) / 77.0);
			case 1: return std::sqrt(limit((v - 21) / 86.0));
			case 2: return std::pow(limit((v - 35) / 72.0), 2);
			case 3: return std::pow(limit((v - 60) / 47.0), 3);
			case 4: return limit((v - 87) / 20.0);
			case 5: return (1 - std::cos(3.14159265358979 * limit((v - 20) / 81.0))) / 2;
			case 6:
			{
				const double t = limit((v - 18) / 89.0);
				return 1.78 * t * (1 - t) + std::pow(t, 5);
			}
			default: return limit((81 - v) / 6.0);
			}
		}

		// Key-scaling factor of curve c at key 60.
		double keyScaleAt60(int c)
		{
			switch (c)
			{
			case 0: return (60 - 66) / 30.0;
			case 1: return -(1 - std::pow((60 - 36) / 48.0, 2));
			case 2: return std::sqrt((60 - 48) / 48.0);
			case 3: return -0.5;
			default: return -1.0;
			}
		}

		// Level of a source struck on key 60 at velocity 100, 0..1 on the envelope-level scale.
		double levelAtMiddle(const k1lib::SinglePreset& p, const k1lib::SingleSource& s)
		{
			double level = s.envLevel * 0.01;
			if (s.levelModVel != 50)
			{
				const double j = std::abs(s.levelModVel - 50) * 0.02;
				const double g = velocityGain(s.velCurve, 100);
				level *= (1 - j) + j * (s.levelModVel > 50 ? g : 1 - g);
			}
			if (s.levelModKeyScale != 50)
			{
				const double d = std::abs(s.levelModKeyScale - 50) * 0.02;
				const double m = keyScaleAt60(p.keyScaleCurve) * (s.levelModKeyScale > 50 ? 1 : -1);
				level = std::min(1.0, std::max(0.0, level + d * (m - 1) * 0.5));
			}
			return level;
		}

		bool in(int v, int lo, int hi)
		{
			return v >= lo && v <= hi;
		}
	}

	std::string checkSingle(const k1lib::SinglePreset& p)
	{
		std::ostringstream why;
		const size_t len = strnlen(p.name, sizeof(p.name));
		if (len == 0 || len > 10 || p.name[len - 1] == ' ')
			why << "bad name length or trailing blank; ";
		for (size_t i = 0; i < len; ++i)
			if (!in(static_cast<unsigned char>(p.name[i]), 32, 126))
				why << "bad name character; ";

		if (!in(p.volume, 20, 99) || !in(p.polyMode, 0, 2) || !in(p.sourceMode, 0, 1) || !in(p.ampModS1S2, 0, 2) ||
			!in(p.ampModS3S4, 0, 2) || !in(p.pitchBendDepth, 0, 12) || !in(p.lfoSpeed, 0, 100) || !in(p.lfoShape, 0, 3) ||
			!in(p.keyScaleCurve, 0, 4) || !in(p.vibWheelMode, 0, 1) || !in(p.pressureToFreq, 0, 100) || !in(p.vibratoDepth, 0, 100) ||
			!in(p.pressureToVibrato, 0, 100) || !in(p.autoBendDepth, 0, 100) || !in(p.autoBendTime, 0, 100) || !in(p.velToDepth, 0, 100) ||
			!in(p.autoBendKeyScaleToTime, 0, 100))
			why << "common value out of range; ";

		for (const auto& s : p.sources)
		{
			if (!in(s.fine, 0, 100) || !in(s.coarse, 0, 127) || !in(s.velCurve, 0, 7) || !in(s.envLevel, 0, 100) ||
				!in(s.envDelay, 0, 100) || !in(s.envAttack, 0, 100) || !in(s.envDecay, 0, 100) || !in(s.envSustain, 0, 100) ||
				!in(s.envRelease, 0, 100) || !in(s.levelModVel, 0, 100) || !in(s.levelModPressure, 0, 100) ||
				!in(s.levelModKeyScale, 0, 100) || !in(s.timeModVel, 0, 100) || !in(s.timeModKeyScale, 0, 100) ||
				!in(s.freqKeyScaleToFreq, 0, 100))
				why << "source value out of range; ";
		}

		// At least one source must carry the sound of a note on key 60: sounding, loud enough, starting
		// early and still there after a third of a second; and one source (it may be another) must keep
		// sounding while the key is held: a waveform that plays once may end before that.
		const int count = p.sourceMode ? 4 : 2;
		bool audible = false, lasting = false;
		for (int i = 0; i < count; ++i)
		{
			const auto& s = p.sources[i];
			if (p.sourceMute[i])
				continue;
			const bool carrier = (i == 1 && p.ampModS1S2) || (i == 3 && p.ampModS3S4);
			if (carrier && p.sources[i - 1].envDelay != 0)
				continue; // the modulator would silence it at the start
			const int pitch = s.keyTrack ? s.coarse + 60 - 84 : s.coarse - 24;
			const int attack = s.envAttack + std::max(0, s.timeModVel - 50) + std::max(0, s.timeModKeyScale - 50);
			const bool sounds = s.envDelay <= 20 && attack <= 45 && (s.envSustain >= 40 || s.envDecay >= 34) && s.levelModPressure >= 50 &&
				in(pitch, 24, 108);
			const bool modulated = carrier && !isLooped(p.sources[i - 1].wave + 1);
			audible = audible || (sounds && s.envLevel >= 70 && levelAtMiddle(p, s) >= 0.55);
			lasting = lasting || (sounds && !modulated && s.envLevel >= 60 && isLooped(s.wave + 1));
		}
		// "Sin 2nd" .. "Sin 16th" carry one high partial: they add that partial above the note. Transposed
		// down to stand for a sine at or below the note's own pitch, they would only fold back or fall
		// silent at the top of the keyboard.
		for (int i = 0; i < count; ++i)
		{
			const auto& s = p.sources[i];
			const int w = s.wave + 1;
			if (!in(w, 2, 13))
				continue;
			const double partial = (w == 13 ? 48.0 : 12.0 * std::log2(w)) + (s.coarse - 84);
			if (!s.keyTrack || partial < 0.5)
				why << "S" << i + 1 << " plays a single-partial waveform at or below the note's own pitch; ";
		}
		if (!audible)
			why << "no clearly audible source; ";
		if (!lasting)
			why << "nothing keeps sounding while the key is held; ";
		return why.str();
	}
}
