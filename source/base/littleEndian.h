#pragma once

#include <cstdint>
#include <vector>

// Little-endian fields in byte buffers (RIFF files, state chunks): the byte order is the file's,
// whatever the machine's.
namespace base
{
	inline uint16_t readLE16(const uint8_t* p)
	{
		return static_cast<uint16_t>(p[0] | p[1] << 8);
	}

	inline uint32_t readLE32(const uint8_t* p)
	{
		return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
			static_cast<uint32_t>(p[3]) << 24;
	}

	inline void appendLE32(std::vector<uint8_t>& out, uint32_t v)
	{
		for (int shift = 0; shift < 32; shift += 8)
			out.push_back(static_cast<uint8_t>(v >> shift));
	}
}
