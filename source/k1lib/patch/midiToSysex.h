#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k1lib
{
	// Extracts the system-exclusive events of a Standard MIDI File whose tracks hold sysex and meta
	// events (the usual way of exchanging dumps as MIDI files). Channel events, running status and
	// the F7 escape are not parsed.
	class MidiToSysex
	{
	public:
		// Appends every sysex event of the file to out as a complete message F0 ... F7.
		// False when the file cannot be opened, is no MIDI file or ends inside an event;
		// what was appended before the failure stays in out.
		static bool readFile(std::vector<uint8_t>& out, const char* path);

		// The same parser over bytes already in memory.
		static bool readMemory(std::vector<uint8_t>& out, const uint8_t* data, size_t size);

		// A read position in a byte range; reading past its end fails.
		class Reader
		{
		public:
			Reader(const uint8_t* data, size_t size)
				: m_data(data)
				, m_size(size)
			{
			}

			bool read(uint8_t& byte);
			bool skip(size_t count); // false (and at the end) when fewer bytes remain
			bool atEnd() const { return m_pos >= m_size; }
			size_t remaining() const { return m_size - m_pos; }
			size_t position() const { return m_pos; }
			const uint8_t* current() const { return m_data + m_pos; }

		private:
			const uint8_t* m_data;
			size_t m_size;
			size_t m_pos = 0;
		};

		// Reads four bytes and compares them with a four-character chunk identifier.
		static bool checkChunk(Reader& reader, const char* id);
		// A 32-bit big-endian length; -1 when the data ends first.
		static int64_t getChunkLength(Reader& reader);
		// Reads a length and skips that many bytes; false when the length could not be read or the data ended.
		static bool ignoreChunk(Reader& reader);
		// A variable-length quantity of at most four bytes; count is the number of bytes read.
		// -1 with count 0 when the data ends first or the quantity is longer than four bytes.
		static int32_t readVarLen(Reader& reader, int& count);
	};
}
