#pragma once

// What the LV2 plug-in, its panel and the generator of its description agree on: the URIs, the
// port numbers and the values of the parameter ports.
//
// Parameter ports carry the parameter's own value (its unit, its range: 0..99, -24..24 semitones,
// a switch as 0 or 1), where the facade works in 0..1. Whole-number parameters cross as whole
// numbers, so that a host's integer slider and the panel's knob name the same value.

#include <cmath>
#include <cstdint>

#include "k1lib/params/parameter.h"

namespace q7lv2
{
	constexpr const char* PluginUri = "urn:q7r:instrument";
	constexpr const char* UiUri = "urn:q7r:instrument#panel";
	// The state key under which the bank chunk is kept (an atom:Chunk).
	constexpr const char* BankChunkUri = "urn:q7r:instrument#bank";
	constexpr const char* BinaryName = "Q7r.so";

	enum Port : uint32_t
	{
		Port_MidiIn = 0,
		Port_MidiOut,
		Port_AudioLeft,
		Port_AudioRight,
		Port_FirstParameter,
		Port_Count = Port_FirstParameter + k1lib::g_paramCount
	};

	// Room in the host's MIDI output buffer the plug-in asks for: the largest reply (a dump of
	// every bank) several times over.
	constexpr uint32_t MidiOutMinimumSize = 256 * 1024;

	inline uint32_t parameterPort(k1lib::EParam p)
	{
		return Port_FirstParameter + static_cast<uint32_t>(p);
	}

	// The port value of a normalised value.
	inline float toPortValue(k1lib::EParam p, float normalised)
	{
		const k1lib::CParam& param = k1lib::g_params[p];
		const float plain = normalised * param.m_range + param.m_min;
		return param.isInteger() ? std::round(plain) : plain;
	}

	// The normalised value of a port value, kept within the parameter's range; whole-number
	// parameters take the nearest whole number (a switch is on from 0.5).
	inline float fromPortValue(k1lib::EParam p, float value)
	{
		const k1lib::CParam& param = k1lib::g_params[p];
		const float plain = param.isInteger() ? std::round(value) : value;
		const float normalised = (plain - param.m_min) * param.m_rangeInv;
		return normalised < 0.0f ? 0.0f : (normalised > 1.0f ? 1.0f : normalised);
	}
}
