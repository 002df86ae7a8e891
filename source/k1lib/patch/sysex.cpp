// The K1 record codec: checksum, names, single and multi records.
#include "sysex.h"

#include <cstring>

#include "k1lib/log/logging.h"

namespace k1lib
{
	namespace Sysex
	{
		namespace
		{
			// Single record layout: common bytes, then one base byte per source parameter (+ source index).
			enum SingleOffset : unsigned
			{
				// Common fields take one byte each from offset 0, and the name takes ten bytes.
				S_Name = 0,
				S_Volume = 10,
				S_Modes = 11,
				S_PressureToFreq = 12,
				S_VibratoDepth = 13,
				S_PressureToVibrato = 14,
				S_PitchBendDepth = 15,
				S_LfoSpeed = 16,
				S_LfoFlags = 17,
				S_AutoBendDepth = 18,
				S_AutoBendTime = 19,
				S_VelToDepth = 20,
				S_AutoBendKeyScaleToTime = 21,
				S_Mute = 22,
				// From here each source field takes four consecutive bytes, one per source, read
				// at base + s. So S_Coarse = S_Fine + 4.
				S_Fine = 23,
				S_Coarse = 27,
				S_Wave = 31,
				S_SourceFlags = 35,
				S_EnvLevel = 39,
				S_EnvDelay = 43,
				S_EnvAttack = 47,
				S_EnvDecay = 51,
				S_EnvSustain = 55,
				S_EnvRelease = 59,
				S_LevelModVel = 63,
				S_LevelModPressure = 67,
				S_LevelModKeyScale = 71,
				S_TimeModVel = 75,
				S_TimeModKeyScale = 79,
				S_FreqKeyScaleToFreq = 83,
				// The checksum covers the 87 bytes before it, so a single record is 88 bytes long.
				S_Checksum = 87
			};

			// Multi record layout: each section field takes eight consecutive bytes.
			enum MultiOffset : unsigned
			{
				M_Name = 0,
				M_Volume = 10,
				// Each section field takes eight consecutive bytes, one per section, read at base
				// + k.
				M_Single = 11,
				M_ZoneLow = 19,
				M_ZoneHigh = 27,
				M_ChannelVel = 35,
				M_Modes = 43,
				M_Transpose = 51,
				M_Tune = 59,
				M_Level = 67,
				// The checksum covers the 75 bytes before it, making a multi record 76 bytes long.
				M_Checksum = 75
			};

			// Ten name bytes in a record; the structures keep an eleventh char for the NUL.
			constexpr unsigned NameLength = 10;

			// Every byte inside a dump must be a 7-bit data byte.
			uint8_t data7(int32_t v)
			{
				// Keeps the low seven bits. For example, 200 becomes 72 and -1 becomes 0x7f.
				return static_cast<uint8_t>(v & 0x7f);
			}
		}

		uint8_t getChecksum(const uint8_t* data, unsigned length)
		{
			// The sum starts at 0xa5 and keeps only its low seven bits. For example, data 10 20
			// gives 0xa5 + 0x30 = 0xd5, which yields 0x55.
			unsigned sum = 0xa5;
			for (unsigned i = 0; i < length; ++i)
				sum += data[i];
			return static_cast<uint8_t>(sum & 0x7f);
		}

		bool readName(char* dst, const uint8_t* src, unsigned length)
		{
			// dst must hold length + 1 bytes. Copying stops at the first zero byte, and trailing
			// spaces and NULs are then cleared, so "PIANO     " reads as "PIANO". The result is
			// false for an empty or all-space name.
			std::memset(dst, 0, length + 1);
			for (unsigned i = 0; i < length && src[i] != 0; ++i)
				dst[i] = static_cast<char>(src[i]);
			for (unsigned i = length; i > 0 && (dst[i - 1] == ' ' || dst[i - 1] == 0); --i)
				dst[i - 1] = 0;
			return dst[0] != 0;
		}

		void writeName(uint8_t* dst, const char* name, unsigned length)
		{
			// Writes exactly length bytes, padded with spaces and with no terminator. Characters
			// of 0x80 or more become spaces.
			std::memset(dst, ' ', length);
			for (unsigned i = 0; i < length && name[i] != 0; ++i)
			{
				const auto c = static_cast<uint8_t>(name[i]);
				// a dump carries 7-bit bytes only
				dst[i] = c < 0x80 ? c : ' ';
			}
		}

		bool readSingle(SinglePreset& single, const uint8_t* record)
		{
			// The checksum is checked before anything is stored, so a corrupt record leaves single
			// untouched. The later range failures return after some fields are already filled.
			const uint8_t checksum = getChecksum(record, S_Checksum);
			if (checksum != record[S_Checksum])
			{
				K1_WARN("Invalid checksum, expected " << static_cast<int>(checksum) << " but got " << static_cast<int>(record[S_Checksum]));
				return false;
			}

			readName(single.name, record + S_Name, NameLength);

			single.volume = record[S_Volume];

			// Bits 0-1 hold the poly mode, bit 2 the source mode, bits 3-4 and 5-6 the two amp-mod
			// pairs. For example, 0x2d decodes to 1, 1, 1, 1.
			const uint8_t modes = record[S_Modes];
			single.polyMode = modes & 0x03;
			single.sourceMode = (modes >> 2) & 0x01;
			single.ampModS1S2 = (modes >> 3) & 0x03;
			single.ampModS3S4 = (modes >> 5) & 0x03;

			single.pressureToFreq = record[S_PressureToFreq];
			single.vibratoDepth = record[S_VibratoDepth];
			single.pressureToVibrato = record[S_PressureToVibrato];

			// Only the low four bits count; values 13 to 15 reject the whole record.
			single.pitchBendDepth = record[S_PitchBendDepth] & 0x0f;
			if (single.pitchBendDepth > 12)
			{
				K1_WARN("Invalid pitch bend range, valid is 0-12 but got " << single.pitchBendDepth);
				return false;
			}

			single.lfoSpeed = record[S_LfoSpeed];

			const uint8_t lfo = record[S_LfoFlags];
			single.lfoShape = lfo & 0x03;
			single.keyScaleCurve = (lfo >> 2) & 0x07;
			single.vibWheelMode = (lfo >> 5) & 0x03;
			// Unlike the other range checks, this one keeps the record and drops the value to its
			// bit 0, so 3 becomes 1 and 2 becomes 0.
			if (single.vibWheelMode > 1)
			{
				K1_WARN("Invalid vibrato wheel mode, needs to be 0 or 1 but got " << single.vibWheelMode);
				single.vibWheelMode &= 1;
			}

			single.autoBendDepth = record[S_AutoBendDepth];
			single.autoBendTime = record[S_AutoBendTime];
			single.velToDepth = record[S_VelToDepth];
			single.autoBendKeyScaleToTime = record[S_AutoBendKeyScaleToTime];

			const uint8_t mute = record[S_Mute];
			if (mute & 0xf0)
			{
				K1_WARN("Invalid sources mute flags, allowed are 0000xxxx but got " << static_cast<int>(mute));
				return false;
			}
			// Bit s of the mute byte mutes source s.
			for (unsigned s = 0; s < 4; ++s)
				single.sourceMute[s] = (mute >> s) & 1;

			for (unsigned s = 0; s < 4; ++s)
			{
				SingleSource& src = single.sources[s];
				const uint8_t flags = record[S_SourceFlags + s];
				src.fine = record[S_Fine + s];
				src.coarse = record[S_Coarse + s];
				// The wave number has eight bits. The low seven come from the wave byte and bit 7
				// from bit 0 of the source flags, so wave byte 0x05 with that flag set gives 133.
				src.wave = static_cast<uint8_t>((record[S_Wave + s] & 0x7f) | ((flags & 0x01) << 7));
				src.keyTrack = flags & 0x02;
				src.vibABend = flags & 0x04;
				src.pressureToFreq = flags & 0x08;
				src.velCurve = flags >> 4;
				src.envLevel = record[S_EnvLevel + s];
				src.envDelay = record[S_EnvDelay + s];
				src.envAttack = record[S_EnvAttack + s];
				src.envDecay = record[S_EnvDecay + s];
				src.envSustain = record[S_EnvSustain + s];
				src.envRelease = record[S_EnvRelease + s];
				src.levelModVel = record[S_LevelModVel + s];
				src.levelModPressure = record[S_LevelModPressure + s];
				src.levelModKeyScale = record[S_LevelModKeyScale + s];
				src.timeModVel = record[S_TimeModVel + s];
				src.timeModKeyScale = record[S_TimeModKeyScale + s];
				src.freqKeyScaleToFreq = record[S_FreqKeyScaleToFreq + s];
			}
			return true;
		}

		bool writeSingle(uint8_t* record, const SinglePreset& single)
		{
			// Valid fields are within their bit widths; masking keeps a dump framed even for values
			// that arrived unchecked (for example through parameter-change messages).
			writeName(record + S_Name, single.name, NameLength);

			record[S_Volume] = data7(single.volume);
			// This mirrors the bit layout readSingle decodes, so a decoded single written back
			// yields the same bytes.
			record[S_Modes] = static_cast<uint8_t>((single.polyMode & 0x03) | ((single.sourceMode & 0x01) << 2) |
				((single.ampModS1S2 & 0x03) << 3) | ((single.ampModS3S4 & 0x03) << 5));
			record[S_PressureToFreq] = data7(single.pressureToFreq);
			record[S_VibratoDepth] = data7(single.vibratoDepth);
			record[S_PressureToVibrato] = data7(single.pressureToVibrato);
			record[S_PitchBendDepth] = static_cast<uint8_t>(single.pitchBendDepth & 0x0f);
			record[S_LfoSpeed] = data7(single.lfoSpeed);
			record[S_LfoFlags] =
				static_cast<uint8_t>((single.lfoShape & 0x03) | ((single.keyScaleCurve & 0x07) << 2) | ((single.vibWheelMode & 0x03) << 5));
			record[S_AutoBendDepth] = data7(single.autoBendDepth);
			record[S_AutoBendTime] = data7(single.autoBendTime);
			record[S_VelToDepth] = data7(single.velToDepth);
			record[S_AutoBendKeyScaleToTime] = data7(single.autoBendKeyScaleToTime);

			uint8_t mute = 0;
			for (unsigned s = 0; s < 4; ++s)
				mute |= static_cast<uint8_t>((single.sourceMute[s] ? 1 : 0) << s);
			// Only bits 0-3 can be set here, which readSingle's mute check requires.
			record[S_Mute] = mute;

			for (unsigned s = 0; s < 4; ++s)
			{
				const SingleSource& src = single.sources[s];
				record[S_Fine + s] = data7(src.fine);
				record[S_Coarse + s] = data7(src.coarse);
				record[S_Wave + s] = data7(src.wave);
				// Bit 7 of the wave moves to flag bit 0, matching readSingle, and the velocity
				// curve keeps three bits in bits 4-6.
				record[S_SourceFlags + s] = static_cast<uint8_t>((src.wave >> 7) | (src.keyTrack ? 0x02 : 0) | (src.vibABend ? 0x04 : 0) |
					(src.pressureToFreq ? 0x08 : 0) | ((src.velCurve & 0x07) << 4));
				record[S_EnvLevel + s] = data7(src.envLevel);
				record[S_EnvDelay + s] = data7(src.envDelay);
				record[S_EnvAttack + s] = data7(src.envAttack);
				record[S_EnvDecay + s] = data7(src.envDecay);
				record[S_EnvSustain + s] = data7(src.envSustain);
				record[S_EnvRelease + s] = data7(src.envRelease);
				record[S_LevelModVel + s] = data7(src.levelModVel);
				record[S_LevelModPressure + s] = data7(src.levelModPressure);
				record[S_LevelModKeyScale + s] = data7(src.levelModKeyScale);
				record[S_TimeModVel + s] = data7(src.timeModVel);
				record[S_TimeModKeyScale + s] = data7(src.timeModKeyScale);
				record[S_FreqKeyScaleToFreq + s] = data7(src.freqKeyScaleToFreq);
			}

			// The checksum must be computed last, over the bytes written above; record must hold
			// 88 bytes.
			record[S_Checksum] = getChecksum(record, S_Checksum);
			return true;
		}

		bool readMulti(MultiPreset& multi, const uint8_t* record)
		{
			// The same checksum rule as singles, over the 75 bytes before M_Checksum. Nothing is
			// stored when it fails.
			const uint8_t checksum = getChecksum(record, M_Checksum);
			if (checksum != record[M_Checksum])
			{
				K1_WARN("Invalid checksum, expected " << static_cast<int>(checksum) << " but got " << static_cast<int>(record[M_Checksum]));
				return false;
			}

			readName(multi.name, record + M_Name, NameLength);
			multi.volume = record[M_Volume];

			for (unsigned k = 0; k < 8; ++k)
			{
				MultiSection& section = multi.sections[k];
				// Bits 0-2 give the single within its bank and bits 3-5 the bank. For example,
				// 0x1a is single 2 of bank 3.
				section.singleNumber = record[M_Single + k] & 0x07;
				section.singleBank = (record[M_Single + k] >> 3) & 0x07;
				section.zoneLow = record[M_ZoneLow + k];
				section.zoneHigh = record[M_ZoneHigh + k];
				// The channel sits in the low four bits and the velocity switch in bits 4-5 of the
				// same byte.
				section.channel = record[M_ChannelVel + k] & 0x0f;
				section.velSwitch = (record[M_ChannelVel + k] >> 4) & 0x03;
				section.unused = 0;
				section.mode1 = record[M_Modes + k] & 0x0f;
				section.mode2 = (record[M_Modes + k] >> 4) & 0x03;
				// Transpose and tune keep their stored offset values, unlike the single fields,
				// and are not range-checked beyond the checksum.
				section.transpose = record[M_Transpose + k];
				section.tune = record[M_Tune + k];
				section.level = record[M_Level + k];
			}
			return true;
		}
	}
}
