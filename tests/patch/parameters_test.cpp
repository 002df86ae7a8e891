/*
 * Checks the parameter catalogue g_params, the text formatting done by formatValue, and
 * ParameterConverter. The converter maps each catalogue parameter to fields of a SinglePreset, and
 * also to a cursor number with a source index and a raw byte. allParameters lists each
 * single-level parameter with its cursor, one value in parameter units and that value's raw stored
 * form. The round-trip test drives every one of them through toSingle, getValue, fromSingle and
 * the cursor form of toSingle. Refused changes must leave the single untouched, and unknown
 * parameters must log one line each.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "k1lib/params/parameter.h"
#include "k1lib/params/parameterConverter.h"
#include "k1lib/voice/waveforms.h"
#include "logCapture.h"

using namespace k1lib;

TEST(Catalogue, EntriesAreConsistent)
{
	std::set<std::string> enumNames, displayNames;
	for (unsigned p = 0; p < g_paramCount; ++p)
	{
		const CParam& c = g_params[p];
		// Each entry keeps its range and that range's reciprocal, and both must agree with min and
		// max.
		EXPECT_FLOAT_EQ(c.m_range, c.m_max - c.m_min) << p;
		EXPECT_FLOAT_EQ(c.m_range * c.m_rangeInv, 1.0f) << p;
		EXPECT_GE(c.m_default, c.m_min) << p;
		EXPECT_LE(c.m_default, c.m_max) << p;
		enumNames.insert(CParam::getEnumString(static_cast<EParam>(p)));
		displayNames.insert(c.getDisplayName());
	}
	// Enum names and display names are unique across the whole catalogue.
	EXPECT_EQ(enumNames.size(), g_paramCount);
	EXPECT_EQ(displayNames.size(), g_paramCount);

	struct Case
	{
		EParam param;
		const char* enumName;
		const char* displayName;
		EType type;
		float min, max, def;
	};
	const Case cases[] = {
		{Param_Name01, "Param_Name01", "Name01", Char, 32, 127, 32},
		{Param_Name10, "Param_Name10", "Name10", Char, 32, 127, 32},
		{Param_Volume, "Param_Volume", "Volume", Decibel, 1, 100, 100},
		{Param_Source2or4, "Param_Source2or4", "Src 2/4", Int, 0, 1, 1},
		{Param_PitchBendDepth, "Param_PitchBendDepth", "BendRng", Int, 0, 12, 0},
		{Param_LfoShape, "Param_LfoShape", "LfoShape", Int, 0, 3, 0},
		{Param_AutoBendKeyScaleToTime, "Param_AutoBendKeyScaleToTime", "ABKS=>Time", Int, -50, 50, 0},
		{Param_SourceS1Mute, "Param_SourceS1Mute", "S1Mute", Bool, 0, 1, 0},
		{Param_SourceS1Fine, "Param_SourceS1Fine", "S1Fine", Int, -50, 50, 0},
		{Param_SourceS3Wave, "Param_SourceS3Wave", "S3Wave", Int, 0, 255, 0},
		{Param_SourceS2VibABend, "Param_SourceS2VibABend", "S2Vib/ABend", Bool, 0, 1, 1},
		{Param_SourceS4EnvSustain, "Param_SourceS4EnvSustain", "S4EnvSus", Int, 0, 100, 100},
		{Param_SourceS4FreqKeyScaleToFreq, "Param_SourceS4FreqKeyScaleToFreq", "S4KS>Freq", Int, -50, 50, 0},
		{Param_SourceMix12, "Param_SourceMix12", "Mix 1/2", Float, -1, 1, 0},
		{Param_SourceMix34, "Param_SourceMix34", "Mix 3/4", Float, -1, 1, 0},
	};
	for (const Case& c : cases)
	{
		const CParam& e = g_params[c.param];
		EXPECT_EQ(CParam::getEnumString(c.param), c.enumName);
		EXPECT_EQ(e.getDisplayName(), c.displayName);
		EXPECT_EQ(e.m_type, c.type) << c.enumName;
		EXPECT_EQ(e.m_min, c.min) << c.enumName;
		EXPECT_EQ(e.m_max, c.max) << c.enumName;
		EXPECT_EQ(e.m_default, c.def) << c.enumName;
	}
	// Pins the enum values of the last entries. The converter reports unknown parameters by these
	// numbers, as UnknownParametersAreLogged shows for 107 and 108.
	EXPECT_EQ(Param_SourceS4FreqKeyScaleToFreq, 106);
	EXPECT_EQ(Param_SourceMix34, 108);
}

TEST(Catalogue, UnitLabels)
{
	EXPECT_STREQ(g_params[Param_Volume].getUnitLabel(), "dB");
	EXPECT_STREQ(g_params[Param_SourceS1Fine].getUnitLabel(), "");
	EXPECT_STREQ(g_params[Param_SourceMix12].getUnitLabel(), "");
	const std::pair<EType, const char*> labels[] = {
		{Float, ""}, {Decibel, "dB"}, {Seconds, "Sec"}, {Hertz, "Hz"}, {Bool, ""}, {Percent, "%%"}, {Int, ""}, {Char, ""}};
	for (const auto& l : labels)
		EXPECT_STREQ(CParam("", "x", l.first, 0, 1, 0, 1).getUnitLabel(), l.second);
}

TEST(Catalogue, FormatValue)
{
	struct Case
	{
		EParam param;
		float value;
		const char* text;
	};
	// Coarse is shown as a note with an octave, where 60 is C1, so 0 is C-4 and 127 is G6.
	// Fractional values round half away from zero, so 59.5 shows as C1.
	const Case cases[] = {
		{Param_SourceS1Coarse, 60, "C1"},
		{Param_SourceS1Coarse, 61, "C#1"},
		{Param_SourceS2Coarse, 0, "C-4"},
		{Param_SourceS3Coarse, 59, "B0"},
		{Param_SourceS4Coarse, 84, "C3"},
		{Param_SourceS4Coarse, 127, "G6"},
		{Param_SourceS1Coarse, 59.5f, "C1"}, // rounded half away from zero
		{Param_PressureToFreq, 5, "+5"},
		{Param_PressureToFreq, -5, "-5"},
		{Param_PressureToFreq, 0, "0"},
		{Param_PressureToFreq, 4.5f, "+5"},
		{Param_PressureToFreq, -4.5f, "-5"},
		{Param_SourceS2Fine, 0.4f, "0"},
		{Param_PitchBendDepth, 5, "5"}, // range not symmetric: no sign
		{Param_LfoSpeed, 99.6f, "100"},
		{Param_Volume, 100, "100"},
		{Param_SourceS1Mute, 0, "0.00"},
		{Param_SourceS1KeyTrack, 1, "1.00"},
		{Param_SourceMix12, 0.5f, "0.50"},
		{Param_SourceMix34, -0.35f, "-0.35"},
		{Param_Name01, 65, "A"},
		{Param_Name10, 32.4f, " "},
		{Param_PolyMode, 0, "Poly 1"},
		{Param_PolyMode, 2, "Solo"},
		{Param_Source2or4, 0, "2"},
		{Param_Source2or4, 1, "4"},
		{Param_AmpModS1S2, 0, "off"},
		{Param_AmpModS1S2, 1, "S2>S1"},
		{Param_AmpModS1S2, 2, "S1>S2"},
		{Param_AmpModS3S4, 1, "S4>S3"},
		{Param_AmpModS3S4, 2, "S3>S4"},
		{Param_LfoShape, 0, "Tri"},
		{Param_LfoShape, 3, "Random"},
		{Param_VibWheelMode, 0, "Depth"},
		{Param_VibWheelMode, 1, "Speed"},
		{Param_KeyScaleCurve, 0, "1"},
		{Param_KeyScaleCurve, 4, "5"},
		{Param_SourceS1VelCurve, 0, "1"},
		{Param_SourceS4VelCurve, 7, "8"},
		{Param_SourceS1Wave, 0, "001: Sin 1st"},
		{Param_SourceS4Wave, 255.2f, g_waveformNames[255]},
		{Param_SourceS2Wave, 256, ""},
		// outside the lists: empty text, never a crash
		{Param_PolyMode, 3, ""},
		{Param_LfoShape, -1, ""},
		{Param_SourceS1Wave, -1, ""},
	};
	// A symmetric range adds a sign to any non-zero value. The Bool and Float entries print two
	// decimals, name entries print their character, and list-backed entries print their list text,
	// or an empty string when out of range.
	for (const Case& c : cases)
		EXPECT_EQ(formatValue(c.param, c.value), c.text) << CParam::getEnumString(c.param) << " " << c.value;
}

// ---- conversion between parameters, single fields and cursors ----

namespace
{
	struct CursorCase
	{
		EParam param;
		ParameterCursor cursor;
		int value; // parameter units
		int raw; // stored value
	};

	// Every catalogue parameter of a single with its cursor and a value with its raw form.
	std::vector<CursorCase> allParameters()
	{
		std::vector<CursorCase> cases;
		// The ten name characters use cursors 4 to 13. The round-trip test skips them, so only
		// their cursors are checked.
		for (int i = 0; i < 10; ++i)
			cases.push_back({static_cast<EParam>(Param_Name01 + i), static_cast<ParameterCursor>(4 + i), 0, 0});
		// Signed parameters store value + 50 (PressureToFreq -7 gives 43), and Volume stores value
		// - 1 (100 gives 99).
		const CursorCase common[] = {
			{Param_Volume, 3, 100, 99},
			{Param_PolyMode, 27, 2, 2},
			{Param_Source2or4, 14, 1, 1},
			{Param_AmpModS1S2, 36, 2, 2},
			{Param_AmpModS3S4, 37, 1, 1},
			{Param_PressureToFreq, 24, -7, 43},
			{Param_VibratoDepth, 15, 12, 62},
			{Param_PressureToVibrato, 18, -50, 0},
			{Param_PitchBendDepth, 25, 12, 12},
			{Param_LfoSpeed, 16, 77, 77},
			{Param_LfoShape, 17, 3, 3},
			{Param_KeyScaleCurve, 26, 4, 4},
			{Param_VibWheelMode, 19, 1, 1},
			{Param_AutoBendDepth, 20, 50, 100},
			{Param_AutoBendTime, 21, 33, 33},
			{Param_VelToDepth, 22, -20, 30},
			{Param_AutoBendKeyScaleToTime, 23, 9, 59},
		};
		cases.insert(cases.end(), std::begin(common), std::end(common));
		const struct
		{
			EParam first;
			ParameterCursor cursor;
			int value, raw;
		} perSource[] = {
			{Param_SourceS1Mute, 0, 1, 1},
			{Param_SourceS1Fine, 30, -3, 47},
			{Param_SourceS1Coarse, 28, 96, 96},
			{Param_SourceS1Wave, 35, 200, 200},
			{Param_SourceS1KeyTrack, 31, 1, 1},
			{Param_SourceS1VibABend, 32, 1, 1},
			{Param_SourceS1PressureToFreq, 33, 1, 1},
			{Param_SourceS1VelCurve, 47, 7, 7},
			{Param_SourceS1EnvLevel, 41, 88, 88},
			{Param_SourceS1EnvDelay, 42, 11, 11},
			{Param_SourceS1EnvAttack, 43, 22, 22},
			{Param_SourceS1EnvDecay, 44, 33, 33},
			{Param_SourceS1EnvSustain, 45, 44, 44},
			{Param_SourceS1EnvRelease, 46, 55, 55},
			{Param_SourceS1LevelModVel, 48, 25, 75},
			{Param_SourceS1LevelModPressure, 49, -25, 25},
			{Param_SourceS1LevelModKeyScale, 50, 1, 51},
			{Param_SourceS1TimeModVel, 51, -1, 49},
			{Param_SourceS1TimeModKeyScale, 52, 40, 90},
			{Param_SourceS1FreqKeyScaleToFreq, 34, -40, 10},
		};
		// Each per-source row expands into four entries, S1 to S4 in enum order, which share one
		// cursor with sources 0 to 3. The 20 rows give 80 entries.
		for (const auto& g : perSource)
			for (int s = 0; s < 4; ++s)
				cases.push_back({static_cast<EParam>(g.first + s), g.cursor, g.value, g.raw});
		return cases;
	}

	SinglePreset centredSingle()
	{
		SinglePreset s;
		// Setting the bipolar fields to 50 makes them 0 in parameter units, so writing a non-zero
		// test value changes the single.
		s.pressureToFreq = s.vibratoDepth = s.pressureToVibrato = 50;
		s.autoBendDepth = s.velToDepth = s.autoBendKeyScaleToTime = 50;
		for (auto& src : s.sources)
			src.fine = src.levelModVel = src.levelModPressure = src.levelModKeyScale = src.timeModVel = src.timeModKeyScale =
				src.freqKeyScaleToFreq = 50;
		return s;
	}
}

TEST(Converter, CursorTableCoversEveryParameter)
{
	const auto cases = allParameters();
	// The total is 10 name characters + 17 common entries + 80 per-source entries = 107.
	ASSERT_EQ(cases.size(), 107u);
	for (const CursorCase& c : cases)
	{
		// 0xee shows whether toCursor wrote the source; it must stay unchanged for parameters
		// before the per-source ones.
		uint8_t source = 0xee;
		EXPECT_EQ(ParameterConverter::toCursor(source, c.param), c.cursor) << CParam::getEnumString(c.param);
		// The per-source parameters are grouped by field, with S1 to S4 adjacent, so the offset
		// from S1Mute modulo 4 is the source index.
		const int expectedSource = c.param >= Param_SourceS1Mute ? (c.param - Param_SourceS1Mute) % 4 : 0xee;
		EXPECT_EQ(source, expectedSource) << CParam::getEnumString(c.param);
	}
	uint8_t source = 0;
	EXPECT_EQ(ParameterConverter::toCursor(source, Param_SourceS3EnvAttack), 43);
	EXPECT_EQ(source, 2);
	// The mixes have no cursor and give 0.
	EXPECT_EQ(ParameterConverter::toCursor(source, Param_SourceMix12), 0);
	EXPECT_EQ(ParameterConverter::toCursor(source, Param_SourceMix34), 0);
}

TEST(Converter, ParameterValuesRoundTripThroughSingleAndCursor)
{
	LogCapture log;
	for (const CursorCase& c : allParameters())
	{
		const std::string name = CParam::getEnumString(c.param);
		// Name parameters are skipped because setting them by parameter leaves the single
		// unchanged, as SpecificConversions shows.
		if (c.param <= Param_Name10)
			continue;
		SinglePreset single = centredSingle();
		const SinglePreset before = single;
		ASSERT_TRUE(ParameterConverter::toSingle(single, c.param, c.value)) << name;
		EXPECT_NE(single, before) << name;
		int back = -999;
		ASSERT_TRUE(ParameterConverter::getValue(back, c.param, single)) << name;
		EXPECT_EQ(back, c.value) << name;

		uint8_t source = 0;
		const ParameterCursor cursor = ParameterConverter::toCursor(source, c.param);
		if (cursor == 0)
			continue; // the mutes have no cursor
		uint8_t raw = 0;
		const bool echoed = ParameterConverter::fromSingle(raw, single, cursor, source);
		// The amplitude modulation cursors 36 and 37 fill raw but report false.
		EXPECT_EQ(echoed, cursor != 36 && cursor != 37) << name;
		EXPECT_EQ(raw, c.raw) << name;

		// the raw value written through the cursor gives the same single
		SinglePreset viaCursor = before;
		ParameterChange change;
		change.parameter = cursor;
		change.source = source;
		change.value = static_cast<uint8_t>(c.raw);
		EXPECT_TRUE(ParameterConverter::toSingle(viaCursor, change)) << name;
		// Writing the raw byte through the cursor must give the same single as the direct
		// parameter write, field for field.
		EXPECT_EQ(viaCursor, single) << name;
	}
	EXPECT_TRUE(log.texts().empty());
}

TEST(Converter, SpecificConversions)
{
	SinglePreset s;
	s.volume = 99;
	int v = 0;
	// A stored volume of 99 reads as 100, and a value of 1 stores 0.
	EXPECT_TRUE(ParameterConverter::getValue(v, Param_Volume, s));
	EXPECT_EQ(v, 100);
	EXPECT_TRUE(ParameterConverter::toSingle(s, Param_Volume, 1));
	EXPECT_EQ(s.volume, 0);

	s.sources[2].fine = 50;
	EXPECT_TRUE(ParameterConverter::getValue(v, Param_SourceS3Fine, s));
	EXPECT_EQ(v, 0);
	EXPECT_TRUE(ParameterConverter::toSingle(s, Param_SourceS3Fine, -50));
	EXPECT_EQ(s.sources[2].fine, 0);
	// Only the addressed source changes: S3 is sources[2], and sources[1] keeps its previous
	// value.
	EXPECT_EQ(s.sources[1].fine, 0);

	std::strcpy(s.name, "Ahh");
	const SinglePreset named = s;
	// Setting a name character by parameter leaves the single as it was.
	EXPECT_TRUE(ParameterConverter::toSingle(s, Param_Name05, 65));
	EXPECT_EQ(s, named);
	EXPECT_TRUE(ParameterConverter::getValue(v, Param_Name02, s));
	EXPECT_EQ(v, 'h');
	s.name[0] = static_cast<char>(0xe9);
	EXPECT_TRUE(ParameterConverter::getValue(v, Param_Name01, s));
	// Name bytes are read as signed chars, so 0xe9 gives -23.
	EXPECT_EQ(v, static_cast<int8_t>(0xe9));

	// the name characters through cursors
	ParameterChange change;
	// Cursor 4 + i writes name character i, so cursor 6 writes the third character.
	change.parameter = 4 + 2;
	change.value = 'x';
	EXPECT_TRUE(ParameterConverter::toSingle(s, change));
	EXPECT_EQ(s.name[2], 'x');
	uint8_t raw = 0;
	// Cursor 13 reads the tenth name character.
	EXPECT_TRUE(ParameterConverter::fromSingle(raw, s, 13, 0));
	EXPECT_EQ(raw, 0);

	// both coarse cursors address coarse
	change = ParameterChange();
	change.parameter = 29;
	change.source = 3;
	change.value = 72;
	EXPECT_TRUE(ParameterConverter::toSingle(s, change));
	EXPECT_EQ(s.sources[3].coarse, 72);
	EXPECT_TRUE(ParameterConverter::fromSingle(raw, s, 28, 3));
	EXPECT_EQ(raw, 72);
	EXPECT_TRUE(ParameterConverter::fromSingle(raw, s, 29, 3));
	EXPECT_EQ(raw, 72);

	// the source-mode cursor stores whether the value is non-zero
	change = ParameterChange();
	change.parameter = 14;
	change.value = 9;
	EXPECT_TRUE(ParameterConverter::toSingle(s, change));
	EXPECT_EQ(s.sourceMode, 1);

	// amplitude modulation is read but not echoed
	s.ampModS1S2 = 2;
	raw = 0;
	EXPECT_FALSE(ParameterConverter::fromSingle(raw, s, 36, 0));
	EXPECT_EQ(raw, 2);
}

TEST(Converter, RejectedChangesLeaveTheSingleUnchanged)
{
	struct Case
	{
		uint8_t parameter, source, value;
		bool accepted;
	};
	// Cursors 0 to 2, 38 to 40 and 53 and above are refused outright. Listed cursors refuse values
	// past their range, and per-source cursors refuse a source above 3, while the single-level
	// cursor 3 ignores the source.
	const Case cases[] = {
		{0, 0, 1, false}, {1, 0, 1, false}, {2, 0, 1, false}, {38, 0, 1, false}, {39, 0, 1, false}, {40, 0, 1, false}, {53, 0, 1, false},
		{127, 0, 1, false}, {255, 0, 1, false}, {17, 0, 3, true}, {17, 0, 4, false}, // lfo shape
		{19, 0, 1, true}, {19, 0, 2, false}, // wheel mode
		{26, 0, 4, true}, {26, 0, 5, false}, // key scale curve
		{27, 0, 2, true}, {27, 0, 3, false}, // poly mode
		{36, 0, 2, true}, {36, 0, 3, false}, {37, 0, 2, true}, {37, 0, 3, false}, {25, 0, 12, true},
		{25, 0, 13, false}, // a bend range a dump cannot hold
		{47, 0, 7, true}, {47, 0, 8, false}, // velocity curve
		{41, 3, 100, true}, {41, 4, 100, false}, {35, 200, 1, false}, // source index
		{3, 9, 77, true}, // single level: source ignored
	};
	for (const Case& c : cases)
	{
		SinglePreset s = centredSingle();
		const SinglePreset before = s;
		ParameterChange change;
		change.parameter = c.parameter;
		change.source = c.source;
		change.value = c.value;
		EXPECT_EQ(ParameterConverter::toSingle(s, change), c.accepted) << int(c.parameter) << "/" << int(c.value);
		if (!c.accepted)
		{
			EXPECT_EQ(s, before) << int(c.parameter);
		}

		uint8_t out = 0x5a;
		// For refusals caused by the cursor or the source rather than the value, fromSingle must
		// also refuse and leave its output byte at 0x5a.
		if (!c.accepted && (c.parameter < 3 || (c.parameter >= 38 && c.parameter <= 40) || c.parameter >= 53 || c.source > 3))
		{
			EXPECT_FALSE(ParameterConverter::fromSingle(out, s, c.parameter, c.source));
			EXPECT_EQ(out, 0x5a);
		}
	}
}

TEST(Converter, UnknownParametersAreLogged)
{
	SinglePreset s;
	int v = 0;
	LogCapture log;
	EXPECT_FALSE(ParameterConverter::getValue(v, Param_SourceMix12, s));
	EXPECT_FALSE(ParameterConverter::toSingle(s, Param_SourceMix34, 3));
	EXPECT_FALSE(ParameterConverter::getValue(v, static_cast<EParam>(500), s));
	// Each captured line starts with ERROR: and gives the enum value, plus the value when the call
	// was a set.
	EXPECT_EQ(log.texts(),
		(std::vector<std::string>{
			"ERROR: Unknown parameter 107", "ERROR: Unknown parameter 108 with value 3", "ERROR: Unknown parameter 500"}));
	// None of the refused calls touched the single.
	EXPECT_EQ(s, SinglePreset());
}
