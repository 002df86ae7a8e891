#include "wavCompare.h"

#include <cstring>

namespace vsthost
{

	namespace
	{
		uint32_t le32(const uint8_t* p)
		{
			return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
		}
		uint16_t le16(const uint8_t* p)
		{
			return uint16_t(p[0] | p[1] << 8);
		}
	} // namespace

	bool readFloatWav(const std::vector<uint8_t>& data, FloatWav& wav, std::string& error)
	{
		const uint8_t* d = data.data();
		const size_t size = data.size();
		if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
		{
			error = "not a WAV file";
			return false;
		}
		bool haveFormat = false;
		size_t pos = 12;
		while (size - pos >= 8)
		{
			const uint32_t length = le32(d + pos + 4);
			const uint8_t* body = d + pos + 8;
			if (length > size - pos - 8)
			{
				error = "chunk runs past the end of the file";
				return false;
			}
			if (std::memcmp(d + pos, "fmt ", 4) == 0)
			{
				if (length < 16)
				{
					error = "format chunk too short";
					return false;
				}
				uint16_t format = le16(body);
				if (format == 0xFFFE && length >= 40)
					format = le16(body + 24); // extensible: the sub-format's first two bytes
				wav.channels = le16(body + 2);
				wav.sampleRate = le32(body + 4);
				if (format != 3 || le16(body + 14) != 32 || wav.channels == 0)
				{
					error = "not a 32-bit float WAV file";
					return false;
				}
				haveFormat = true;
			}
			else if (std::memcmp(d + pos, "data", 4) == 0)
			{
				if (!haveFormat)
				{
					error = "data before the format chunk";
					return false;
				}
				wav.samples.resize(length / 4);
				std::memcpy(wav.samples.data(), body, wav.samples.size() * 4);
				return true;
			}
			pos += 8 + size_t(length) + (length & 1);
			if (pos > size)
				break;
		}
		error = "no audio data";
		return false;
	}

} // namespace vsthost
