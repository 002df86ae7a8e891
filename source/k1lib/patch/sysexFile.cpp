// Raw system-exclusive files and the conversion of PHm preset blocks.
#include "sysex.h"

#include <cstdio>
#include <sys/stat.h>

#include "k1lib/log/logging.h"

namespace k1lib
{
	namespace Sysex
	{
		// Reads the whole file into out and returns true. On any failure before the read, out is
		// left as it was; a short read clears it.
		bool readFile(std::vector<uint8_t>& out, const std::string& path)
		{
			FILE* file = std::fopen(path.c_str(), "rb");
			if (!file)
			{
				K1_ERROR("Failed to open file " << path);
				return false;
			}
			struct stat info;
			// Only regular files pass, because the seek-to-end size below means nothing for pipes,
			// devices or directories.
			if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
			{
				std::fclose(file);
				K1_ERROR("Not a regular file " << path);
				return false;
			}
			long size = -1;
			if (std::fseek(file, 0, SEEK_END) == 0)
				size = std::ftell(file);
			// A failed ftell leaves size at -1. That passes this check and is refused by the next
			// one.
			if (size > static_cast<long>(MaxFileSize))
			{
				std::fclose(file);
				K1_ERROR("File too large " << path << ", " << size << " bytes");
				return false;
			}
			if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
			{
				std::fclose(file);
				K1_ERROR("Failed to read file " << path);
				return false;
			}
			out.resize(static_cast<size_t>(size));
			// An empty file skips fread and succeeds with out empty.
			const size_t read = size > 0 ? std::fread(out.data(), 1, out.size(), file) : 0;
			std::fclose(file);
			if (read != out.size())
			{
				out.clear();
				K1_ERROR("Failed to read file " << path);
				return false;
			}
			return true;
		}

		bool readFile(SysexResult& result, const std::string& path, uint8_t channel)
		{
			std::vector<uint8_t> buffer;
			if (!readFile(buffer, path))
				return false;
			return readBuffer(result, buffer, channel);
		}

		bool convertPhmPreset(
			std::vector<uint8_t>& out, uint8_t channel, uint8_t singleNumber, const std::string& name, const uint8_t* data, unsigned size)
		{
			constexpr unsigned PhmSize = 76;
			if (size != PhmSize || !data)
			{
				K1_WARN("Invalid PHm data size");
				return false;
			}
			if (name.size() > 10)
			{
				K1_WARN("Invalid PHm single name, max length is 10");
				return false;
			}
			if (singleNumber > 63)
			{
				K1_WARN("Preset number needs to be within range 0-63");
				return false;
			}
			for (unsigned i = 0; i < PhmSize; ++i)
			{
				if (data[i] > 0x7f)
				{
					K1_WARN("Invalid PHm data, byte " << i << " is " << static_cast<int>(data[i]) << " but needs to be 0-127");
					return false;
				}
			}

			// The dump is 97 bytes: a 6-byte header, sub-command 1 fixed at 0, the single number,
			// an 88-byte record and F7.
			out.assign(9 + SingleRecordSize, 0);
			unsigned pos = writeHeader(out, channel, 0x20);
			out[pos++] = 0;
			out[pos++] = singleNumber;

			uint8_t* record = out.data() + pos;
			writeName(record, name.c_str(), 10);
			// The 76 PHm bytes fill the record around a zero at byte 22. After the 10 name bytes,
			// PHm bytes 0-11 go to 10-21 and bytes 12-75 go to 23-86, leaving byte 87 for the
			// checksum over bytes 0-86.
			for (unsigned i = 0; i < 12; ++i)
				record[10 + i] = data[i];
			record[22] = 0;
			for (unsigned i = 12; i < PhmSize; ++i)
				record[23 + i - 12] = data[i];
			record[87] = getChecksum(record, 87);
			out[pos + SingleRecordSize] = 0xf7;
			return true;
		}
	}
}
