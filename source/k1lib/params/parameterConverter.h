#pragma once

#include <cstdint>

#include "parameter.h"
#include "k1lib/patch/singlePreset.h"
#include "k1lib/patch/sysex.h"

namespace k1lib
{
	// The instrument's own parameter number, as carried by parameter-change messages.
	using ParameterCursor = uint8_t;

	using ParameterChange = Sysex::SysexResult::ParameterChange;

	bool toSingleSource(SingleSource& source, const ParameterChange& change);
	bool fromSingleSource(uint8_t& out, const SingleSource& source, ParameterCursor cursor);

	// Translates between catalogue parameters, single fields and parameter cursors.
	class ParameterConverter
	{
	public:
		static bool getValue(int& out, EParam param, const SinglePreset& single);
		static bool toSingle(SinglePreset& single, EParam param, int value);
		static bool toSingle(SinglePreset& single, const ParameterChange& change);
		static bool fromSingle(uint8_t& out, const SinglePreset& single, ParameterCursor cursor, uint8_t source);
		static ParameterCursor toCursor(uint8_t& source, EParam param);
	};
}
