#pragma once

#include <string>

namespace k1lib
{
	// The 109 parameters in catalogue order.
	enum EParam
	{
		Param_Name01 = 0,
		Param_Name02,
		Param_Name03,
		Param_Name04,
		Param_Name05,
		Param_Name06,
		Param_Name07,
		Param_Name08,
		Param_Name09,
		Param_Name10,
		Param_Volume = 10,
		Param_PolyMode,
		Param_Source2or4,
		Param_AmpModS1S2,
		Param_AmpModS3S4,
		Param_PressureToFreq,
		Param_VibratoDepth,
		Param_PressureToVibrato,
		Param_PitchBendDepth,
		Param_LfoSpeed,
		Param_LfoShape,
		Param_KeyScaleCurve,
		Param_VibWheelMode,
		Param_AutoBendDepth,
		Param_AutoBendTime,
		Param_VelToDepth,
		Param_AutoBendKeyScaleToTime,
		Param_SourceS1Mute = 27,
		Param_SourceS2Mute,
		Param_SourceS3Mute,
		Param_SourceS4Mute,
		Param_SourceS1Fine,
		Param_SourceS2Fine,
		Param_SourceS3Fine,
		Param_SourceS4Fine,
		Param_SourceS1Coarse,
		Param_SourceS2Coarse,
		Param_SourceS3Coarse,
		Param_SourceS4Coarse,
		Param_SourceS1Wave,
		Param_SourceS2Wave,
		Param_SourceS3Wave,
		Param_SourceS4Wave,
		Param_SourceS1KeyTrack,
		Param_SourceS2KeyTrack,
		Param_SourceS3KeyTrack,
		Param_SourceS4KeyTrack,
		Param_SourceS1VibABend,
		Param_SourceS2VibABend,
		Param_SourceS3VibABend,
		Param_SourceS4VibABend,
		Param_SourceS1PressureToFreq,
		Param_SourceS2PressureToFreq,
		Param_SourceS3PressureToFreq,
		Param_SourceS4PressureToFreq,
		Param_SourceS1VelCurve,
		Param_SourceS2VelCurve,
		Param_SourceS3VelCurve,
		Param_SourceS4VelCurve,
		Param_SourceS1EnvLevel,
		Param_SourceS2EnvLevel,
		Param_SourceS3EnvLevel,
		Param_SourceS4EnvLevel,
		Param_SourceS1EnvDelay,
		Param_SourceS2EnvDelay,
		Param_SourceS3EnvDelay,
		Param_SourceS4EnvDelay,
		Param_SourceS1EnvAttack,
		Param_SourceS2EnvAttack,
		Param_SourceS3EnvAttack,
		Param_SourceS4EnvAttack,
		Param_SourceS1EnvDecay,
		Param_SourceS2EnvDecay,
		Param_SourceS3EnvDecay,
		Param_SourceS4EnvDecay,
		Param_SourceS1EnvSustain,
		Param_SourceS2EnvSustain,
		Param_SourceS3EnvSustain,
		Param_SourceS4EnvSustain,
		Param_SourceS1EnvRelease,
		Param_SourceS2EnvRelease,
		Param_SourceS3EnvRelease,
		Param_SourceS4EnvRelease,
		Param_SourceS1LevelModVel,
		Param_SourceS2LevelModVel,
		Param_SourceS3LevelModVel,
		Param_SourceS4LevelModVel,
		Param_SourceS1LevelModPressure,
		Param_SourceS2LevelModPressure,
		Param_SourceS3LevelModPressure,
		Param_SourceS4LevelModPressure,
		Param_SourceS1LevelModKeyScale,
		Param_SourceS2LevelModKeyScale,
		Param_SourceS3LevelModKeyScale,
		Param_SourceS4LevelModKeyScale,
		Param_SourceS1TimeModVel,
		Param_SourceS2TimeModVel,
		Param_SourceS3TimeModVel,
		Param_SourceS4TimeModVel,
		Param_SourceS1TimeModKeyScale,
		Param_SourceS2TimeModKeyScale,
		Param_SourceS3TimeModKeyScale,
		Param_SourceS4TimeModKeyScale,
		Param_SourceS1FreqKeyScaleToFreq,
		Param_SourceS2FreqKeyScaleToFreq,
		Param_SourceS3FreqKeyScaleToFreq,
		Param_SourceS4FreqKeyScaleToFreq,
		Param_SourceMix12 = 107,
		Param_SourceMix34,
	};

	constexpr unsigned g_paramCount = 109;

	enum EType
	{
		Float = 0,
		Decibel = 1,
		Seconds = 2,
		Hertz = 3,
		Bool = 4,
		Percent = 6,
		Int = 7,
		Char = 17
	};

	// One catalogue entry.
	class CParam
	{
	public:
		// longName is the readable second part of the long name ("Velocity > Level"); empty means
		// the short name.
		CParam(const std::string& group, const std::string& name, EType type, float min, float max, float def, float step,
			const std::string& longName = std::string());

		std::string m_group;
		std::string m_name;
		EType m_type;
		float m_min;
		float m_max;
		float m_default;
		float m_range;
		float m_rangeInv;
		float m_step;
		// Readable name for hosts that show more than eight characters: the group spelled out,
		// a blank, then the long second part ("S1 Velocity > Level", "LFO Speed").
		std::string m_longName;

		// True for the types whose values are whole numbers (everything but Float and the unused ones).
		bool isInteger() const { return m_type == Decibel || m_type == Bool || m_type == Int || m_type == Char; }

		// Unit label of the entry's type ("dB", "Sec", "Hz", "%%" or empty).
		const char* getUnitLabel() const;

		// Group immediately followed by the name ("S1Fine", "Mix 1/2", "AM 1/2"): the name hosts
		// get, which they cut to eight characters (seven in a short label); the first seven tell
		// every parameter apart.
		std::string getDisplayName() const { return m_group + m_name; }

		// Display text of a value given in parameter units.
		static std::string formatValue(EParam param, float value);

		// Enumerator name, for example "Param_LfoShape".
		static const std::string& getEnumString(EParam param);
	};

	extern const CParam g_params[g_paramCount];
	extern const std::string g_paramEnumStrings[g_paramCount];

	inline std::string formatValue(EParam param, float value)
	{
		return CParam::formatValue(param, value);
	}
}
