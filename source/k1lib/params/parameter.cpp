// The catalogue of the 109 parameters and their display texts.
#include "parameter.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "k1lib/voice/waveforms.h"

namespace k1lib
{
	namespace
	{
		// The group as the long name spells it.
		std::string longGroup(const std::string& group)
		{
			// Only Lfo and AB are spelled out; other groups such as S1 or Name stay as they are.
			if (group == "Lfo")
				return "LFO";
			if (group == "AB")
				return "Auto Bend";
			return group;
		}
	}

	CParam::CParam(const std::string& group, const std::string& name, EType type, float min, float max, float def, float step,
		const std::string& longName)
		: m_group(group)
		, m_name(name)
		, m_type(type)
		, m_min(min)
		, m_max(max)
		, m_default(def)
		, m_range(max - min)
		, m_rangeInv(0.0f)
		, m_step(step)
	{
		// A zero range would make m_rangeInv infinite; every catalogue entry below has max above
		// min.
		assert(m_range != 0.0f && "invalid parameter range");
		m_rangeInv = 1.0f / m_range;
		// Group S1 with Velocity > Level gives S1 Velocity > Level, group Lfo with Speed gives LFO
		// Speed, and an empty group uses the second part alone, as in Common Volume.
		const std::string second = longName.empty() ? name : longName;
		m_longName = group.empty() ? second : longGroup(group) + " " + second;
	}

	const char* CParam::getUnitLabel() const
	{
		switch (m_type)
		{
		case Decibel: return "dB";
		case Seconds: return "Sec";
		case Hertz: return "Hz";
		// Two percent signs, which a printf-style format turns into one.
		case Percent: return "%%";
		default: return "";
		}
	}

	namespace
	{
		// Picks entry r of a list, or the empty string when r is outside it.
		template <size_t N> std::string pick(const char* const (&list)[N], int r)
		{
			return r >= 0 && r < static_cast<int>(N) ? list[r] : "";
		}

		std::string noteName(int key)
		{
			static const char* const notes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
			// The octave is floor(key / 12), also for negative keys: key 60 gives octave 5 and
			// note 0, so C1; key -1 gives octave -1 and note 11, so B-5.
			const int octave = key >= 0 ? key / 12 : -((11 - key) / 12);
			const int note = key - 12 * octave;
			return std::string(notes[note]) + std::to_string(octave - 4);
		}

		std::string twoDecimals(float value)
		{
			char text[64];
			std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
			return text;
		}

		// Values far outside every parameter range (or not a number) must not overflow the conversion.
		int truncToInt(float value)
		{
			// The negated comparison is also true for NaN, which then yields -1000000000 because
			// NaN > 0 is false.
			if (!(std::fabs(value) < 1.0e9f))
				return value > 0 ? 1000000000 : -1000000000;
			return static_cast<int>(value);
		}

		int roundToInt(float value)
		{
			// Rounds half away from zero before truncating: 2.5 gives 3, -2.5 gives -3.
			return truncToInt(std::round(value));
		}
	}

	// Enumerated parameters pick their list entry by the rounded value; curves show one-based
	// numbers, coarse tune a note name and wave a name from g_waveformNames. All other parameters
	// follow their entry's type, and out-of-range parameters give an empty string.
	std::string CParam::formatValue(EParam param, float value)
	{
		static const char* const polyModes[] = {"Poly 1", "Poly 2", "Solo"};
		static const char* const sourceCounts[] = {"2", "4"};
		static const char* const ampMod12[] = {"off", "S2>S1", "S1>S2"};
		static const char* const ampMod34[] = {"off", "S4>S3", "S3>S4"};
		static const char* const lfoShapes[] = {"Tri", "Saw", "Square", "Random"};
		static const char* const wheelModes[] = {"Depth", "Speed"};

		// The unsigned cast also rejects negative parameter numbers.
		if (static_cast<unsigned>(param) >= g_paramCount)
			return "";

		const int r = roundToInt(value);

		switch (param)
		{
		case Param_PolyMode: return pick(polyModes, r);
		case Param_Source2or4: return pick(sourceCounts, r);
		case Param_AmpModS1S2: return pick(ampMod12, r);
		case Param_AmpModS3S4: return pick(ampMod34, r);
		case Param_LfoShape: return pick(lfoShapes, r);
		case Param_VibWheelMode: return pick(wheelModes, r);
		// Stored 0..4, shown 1..5.
		case Param_KeyScaleCurve: return std::to_string(r + 1);
		default: break;
		}
		if (param >= Param_SourceS1VelCurve && param <= Param_SourceS4VelCurve)
			return std::to_string(r + 1);
		if (param >= Param_SourceS1Coarse && param <= Param_SourceS4Coarse)
			return noteName(r);
		if (param >= Param_SourceS1Wave && param <= Param_SourceS4Wave)
			return r >= 0 && r < 256 ? g_waveformNames[r] : "";

		const CParam& p = g_params[param];
		switch (p.m_type)
		{
		// Rounded by adding 0.5 and truncating: 65.4 gives 65, the character A.
		case Char: return std::string(1, static_cast<char>(truncToInt(value + 0.5f)));
		// Only ranges symmetric around zero get a plus sign: Fine (-50..50) shows 5 as +5, while
		// BendRng (0..12) shows 5.
		case Int: return (p.m_min == -p.m_max && r > 0 ? "+" : "") + std::to_string(r);
		case Decibel: return std::to_string(r);
		// Percent values are fractions: 0.25 shows as 25.
		case Percent: return std::to_string(truncToInt(value * 100.0f + 0.5f));
		// Float entries such as the Mix pair, and any type without a case above, show two
		// decimals: -0.5 becomes -0.50.
		default: return twoDecimals(value);
		}
	}

	// Out-of-range parameters get a reference to an empty static string, so the result stays valid
	// after the call.
	const std::string& CParam::getEnumString(EParam param)
	{
		static const std::string none;
		return static_cast<unsigned>(param) < g_paramCount ? g_paramEnumStrings[param] : none;
	}

// Each name character is a code from 32, also the default, to 127; n is pasted into the long name,
// giving Character 01.
#define K1_NAME(n) CParam("Name", n, Char, 32, 127, 32, 1, "Character " n)
#define K1_COMMON(g, n, min, max, def, longName) CParam(g, n, Int, min, max, def, 1, longName)
// Expands to four entries, S1 to S4, so each source parameter occupies four consecutive catalogue
// slots in source order, as EParam does.
#define K1_SOURCES(n, type, min, max, def, longName) \
	CParam("S1", n, type, min, max, def, 1, longName), CParam("S2", n, type, min, max, def, 1, longName), \
		CParam("S3", n, type, min, max, def, 1, longName), CParam("S4", n, type, min, max, def, 1, longName)

	// The order must match EParam exactly, since entries are looked up by enumerator: 10 names, 17
	// common, 80 per-source and 2 mix entries, 109 in all.
	const CParam g_params[g_paramCount] = {
		K1_NAME("01"),
		K1_NAME("02"),
		K1_NAME("03"),
		K1_NAME("04"),
		K1_NAME("05"),
		K1_NAME("06"),
		K1_NAME("07"),
		K1_NAME("08"),
		K1_NAME("09"),
		K1_NAME("10"),
		CParam("", "Volume", Decibel, 1, 100, 100, 1, "Common Volume"),
		K1_COMMON("", "PolyMode", 0, 2, 0, "Common Poly Mode"),
		K1_COMMON("", "Src 2/4", 0, 1, 1, "Common Sources (2 or 4)"),
		K1_COMMON("", "AM 1/2", 0, 2, 0, "Common Amplitude Mod S1/S2"),
		K1_COMMON("", "AM 3/4", 0, 2, 0, "Common Amplitude Mod S3/S4"),
		K1_COMMON("", "PrsFreq", -50, 50, 0, "Common Pressure > Frequency"),
		K1_COMMON("", "VibDepth", -50, 50, 0, "Common Vibrato Depth"),
		K1_COMMON("", "PrsVib", -50, 50, 0, "Common Pressure > Vibrato"),
		K1_COMMON("", "BendRng", 0, 12, 0, "Common Pitch Bend Range"),
		K1_COMMON("Lfo", "Speed", 0, 100, 0, "Speed"),
		K1_COMMON("Lfo", "Shape", 0, 3, 0, "Shape"),
		K1_COMMON("", "KSCurve", 0, 4, 0, "Common Key Scaling Curve"),
		K1_COMMON("", "WheelMod", 0, 1, 0, "Common Mod Wheel Mode"),
		K1_COMMON("AB", "Depth", -50, 50, 0, "Depth"),
		K1_COMMON("AB", "Time", 0, 100, 0, "Time"),
		K1_COMMON("AB", "Vel=>Depth", -50, 50, 0, "Velocity > Depth"),
		K1_COMMON("AB", "KS=>Time", -50, 50, 0, "Key Scaling > Time"),
		K1_SOURCES("Mute", Bool, 0, 1, 0, "Mute"),
		K1_SOURCES("Fine", Int, -50, 50, 0, "Fine Tune"),
		K1_SOURCES("Coarse", Int, 0, 127, 0, "Coarse Tune"),
		K1_SOURCES("Wave", Int, 0, 255, 0, "Waveform"),
		K1_SOURCES("KeyTrack", Bool, 0, 1, 1, "Key Track"),
		K1_SOURCES("Vib/ABend", Bool, 0, 1, 1, "Vibrato/Auto Bend"),
		K1_SOURCES("Pres>Freq", Bool, 0, 1, 1, "Pressure > Frequency"),
		K1_SOURCES("Vel Curve", Int, 0, 7, 0, "Velocity Curve"),
		K1_SOURCES("EnvLvl", Int, 0, 100, 100, "Envelope Level"),
		K1_SOURCES("EnvDly", Int, 0, 100, 0, "Envelope Delay"),
		K1_SOURCES("EnvAtk", Int, 0, 100, 0, "Envelope Attack"),
		K1_SOURCES("EnvDec", Int, 0, 100, 0, "Envelope Decay"),
		K1_SOURCES("EnvSus", Int, 0, 100, 100, "Envelope Sustain"),
		K1_SOURCES("EnvRel", Int, 0, 100, 0, "Envelope Release"),
		K1_SOURCES("Vel>Level", Int, -50, 50, 0, "Velocity > Level"),
		K1_SOURCES("Press>Level", Int, -50, 50, 0, "Pressure > Level"),
		K1_SOURCES("KS>Level", Int, -50, 50, 0, "Key Scaling > Level"),
		K1_SOURCES("Vel>Time", Int, -50, 50, 0, "Velocity > Envelope Time"),
		K1_SOURCES("TimeMod KS", Int, -50, 50, 0, "Key Scaling > Envelope Time"),
		K1_SOURCES("KS>Freq", Int, -50, 50, 0, "Key Scaling > Frequency"),
		CParam("", "Mix 1/2", Float, -1, 1, 0, 0, "Mix S1/S2"),
		CParam("", "Mix 3/4", Float, -1, 1, 0, 0, "Mix S3/S4"),
	};

// Same four-per-group order as K1_SOURCES, so each string sits at its enumerator's index.
#define K1_ENUM_SOURCES(n) "Param_SourceS1" n, "Param_SourceS2" n, "Param_SourceS3" n, "Param_SourceS4" n

	// Kept in EParam order; getEnumString indexes it directly.
	const std::string g_paramEnumStrings[g_paramCount] = {
		"Param_Name01",
		"Param_Name02",
		"Param_Name03",
		"Param_Name04",
		"Param_Name05",
		"Param_Name06",
		"Param_Name07",
		"Param_Name08",
		"Param_Name09",
		"Param_Name10",
		"Param_Volume",
		"Param_PolyMode",
		"Param_Source2or4",
		"Param_AmpModS1S2",
		"Param_AmpModS3S4",
		"Param_PressureToFreq",
		"Param_VibratoDepth",
		"Param_PressureToVibrato",
		"Param_PitchBendDepth",
		"Param_LfoSpeed",
		"Param_LfoShape",
		"Param_KeyScaleCurve",
		"Param_VibWheelMode",
		"Param_AutoBendDepth",
		"Param_AutoBendTime",
		"Param_VelToDepth",
		"Param_AutoBendKeyScaleToTime",
		K1_ENUM_SOURCES("Mute"),
		K1_ENUM_SOURCES("Fine"),
		K1_ENUM_SOURCES("Coarse"),
		K1_ENUM_SOURCES("Wave"),
		K1_ENUM_SOURCES("KeyTrack"),
		K1_ENUM_SOURCES("VibABend"),
		K1_ENUM_SOURCES("PressureToFreq"),
		K1_ENUM_SOURCES("VelCurve"),
		K1_ENUM_SOURCES("EnvLevel"),
		K1_ENUM_SOURCES("EnvDelay"),
		K1_ENUM_SOURCES("EnvAttack"),
		K1_ENUM_SOURCES("EnvDecay"),
		K1_ENUM_SOURCES("EnvSustain"),
		K1_ENUM_SOURCES("EnvRelease"),
		K1_ENUM_SOURCES("LevelModVel"),
		K1_ENUM_SOURCES("LevelModPressure"),
		K1_ENUM_SOURCES("LevelModKeyScale"),
		K1_ENUM_SOURCES("TimeModVel"),
		K1_ENUM_SOURCES("TimeModKeyScale"),
		K1_ENUM_SOURCES("FreqKeyScaleToFreq"),
		"Param_SourceMix12",
		"Param_SourceMix34",
	};

#undef K1_NAME
#undef K1_COMMON
#undef K1_SOURCES
#undef K1_ENUM_SOURCES
}
