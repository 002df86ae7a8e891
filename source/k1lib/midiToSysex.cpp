// Reading the system-exclusive events of Standard MIDI Files.
#include "midiToSysex.h"

#include <cstdio>
#include <cstring>

#include "logging.h"
#include "sysex.h"

namespace k1lib
{
	namespace
	{
		// Status byte that opens a system-exclusive event; it is also written back in front of
		// each copied message.
		constexpr uint8_t SysexStart = 0xf0;
		constexpr uint8_t MetaEvent = 0xff;
		constexpr uint8_t MetaEndOfTrack = 0x2f;
		// A variable-length number takes at most four bytes of seven bits each, so at most 28
		// bits; a fifth continuation byte makes readVarLen fail.
		constexpr int MaxVarLenBytes = 4;
	}

	// Hands out the next byte and advances; returns false, with byte unchanged, once the position
	// has reached the end.
	bool MidiToSysex::Reader::read(uint8_t& byte)
	{
		if (m_pos >= m_size)
			return false;
		byte = m_data[m_pos++];
		return true;
	}

	// Moving past the end is refused, but the position is still set to the end, so later reads
	// fail and atEnd holds; this ends the loops that skip over a truncated chunk.
	bool MidiToSysex::Reader::skip(size_t count)
	{
		if (count > remaining())
		{
			m_pos = m_size;
			return false;
		}
		m_pos += count;
		return true;
	}

	// Compares the next four bytes with the chunk id and consumes them whether or not they match,
	// so the caller continues at the length field. With fewer than four bytes left, the rest is
	// consumed and false returned.
	bool MidiToSysex::checkChunk(Reader& reader, const char* id)
	{
		if (reader.remaining() < 4)
		{
			reader.skip(reader.remaining());
			return false;
		}
		const bool match = std::memcmp(reader.current(), id, 4) == 0;
		reader.skip(4);
		return match;
	}

	// Reads a four-byte big-endian length: 00 00 01 06 gives 262. Returns -1 when the data ends
	// first, which int64_t holds beside any 32-bit length.
	int64_t MidiToSysex::getChunkLength(Reader& reader)
	{
		uint32_t length = 0;
		for (int i = 0; i < 4; ++i)
		{
			uint8_t b;
			if (!reader.read(b))
				return -1;
			length = (length << 8) | b;
		}
		return length;
	}

	// Skips a chunk whose id was already consumed; false if its length is missing or runs past the
	// data.
	bool MidiToSysex::ignoreChunk(Reader& reader)
	{
		const int64_t length = getChunkLength(reader);
		if (length < 0)
			return false;
		return reader.skip(static_cast<size_t>(length));
	}

	// Each byte adds its low seven bits, most significant first, while bit 7 says another byte
	// follows: 81 48 gives (1 << 7) | 0x48 = 200 with count 2. count is 0 on failure, and callers
	// test count rather than the -1 return value.
	int32_t MidiToSysex::readVarLen(Reader& reader, int& count)
	{
		int32_t value = 0;
		count = 0;
		for (int n = 1; n <= MaxVarLenBytes; ++n)
		{
			uint8_t b;
			if (!reader.read(b))
			{
				count = 0;
				return -1;
			}
			value = (value << 7) | (b & 0x7f);
			if (!(b & 0x80))
			{
				count = n;
				return value;
			}
		}
		count = 0;
		return -1;
	}

	bool MidiToSysex::readMemory(std::vector<uint8_t>& out, const uint8_t* data, size_t size)
	{
		// A null pointer is read as empty data, so the MThd check fails at once.
		Reader reader(data, data ? size : 0);

		if (!checkChunk(reader, "MThd"))
			return false;
		// A failure here leaves the reader at its end, so the track loop does not run and the
		// result is true.
		ignoreChunk(reader);

		while (!reader.atEnd())
		{
			if (!checkChunk(reader, "MTrk"))
			{
				// An unknown chunk is skipped whole; a missing id or a bad length ends the scan,
				// which still returns true.
				if (reader.atEnd() || !ignoreChunk(reader))
					break;
				continue;
			}
			getChunkLength(reader);	// events are read up to the end-of-track event instead

			bool endOfTrack = false;
			while (!endOfTrack)
			{
				int count = 0;
				// Delta time: its value is not needed, only that it could be read.
				readVarLen(reader, count);
				if (count == 0)
				{
					K1_LOG("Failed to read variable length variable");
					return false;
				}

				uint8_t status;
				if (!reader.read(status))
				{
					K1_LOG("Unexpected end of file, event status missing");
					return false;
				}

				if (status == SysexStart)
				{
					const int32_t length = readVarLen(reader, count);
					// An unreadable length, or one larger than the data left, abandons the whole
					// read; out may already hold the events found before.
					if (count == 0 || static_cast<size_t>(length) > reader.remaining())
					{
						K1_LOG("Sysex event runs past the end of the file, dropped");
						return false;
					}
					out.reserve(out.size() + 1 + length);
					out.push_back(SysexStart);
					// The output gets 0xf0 followed by exactly the length-counted bytes after it.
					out.insert(out.end(), reader.current(), reader.current() + length);
					reader.skip(static_cast<size_t>(length));
				}
				else if (status == MetaEvent)
				{
					uint8_t type;
					if (!reader.read(type))
					{
						K1_LOG("Unexpected end of file, meta event type missing");
						return false;
					}
					const int32_t length = readVarLen(reader, count);
					if (count == 0)
					{
						K1_LOG("Failed to read variable length variable");
						return false;
					}
					// The end-of-track event's own data is still skipped, so the next chunk starts
					// where expected.
					if (type == MetaEndOfTrack)
						endOfTrack = true;
					if (!reader.skip(static_cast<size_t>(length)))
					{
						K1_LOG("Meta event runs past the end of the file");
						return false;
					}
				}
				// any other status is taken as an event without data bytes
			}
		}
		return true;
	}

	bool MidiToSysex::readFile(std::vector<uint8_t>& out, const char* path)
	{
		FILE* file = path ? std::fopen(path, "rb") : nullptr;
		if (!file)
		{
			K1_LOG("Failed to open file " << (path ? path : ""));
			return false;
		}

		std::vector<uint8_t> bytes;
		uint8_t block[16384];
		size_t n;
		// Reading stops once the collected bytes exceed MaxFileSize, so at most one block beyond
		// the limit is held; the size check below then rejects the file.
		while ((n = std::fread(block, 1, sizeof(block), file)) > 0 && bytes.size() <= Sysex::MaxFileSize)
			bytes.insert(bytes.end(), block, block + n);
		const bool failed = std::ferror(file) != 0;
		// Closed before the checks so that no path below leaves the file open.
		std::fclose(file);
		if (failed)
		{
			K1_LOG("Failed to read file " << path);
			return false;
		}
		if (bytes.size() > Sysex::MaxFileSize)
		{
			K1_LOG("File too large " << path);
			return false;
		}
		return readMemory(out, bytes.data(), bytes.size());
	}
}
