/*
 * Walks the chunks of a RIFF WAVE image, takes the channel count and rate from "fmt ", and copies
 * the interleaved 32-bit float samples of the first "data" chunk into a FloatWav. Any other sample
 * format is rejected.
 */
#include "wavCompare.h"

#include <cstring>

#include "base/littleEndian.h"

namespace vsthost
{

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
		// pos never exceeds size inside the loop, so size - pos cannot wrap; each pass needs a
		// full 8-byte chunk header.
		while (size - pos >= 8)
		{
			const uint32_t length = base::readLE32(d + pos + 4);
			const uint8_t* body = d + pos + 8;
			// Written as a subtraction so that a huge length cannot overflow pos + 8 + length.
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
				uint16_t format = base::readLE16(body);
				if (format == 0xFFFE && length >= 40)
					format = base::readLE16(body + 24); // extensible: the sub-format's first two bytes
				wav.channels = base::readLE16(body + 2);
				wav.sampleRate = base::readLE32(body + 4);
				if (format != 3 || base::readLE16(body + 14) != 32 || wav.channels == 0)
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
				// A trailing partial sample is dropped: a length of 10 gives 2 floats.
				wav.samples.resize(length / 4);
				std::memcpy(wav.samples.data(), body, wav.samples.size() * 4);
				return true;
			}
			// A chunk body of odd length is followed by one pad byte.
			pos += 8 + size_t(length) + (length & 1);
			if (pos > size)
				break;
		}
		error = "no audio data";
		return false;
	}

} // namespace vsthost
