#pragma once

#include <cstdint>
#include <vector>

namespace k1lib
{
	// One MIDI event of a block: a channel message, or a complete system-exclusive message in `sysex`.
	struct SMidiEvent
	{
		uint8_t status = 0;
		uint8_t data1 = 0;
		uint8_t data2 = 0;
		std::vector<uint8_t> sysex;
		int32_t offset = 0;
	};
}
