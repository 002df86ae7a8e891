// Reading the system-exclusive events of Standard MIDI Files.
#include "midiToSysex.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "k1lib/log/logging.h"
#include "sysex.h"

namespace k1lib
{
	namespace
	{
		constexpr uint8_t SysexStart = 0xf0;
		constexpr uint8_t MetaEvent = 0xff;
		constexpr uint8_t MetaEndOfTrack = 0x2f;
		constexpr int MaxVarLenBytes = 4;
	}

	// Fails without touching byte once the position reaches the end, so callers can treat a false
	// return as data that ended early.
	bool MidiToSysex::Reader::read(uint8_t& byte)
	{
		if (m_pos >= m_size)
			return false;
		byte = m_data[m_pos++];
		return true;
	}

	// On an overrun the position jumps to the end rather than staying put, so atEnd() turns true
	// and the track loop in readMemory stops instead of reading on from a half-skipped event.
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

	// Fewer than four bytes left are consumed so the caller's atEnd() check stops its loop.
	// Otherwise exactly four bytes are consumed even on a mismatch, which lets readMemory read the
	// next four bytes as the length of an unknown chunk.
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

	// Big-endian: bytes 00 00 01 2C give 300. The result is int64_t so every uint32_t length stays
	// distinct from the -1 that marks data ending first.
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

	bool MidiToSysex::ignoreChunk(Reader& reader)
	{
		const int64_t length = getChunkLength(reader);
		if (length < 0)
			return false;
		return reader.skip(static_cast<size_t>(length));
	}

	// Seven bits per byte, with the high bit meaning more bytes follow. For example, 81 48 gives
	// (1 << 7) | 0x48 = 200 with count 2. Four bytes hold 28 bits, so value cannot overflow
	// int32_t. callers test count, not the value, to detect failure.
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
		// A null pointer is read as empty data, so the header check fails and false is returned.
		Reader reader(data, data ? size : 0);

		if (!checkChunk(reader, "MThd"))
			return false;
		// The header's contents are skipped unread; only its presence matters.
		ignoreChunk(reader);

		while (!reader.atEnd())
		{
			if (!checkChunk(reader, "MTrk"))
			{
				// A chunk of another type is skipped by its length. If that fails, parsing stops
				// with true and keeps what was collected.
				if (reader.atEnd() || !ignoreChunk(reader))
					break;
				continue;
			}
			getChunkLength(reader); // events are read up to the end-of-track event instead

			// A track cut short fails on the delta time of its next event; every earlier end of the
			// data is reported the same way, and a cut sysex event is not appended.
			bool endOfTrack = false;
			bool cut = false;
			while (!endOfTrack && !cut)
			{
				int count = 0;
				// The delta time itself is discarded; only whether one could be read matters.
				readVarLen(reader, count);
				uint8_t status;
				if (count == 0 || !reader.read(status))
				{
					cut = true;
				}
				else if (status == SysexStart)
				{
					const int32_t length = readVarLen(reader, count);
					if (count == 0 || static_cast<size_t>(length) > reader.remaining())
					{
						cut = true;
						continue;
					}
					// The F0 status is written back in front of the stored bytes, and the bytes
					// are copied unchanged, so the file's own closing F7 ends the message.
					out.reserve(out.size() + 1 + length);
					out.push_back(SysexStart);
					out.insert(out.end(), reader.current(), reader.current() + length);
					reader.skip(static_cast<size_t>(length));
				}
				else if (status == MetaEvent)
				{
					uint8_t type = 0;
					const bool typeRead = reader.read(type);
					// A meta event is a type byte, a length and that many data bytes. End-of-track
					// stops this track's loop without skipping its data.
					const int32_t length = typeRead ? readVarLen(reader, count) : -1;
					if (!typeRead || count == 0)
						cut = true;
					else if (type == MetaEndOfTrack)
						endOfTrack = true;
					else if (!reader.skip(static_cast<size_t>(length)))
						cut = true;
				}
				// any other status is taken as an event without data bytes
			}
			if (cut)
			{
				K1_ERROR("Failed to read variable length variable");
				return false;
			}
		}
		return true;
	}

	bool MidiToSysex::readFile(std::vector<uint8_t>& out, const char* path)
	{
		if (!path)
		{
			K1_ERROR("Failed to open file ");
			return false;
		}
		std::vector<uint8_t> bytes;
		if (!Sysex::readFile(bytes, path))
			return false;
		// The whole file is loaded first; out is only appended to, never cleared.
		return readMemory(out, bytes.data(), bytes.size());
	}
}
