// Translation between catalogue parameters, single fields and the instrument's parameter numbers.
#include "parameterConverter.h"

#include <utility>

#include "k1lib/log/logging.h"

namespace k1lib
{
	namespace
	{
		// Signed parameters are stored as value + 50: -50 is stored as 0, +50 as 100.
		constexpr int Offset = 50; // stored value of a centred signed field

		// The 20 per-source parameter groups of the catalogue (parameters 27..106, four each).
		enum SourceGroup
		{
			// Order follows the catalogue, so the group is (parameter - 27) / 4 and the source
			// (parameter - 27) % 4: Param_SourceS3Wave, 41, gives 14 / 4 = 3, G_Wave, and 14 % 4 =
			// 2, the third source.
			G_Mute,
			G_Fine,
			G_Coarse,
			G_Wave,
			G_KeyTrack,
			G_VibABend,
			G_PressureToFreq,
			G_VelCurve,
			G_EnvLevel,
			G_EnvDelay,
			G_EnvAttack,
			G_EnvDecay,
			G_EnvSustain,
			G_EnvRelease,
			G_LevelModVel,
			G_LevelModPressure,
			G_LevelModKeyScale,
			G_TimeModVel,
			G_TimeModKeyScale,
			G_FreqKeyScaleToFreq,
			// Number of groups, 20; it sizes g_sourceGroupCursors and sets the end of the source
			// range.
			G_Count
		};

		constexpr unsigned FirstSourceParam = Param_SourceS1Mute;
		// 27 + 80 = 107, the first mix parameter, which is not per-source.
		constexpr unsigned EndSourceParam = FirstSourceParam + G_Count * 4; // 107

		// The instrument's parameter numbers.
		enum Cursor : ParameterCursor
		{
			// No instrument number; toCursor returns it for mute and for any parameter it cannot
			// map.
			C_None = 0,
			C_Volume = 3,
			C_Name01 = 4,
			C_Name10 = 13,
			C_SourceMode = 14,
			C_VibratoDepth = 15,
			C_LfoSpeed = 16,
			C_LfoShape = 17,
			C_PressureToVibrato = 18,
			C_VibWheelMode = 19,
			C_AutoBendDepth = 20,
			C_AutoBendTime = 21,
			C_VelToDepth = 22,
			C_AutoBendKeyScaleToTime = 23,
			C_PressureToFreq = 24,
			C_PitchBendDepth = 25,
			C_KeyScaleCurve = 26,
			C_PolyMode = 27,
			C_Coarse = 28,
			// Read and written as the same coarse field as C_Coarse.
			C_CoarseAlt = 29,
			C_Fine = 30,
			C_KeyTrack = 31,
			C_VibABend = 32,
			C_SourcePressureToFreq = 33,
			C_FreqKeyScaleToFreq = 34,
			C_Wave = 35,
			C_AmpModS1S2 = 36,
			C_AmpModS3S4 = 37,
			// Numbers 36 and 37 lie between the two per-source ranges, and 38 to 40 have no
			// enumerator, so singleField and isSourceCursor reject them.
			C_EnvLevel = 41,
			C_EnvDelay = 42,
			C_EnvAttack = 43,
			C_EnvDecay = 44,
			C_EnvSustain = 45,
			C_EnvRelease = 46,
			C_VelCurve = 47,
			C_LevelModVel = 48,
			C_LevelModPressure = 49,
			C_LevelModKeyScale = 50,
			C_TimeModVel = 51,
			C_TimeModKeyScale = 52
		};

		// Indexed by SourceGroup; G_Mute maps to C_None.
		constexpr ParameterCursor g_sourceGroupCursors[G_Count] = {C_None, C_Fine, C_Coarse, C_Wave, C_KeyTrack, C_VibABend,
			C_SourcePressureToFreq, C_VelCurve, C_EnvLevel, C_EnvDelay, C_EnvAttack, C_EnvDecay, C_EnvSustain, C_EnvRelease, C_LevelModVel,
			C_LevelModPressure, C_LevelModKeyScale, C_TimeModVel, C_TimeModKeyScale, C_FreqKeyScaleToFreq};

		bool isSourceParam(unsigned p)
		{
			return p >= FirstSourceParam && p < EndSourceParam;
		}
		SourceGroup groupOf(unsigned p)
		{
			// Meaningful only for source parameters; callers check isSourceParam first.
			return static_cast<SourceGroup>((p - FirstSourceParam) / 4);
		}
		unsigned sourceOf(unsigned p)
		{
			return (p - FirstSourceParam) % 4;
		}

		// Source field of a group that is stored as a plain number (all but mute, wave and the switches).
		template <typename Source> auto sourceNumber(Source& s, SourceGroup g) -> decltype(&s.fine)
		{
			// Returns a pointer into s, const when s is const, so getValue and toSingle share one
			// table; nullptr for mute, wave and the three switches, which callers handle before
			// reaching here.
			switch (g)
			{
			case G_Fine: return &s.fine;
			case G_Coarse: return &s.coarse;
			case G_VelCurve: return &s.velCurve;
			case G_EnvLevel: return &s.envLevel;
			case G_EnvDelay: return &s.envDelay;
			case G_EnvAttack: return &s.envAttack;
			case G_EnvDecay: return &s.envDecay;
			case G_EnvSustain: return &s.envSustain;
			case G_EnvRelease: return &s.envRelease;
			case G_LevelModVel: return &s.levelModVel;
			case G_LevelModPressure: return &s.levelModPressure;
			case G_LevelModKeyScale: return &s.levelModKeyScale;
			case G_TimeModVel: return &s.timeModVel;
			case G_TimeModKeyScale: return &s.timeModKeyScale;
			case G_FreqKeyScaleToFreq: return &s.freqKeyScaleToFreq;
			default: return nullptr;
			}
		}

		// The three on/off groups, stored as bool; nullptr for any other group, which sends
		// callers on to sourceNumber.
		template <typename Source> auto sourceSwitch(Source& s, SourceGroup g) -> decltype(&s.keyTrack)
		{
			switch (g)
			{
			case G_KeyTrack: return &s.keyTrack;
			case G_VibABend: return &s.vibABend;
			case G_PressureToFreq: return &s.pressureToFreq;
			default: return nullptr;
			}
		}

		bool hasOffset(SourceGroup g)
		{
			// Fine and the six modulation groups from LevelModVel to FreqKeyScaleToFreq are signed
			// and stored with the 50 offset; the other numeric groups are stored as shown.
			return g == G_Fine || (g >= G_LevelModVel && g <= G_FreqKeyScaleToFreq);
		}

		// Common field of parameters 10..26 (volume aside) stored as a byte with offset 50.
		template <typename Single> auto commonOffsetByte(Single& s, unsigned p) -> decltype(&s.pressureToFreq)
		{
			// Same pointer pattern as sourceNumber, for the six common fields that carry the 50
			// offset.
			switch (p)
			{
			case Param_PressureToFreq: return &s.pressureToFreq;
			case Param_VibratoDepth: return &s.vibratoDepth;
			case Param_PressureToVibrato: return &s.pressureToVibrato;
			case Param_AutoBendDepth: return &s.autoBendDepth;
			case Param_VelToDepth: return &s.velToDepth;
			case Param_AutoBendKeyScaleToTime: return &s.autoBendKeyScaleToTime;
			default: return nullptr;
			}
		}

		// Common bytes stored as shown, without offset.
		template <typename Single> auto commonPlainByte(Single& s, unsigned p) -> decltype(&s.lfoSpeed)
		{
			switch (p)
			{
			case Param_LfoSpeed: return &s.lfoSpeed;
			case Param_AutoBendTime: return &s.autoBendTime;
			default: return nullptr;
			}
		}

		// Common choices kept as int32_t and stored as shown; Param_Source2or4 maps to sourceMode.
		template <typename Single> auto commonNumber(Single& s, unsigned p) -> decltype(&s.polyMode)
		{
			switch (p)
			{
			case Param_PolyMode: return &s.polyMode;
			case Param_Source2or4: return &s.sourceMode;
			case Param_AmpModS1S2: return &s.ampModS1S2;
			case Param_AmpModS3S4: return &s.ampModS3S4;
			case Param_PitchBendDepth: return &s.pitchBendDepth;
			case Param_LfoShape: return &s.lfoShape;
			case Param_KeyScaleCurve: return &s.keyScaleCurve;
			case Param_VibWheelMode: return &s.vibWheelMode;
			default: return nullptr;
			}
		}

		// Single-level fields addressed by a cursor, with the largest raw value each accepts.
		template <typename Single> struct CursorField
		{
			// For a known cursor exactly one of number and byte is set; both null means the cursor
			// names no single-level field.
			decltype(&std::declval<Single&>().polyMode) number = nullptr;
			decltype(&std::declval<Single&>().volume) byte = nullptr;
			int max = 255;
		};

		template <typename Single> CursorField<Single> singleField(Single& s, ParameterCursor c)
		{
			switch (c)
			{
			// Byte fields keep the default max of 255, so any raw byte is stored as sent,
			// including offset-encoded ones.
			case C_Volume: return {nullptr, &s.volume};
			case C_VibratoDepth: return {nullptr, &s.vibratoDepth};
			case C_LfoSpeed: return {nullptr, &s.lfoSpeed};
			case C_LfoShape: return {&s.lfoShape, nullptr, 3};
			case C_PressureToVibrato: return {nullptr, &s.pressureToVibrato};
			case C_VibWheelMode: return {&s.vibWheelMode, nullptr, 1};
			case C_AutoBendDepth: return {nullptr, &s.autoBendDepth};
			case C_AutoBendTime: return {nullptr, &s.autoBendTime};
			case C_VelToDepth: return {nullptr, &s.velToDepth};
			case C_AutoBendKeyScaleToTime: return {nullptr, &s.autoBendKeyScaleToTime};
			case C_PressureToFreq: return {nullptr, &s.pressureToFreq};
			// a bend range above 12 could not be stored in a dump
			case C_PitchBendDepth: return {&s.pitchBendDepth, nullptr, 12};
			case C_KeyScaleCurve: return {&s.keyScaleCurve, nullptr, 4};
			case C_PolyMode: return {&s.polyMode, nullptr, 2};
			case C_AmpModS1S2: return {&s.ampModS1S2, nullptr, 2};
			case C_AmpModS3S4: return {&s.ampModS3S4, nullptr, 2};
			// Unknown cursors leave both pointers null, which callers treat as not handled.
			default: return {};
			}
		}

		bool isSourceCursor(ParameterCursor c)
		{
			// Per-source numbers are 28..35 and 41..52; 36 and 37, the amplitude modulation pair,
			// lie between them but are common.
			return (c >= C_Coarse && c <= C_Wave) || (c >= C_EnvLevel && c <= C_TimeModKeyScale);
		}
	}

	// Stores a raw byte from a parameter change into one source, with no offset or range
	// conversion: a raw 50 for Fine stays 50, which getValue later reads as 0. Switches become
	// true for any nonzero byte, and only the velocity curve is range-checked, 0..7. Other cursors
	// return false and leave the source unchanged.
	bool toSingleSource(SingleSource& source, const ParameterChange& change)
	{
		const uint8_t v = change.value;
		switch (change.parameter)
		{
		case C_Coarse:
		case C_CoarseAlt: source.coarse = v; return true;
		case C_Fine: source.fine = v; return true;
		case C_KeyTrack: source.keyTrack = v != 0; return true;
		case C_VibABend: source.vibABend = v != 0; return true;
		case C_SourcePressureToFreq: source.pressureToFreq = v != 0; return true;
		case C_FreqKeyScaleToFreq: source.freqKeyScaleToFreq = v; return true;
		case C_Wave: source.wave = v; return true;
		case C_EnvLevel: source.envLevel = v; return true;
		case C_EnvDelay: source.envDelay = v; return true;
		case C_EnvAttack: source.envAttack = v; return true;
		case C_EnvDecay: source.envDecay = v; return true;
		case C_EnvSustain: source.envSustain = v; return true;
		case C_EnvRelease: source.envRelease = v; return true;
		case C_VelCurve:
			if (v >= 8)
				return false;
			source.velCurve = v;
			return true;
		case C_LevelModVel: source.levelModVel = v; return true;
		case C_LevelModPressure: source.levelModPressure = v; return true;
		case C_LevelModKeyScale: source.levelModKeyScale = v; return true;
		case C_TimeModVel: source.timeModVel = v; return true;
		case C_TimeModKeyScale: source.timeModKeyScale = v; return true;
		default: return false;
		}
	}

	// Counterpart of toSingleSource for the same cursor set: the raw stored value, or false with
	// out untouched for any other cursor.
	bool fromSingleSource(uint8_t& out, const SingleSource& source, ParameterCursor cursor)
	{
		int32_t v;
		switch (cursor)
		{
		case C_Coarse:
		case C_CoarseAlt: v = source.coarse; break;
		case C_Fine: v = source.fine; break;
		case C_KeyTrack: v = source.keyTrack ? 1 : 0; break;
		case C_VibABend: v = source.vibABend ? 1 : 0; break;
		case C_SourcePressureToFreq: v = source.pressureToFreq ? 1 : 0; break;
		case C_FreqKeyScaleToFreq: v = source.freqKeyScaleToFreq; break;
		case C_Wave: v = source.wave; break;
		case C_EnvLevel: v = source.envLevel; break;
		case C_EnvDelay: v = source.envDelay; break;
		case C_EnvAttack: v = source.envAttack; break;
		case C_EnvDecay: v = source.envDecay; break;
		case C_EnvSustain: v = source.envSustain; break;
		case C_EnvRelease: v = source.envRelease; break;
		case C_VelCurve: v = source.velCurve; break;
		case C_LevelModVel: v = source.levelModVel; break;
		case C_LevelModPressure: v = source.levelModPressure; break;
		case C_LevelModKeyScale: v = source.levelModKeyScale; break;
		case C_TimeModVel: v = source.timeModVel; break;
		case C_TimeModKeyScale: v = source.timeModKeyScale; break;
		default: return false;
		}
		// Keeps only the low eight bits: a stored 300 would come out as 44.
		out = static_cast<uint8_t>(v);
		return true;
	}

	// Reads a parameter in catalogue units, trying each field family in turn: name characters,
	// volume, offset common bytes, plain common bytes, common numbers, then per-source fields. A
	// parameter in none of them logs a warning and returns false.
	bool ParameterConverter::getValue(int& out, EParam param, const SinglePreset& single)
	{
		const unsigned p = static_cast<unsigned>(param);

		if (p <= Param_Name10)
		{
			// Name bytes are read as signed, so a byte above 127 gives a negative value.
			out = static_cast<int8_t>(single.name[p]);
			return true;
		}
		if (p == Param_Volume)
		{
			// Stored 0..99, shown 1..100: stored 99 gives 100.
			out = single.volume + 1;
			return true;
		}
		if (const uint8_t* b = commonOffsetByte(single, p))
		{
			// Stored 40 gives -10.
			out = *b - Offset;
			return true;
		}
		if (const uint8_t* b = commonPlainByte(single, p))
		{
			out = *b;
			return true;
		}
		if (const int32_t* n = commonNumber(single, p))
		{
			out = *n;
			return true;
		}
		if (isSourceParam(p))
		{
			const SourceGroup g = groupOf(p);
			const unsigned index = sourceOf(p);
			const SingleSource& src = single.sources[index];
			// Mute lives in the preset's sourceMute array, not in the source, and wave is a plain
			// byte; the rest subtract the offset where hasOffset says so: S2 Fine stored 45 gives
			// -5, S2 EnvAttack stored 45 gives 45.
			if (g == G_Mute)
				out = single.sourceMute[index] ? 1 : 0;
			else if (g == G_Wave)
				out = src.wave;
			else if (const bool* sw = sourceSwitch(src, g))
				out = *sw ? 1 : 0;
			else
				out = *sourceNumber(src, g) - (hasOffset(g) ? Offset : 0);
			return true;
		}
		K1_WARN("ERROR: Unknown parameter " << p);
		return false;
	}

	// Inverse of getValue, adding the same offsets: value -10 for PressureToFreq is stored as 40.
	// The value is not range-checked, and byte fields keep its low eight bits.
	bool ParameterConverter::toSingle(SinglePreset& single, EParam param, int value)
	{
		const unsigned p = static_cast<unsigned>(param);

		// the name changes only through renaming
		if (p <= Param_Name10)
			return true;
		if (p == Param_Volume)
		{
			// Value 1..100 becomes 0..99; value 0 wraps to 255.
			single.volume = static_cast<uint8_t>(value - 1);
			return true;
		}
		if (uint8_t* b = commonOffsetByte(single, p))
		{
			*b = static_cast<uint8_t>(value + Offset);
			return true;
		}
		if (uint8_t* b = commonPlainByte(single, p))
		{
			*b = static_cast<uint8_t>(value);
			return true;
		}
		if (int32_t* n = commonNumber(single, p))
		{
			*n = value;
			return true;
		}
		if (isSourceParam(p))
		{
			const SourceGroup g = groupOf(p);
			const unsigned index = sourceOf(p);
			SingleSource& src = single.sources[index];
			// Any nonzero value sets mute or a switch.
			if (g == G_Mute)
				single.sourceMute[index] = value != 0;
			else if (g == G_Wave)
				src.wave = static_cast<uint8_t>(value);
			else if (bool* sw = sourceSwitch(src, g))
				*sw = value != 0;
			else
				*sourceNumber(src, g) = value + (hasOffset(g) ? Offset : 0);
			return true;
		}
		K1_WARN("ERROR: Unknown parameter " << p << " with value " << value);
		return false;
	}

	// Applies an instrument parameter change with raw values. Per-source cursors go to the source
	// named by change.source, name cursors set one character, source mode becomes 0 or 1, and the
	// other single-level cursors are checked against their max. A source above 3, an unknown
	// cursor or a value over the limit returns false with the preset unchanged.
	bool ParameterConverter::toSingle(SinglePreset& single, const ParameterChange& change)
	{
		const ParameterCursor c = change.parameter;
		if (isSourceCursor(c))
		{
			// Sources are numbered 0..3.
			if (change.source > 3)
				return false;
			return toSingleSource(single.sources[change.source], change);
		}
		if (c >= C_Name01 && c <= C_Name10)
		{
			// Cursor 4 writes name[0], cursor 13 writes name[9].
			single.name[c - C_Name01] = static_cast<char>(change.value);
			return true;
		}
		if (c == C_SourceMode)
		{
			single.sourceMode = change.value != 0 ? 1 : 0;
			return true;
		}
		const auto f = singleField(single, c);
		if (!f.number && !f.byte)
			return false;
		// LFO shape 4 is refused, since its max is 3.
		if (change.value > f.max)
			return false;
		if (f.number)
			*f.number = change.value;
		else
			*f.byte = change.value;
		return true;
	}

	// Reads the raw byte for a cursor, the counterpart of toSingle with a change; true means the
	// value may be sent back.
	bool ParameterConverter::fromSingle(uint8_t& out, const SinglePreset& single, ParameterCursor cursor, uint8_t source)
	{
		if (isSourceCursor(cursor))
		{
			if (source > 3)
				return false;
			return fromSingleSource(out, single.sources[source], cursor);
		}
		if (cursor >= C_Name01 && cursor <= C_Name10)
		{
			out = static_cast<uint8_t>(single.name[cursor - C_Name01]);
			return true;
		}
		if (cursor == C_SourceMode)
		{
			out = static_cast<uint8_t>(single.sourceMode);
			return true;
		}
		const auto f = singleField(single, cursor);
		if (!f.number && !f.byte)
			return false;
		// Number fields keep their low byte; byte fields are copied as they are.
		out = f.number ? static_cast<uint8_t>(*f.number) : *f.byte;
		// amplitude modulation is never echoed: swapping sources is the receiver's business
		return cursor != C_AmpModS1S2 && cursor != C_AmpModS3S4;
	}

	// Maps a catalogue parameter to the instrument's number. For per-source parameters, source is
	// set to 0..3; it is left untouched otherwise. Mute, the mix pair and unknown parameters give
	// C_None.
	ParameterCursor ParameterConverter::toCursor(uint8_t& source, EParam param)
	{
		const unsigned p = static_cast<unsigned>(param);
		if (p <= Param_Name10)
			return static_cast<ParameterCursor>(C_Name01 + p);
		if (isSourceParam(p))
		{
			source = static_cast<uint8_t>(sourceOf(p));
			// Param_SourceS3Wave, 41, sets source 2 and returns the G_Wave cursor, 35.
			return g_sourceGroupCursors[groupOf(p)];
		}
		switch (p)
		{
		case Param_Volume: return C_Volume;
		case Param_PolyMode: return C_PolyMode;
		case Param_Source2or4: return C_SourceMode;
		case Param_AmpModS1S2: return C_AmpModS1S2;
		case Param_AmpModS3S4: return C_AmpModS3S4;
		case Param_PressureToFreq: return C_PressureToFreq;
		case Param_VibratoDepth: return C_VibratoDepth;
		case Param_PressureToVibrato: return C_PressureToVibrato;
		case Param_PitchBendDepth: return C_PitchBendDepth;
		case Param_LfoSpeed: return C_LfoSpeed;
		case Param_LfoShape: return C_LfoShape;
		case Param_KeyScaleCurve: return C_KeyScaleCurve;
		case Param_VibWheelMode: return C_VibWheelMode;
		case Param_AutoBendDepth: return C_AutoBendDepth;
		case Param_AutoBendTime: return C_AutoBendTime;
		case Param_VelToDepth: return C_VelToDepth;
		case Param_AutoBendKeyScaleToTime: return C_AutoBendKeyScaleToTime;
		default: return C_None;
		}
	}
}
