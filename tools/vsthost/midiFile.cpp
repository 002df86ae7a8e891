/*
 * Parses a Standard MIDI File of format 0 or 1 into one tick-sorted event list plus a tempo map,
 * and converts tick positions into seconds, samples, tempo and quarter-note counts; it also splits
 * a raw system-exclusive dump into messages. parse resets the song, checks the header and hands
 * each MTrk chunk to parseTrack, which appends events and tempo changes and updates m_lastTick and
 * the time signature. After all tracks, parse sorts both lists and builds the cumulative tempo
 * tables that secondsAt, tempoIndexAtSeconds, tempoAtSeconds and quartersAtSeconds read, so those
 * calls rely on a successful parse first.
 */
#include "midiFile.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vsthost
{

	namespace
	{

		// Big-endian read, e.g. bytes 00 00 00 06 give 6.
		uint32_t be32(const uint8_t* p)
		{
			return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
		}
		uint16_t be16(const uint8_t* p)
		{
			return uint16_t((p[0] << 8) | p[1]);
		}

		// Reads a variable-length quantity of at most four bytes from [pos, end).
		bool readVarLen(const uint8_t* data, size_t end, size_t& pos, uint32_t& value)
		{
			value = 0;
			for (int i = 0; i < 4; ++i)
			{
				if (pos >= end)
					return false;
				const uint8_t b = data[pos++];
				value = (value << 7) | (b & 0x7F);
				if (!(b & 0x80))
					return true;
			}
			return false; // a fifth byte would be needed
		}

		// Program change (Cx) and channel pressure (Dx) carry one data byte; the other channel
		// messages carry two.
		int channelDataLength(uint8_t status)
		{
			switch (status & 0xF0)
			{
			case 0xC0:
			case 0xD0: return 1;
			default: return 2;
			}
		}

		// Formats the low 8 bits as two uppercase hex digits, e.g. 127 becomes "0x7F".
		std::string hexByte(unsigned v)
		{
			static const char* digits = "0123456789ABCDEF";
			return std::string("0x") + digits[(v >> 4) & 15] + digits[v & 15];
		}

	} // namespace

	// Every member filled by parsing is reset first so a repeated parse does not mix in events
	// from the previous song.
	bool MidiSong::parse(const std::vector<uint8_t>& data, std::string& error)
	{
		m_events.clear();
		m_tempo.clear();
		m_lastTick = 0;
		m_timeSigSeen = false;
		m_timeSigNumerator = m_timeSigDenominator = 4;

		const uint8_t* d = data.data();
		const size_t size = data.size();
		// Fourteen bytes are needed to read the header fields at offsets 8 to 13.
		if (size < 14 || std::string(reinterpret_cast<const char*>(d), 4) != "MThd")
		{
			error = "not a Standard MIDI File (no MThd header)";
			return false;
		}
		const uint32_t headerLength = be32(d + 4);
		// Because size is at least 14 here, size - 8 cannot wrap; longer headers are accepted and
		// their extra bytes are skipped through pos.
		if (headerLength < 6 || headerLength > size - 8)
		{
			error = "bad MThd header length " + std::to_string(headerLength);
			return false;
		}
		m_format = be16(d + 8);
		m_trackCount = be16(d + 10);
		const uint16_t division = be16(d + 12);
		if (m_format > 1)
		{
			error = "MIDI file format " + std::to_string(m_format) + " is not supported (only 0 and 1)";
			return false;
		}
		if (m_format == 0 && m_trackCount != 1)
		{
			error = "format 0 MIDI file declares " + std::to_string(m_trackCount) + " tracks (must be 1)";
			return false;
		}
		// With the high bit set the high byte is minus the frame rate and the low byte is ticks
		// per frame, e.g. 0xE728 gives 25 fps times 40 = 1000 ticks per second; 29 stands for
		// 29.97.
		if (division & 0x8000)
		{
			const int fps = -int(int8_t(division >> 8));
			const int ticksPerFrame = division & 0xFF;
			if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
			{
				error = "bad SMPTE time division";
				return false;
			}
			m_smpteTicksPerSecond = (fps == 29 ? 29.97L : (long double)fps) * ticksPerFrame;
			// A zero ticks-per-quarter marks SMPTE timing for all the time conversions below.
			m_ticksPerQuarter = 0;
		}
		else
		{
			if (division == 0)
			{
				error = "time division of 0 ticks per quarter note";
				return false;
			}
			m_ticksPerQuarter = division;
		}

		size_t pos = 8 + headerLength;
		int track = 0;
		// Only MTrk chunks count toward m_trackCount; chunks after the last expected track are
		// never read.
		while (track < m_trackCount)
		{
			// pos never passes size because every chunk length was checked against the remaining
			// bytes.
			if (size - pos < 8)
			{
				error = "file ends before track " + std::to_string(track + 1) + " of " + std::to_string(m_trackCount);
				return false;
			}
			const std::string id(reinterpret_cast<const char*>(d + pos), 4);
			const uint32_t length = be32(d + pos + 4);
			pos += 8;
			if (length > size - pos)
			{
				error = "chunk '" + id + "' runs past the end of the file";
				return false;
			}
			if (id == "MTrk")
			{
				if (!parseTrack(d + pos, length, track, error))
					return false;
				++track;
			} // other chunks are skipped
			pos += length;
		}

		// Merge the tracks: stable order by tick keeps each track's own order and puts the
		// events of lower tracks first at equal ticks.
		std::stable_sort(m_events.begin(), m_events.end(), [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
		std::stable_sort(m_tempo.begin(), m_tempo.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
		// A default of 500000 microseconds per quarter (120 bpm) at tick 0 guarantees secondsAt
		// always finds a tempo at or before any tick.
		if (m_tempo.empty() || m_tempo.front().tick != 0)
			m_tempo.insert(m_tempo.begin(), TempoChange{0, 500000});
		// Microseconds (times ticks per quarter) from the start to each tempo change.
		m_tempoMicroseconds.assign(m_tempo.size(), 0);
		// Entries are microseconds times ticks per quarter, divided only once in secondsAt; e.g.
		// 480 ticks at 500000 add 240000000, which is 0.5 s at 480 ticks per quarter.
		for (size_t i = 1; i < m_tempo.size(); ++i)
			m_tempoMicroseconds[i] =
				m_tempoMicroseconds[i - 1] + (long double)(m_tempo[i].tick - m_tempo[i - 1].tick) * m_tempo[i - 1].microsecondsPerQuarter;
		// Built after m_tempoMicroseconds because secondsAt reads it; the result is ascending, as
		// the binary search in tempoIndexAtSeconds requires.
		m_tempoSeconds.clear();
		for (const TempoChange& t : m_tempo)
			m_tempoSeconds.push_back((double)secondsAt(t.tick));
		return true;
	}

	// Running status and the open system-exclusive packet are local, so neither carries over
	// between tracks; parsing stops at the end-of-track meta event or at the end of the data.
	bool MidiSong::parseTrack(const uint8_t* p, size_t size, int track, std::string& error)
	{
		const std::string where = "track " + std::to_string(track + 1);
		size_t pos = 0;
		uint64_t tick = 0;
		uint8_t runningStatus = 0;
		std::vector<uint8_t> pendingSysex; // an F0 packet continued by F7 packets
		bool sysexOpen = false;

		while (pos < size)
		{
			uint32_t delta = 0;
			if (!readVarLen(p, size, pos, delta))
			{
				error = where + ": bad or truncated delta time at byte " + std::to_string(pos);
				return false;
			}
			// A 64-bit tick cannot overflow from summing 32-bit deltas.
			tick += delta;
			if (pos >= size)
			{
				error = where + ": track ends after a delta time";
				return false;
			}
			uint8_t status = p[pos];
			// A data byte here reuses the last channel status and pos is not advanced, so the byte
			// is read as the first data byte.
			if (status < 0x80)
			{
				if (!runningStatus)
				{
					error = where + ": data byte " + hexByte(status) + " without a status at byte " + std::to_string(pos);
					return false;
				}
				status = runningStatus; // running status: the byte is data
			}
			else
			{
				++pos;
			}

			if (status < 0xF0)
			{
				// Only channel messages set running status; system-exclusive and meta events leave
				// it unchanged.
				runningStatus = status;
				const int n = channelDataLength(status);
				if (size - pos < size_t(n))
				{
					error = where + ": channel message cut off by the end of the track";
					return false;
				}
				MidiFileEvent e;
				e.tick = tick;
				e.bytes.push_back(status);
				for (int i = 0; i < n; ++i)
				{
					if (p[pos] & 0x80)
					{
						error = where + ": status byte " + hexByte(p[pos]) + " inside a channel message at byte " + std::to_string(pos);
						return false;
					}
					e.bytes.push_back(p[pos++]);
				}
				m_events.push_back(std::move(e));
			}
			else if (status == 0xF0 || status == 0xF7)
			{
				// F0 starts a new packet and drops any unfinished one, F7 while a packet is open
				// continues it, and any other F7 is an escape that is kept only when it holds a
				// whole message starting with F0.
				uint32_t length = 0;
				if (!readVarLen(p, size, pos, length) || length > size - pos)
				{
					error = where + ": system-exclusive event runs past the end of the track";
					return false;
				}
				const uint8_t* body = p + pos;
				pos += length;
				if (status == 0xF0)
				{
					pendingSysex.assign(1, 0xF0);
					pendingSysex.insert(pendingSysex.end(), body, body + length);
					sysexOpen = true;
				}
				else if (sysexOpen)
				{
					pendingSysex.insert(pendingSysex.end(), body, body + length); // continuation packet
				}
				else
				{
					// An escape: raw bytes. Only a complete system-exclusive message is delivered.
					if (length >= 2 && body[0] == 0xF0)
					{
						pendingSysex.assign(body, body + length);
						sysexOpen = true;
					}
					else
					{
						// Skipping here also skips the m_lastTick update at the end of the loop.
						continue;
					}
				}
				// A message is emitted at the tick of its final packet; the interior check
				// excludes the leading F0 and the closing F7.
				if (sysexOpen && pendingSysex.size() >= 2 && pendingSysex.back() == 0xF7)
				{
					for (size_t i = 1; i + 1 < pendingSysex.size(); ++i)
					{
						if (pendingSysex[i] & 0x80)
						{
							error = where + ": status byte " + hexByte(pendingSysex[i]) + " inside a system-exclusive message";
							return false;
						}
					}
					MidiFileEvent e;
					e.tick = tick;
					e.bytes.swap(pendingSysex);
					m_events.push_back(std::move(e));
					pendingSysex.clear();
					sysexOpen = false;
				}
			}
			else if (status == 0xFF)
			{
				if (pos >= size)
				{
					error = where + ": meta event cut off by the end of the track";
					return false;
				}
				const uint8_t type = p[pos++];
				uint32_t length = 0;
				if (!readVarLen(p, size, pos, length) || length > size - pos)
				{
					error = where + ": meta event runs past the end of the track";
					return false;
				}
				const uint8_t* body = p + pos;
				pos += length;
				// The tempo is three big-endian bytes, e.g. 07 A1 20 is 500000 microseconds per
				// quarter.
				if (type == 0x51)
				{
					if (length != 3)
					{
						error = where + ": tempo event with " + std::to_string(length) + " bytes (must be 3)";
						return false;
					}
					const uint32_t us = (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2];
					if (us == 0)
					{
						error = where + ": tempo of 0 microseconds per quarter note";
						return false;
					}
					m_tempo.push_back(TempoChange{tick, us});
				}
				else if (type == 0x58 && length >= 2 && !m_timeSigSeen)
				{
					if (body[0] > 0 && body[1] < 8)
					{
						m_timeSigNumerator = body[0];
						m_timeSigDenominator = 1 << body[1];
						m_timeSigSeen = true;
					}
				}
				else if (type == 0x2F)
				{
					m_lastTick = std::max(m_lastTick, tick);
					return true; // anything after the end of track is ignored
				}
			}
			else
			{
				// pos - 1 points back at the status byte, which was already consumed.
				error = where + ": unexpected status byte " + hexByte(status) + " at byte " + std::to_string(pos - 1);
				return false;
			}
			// m_lastTick becomes the largest tick reached in any track, including meta events that
			// produce no output.
			m_lastTick = std::max(m_lastTick, tick);
		}
		if (sysexOpen)
		{
			error = where + ": system-exclusive message without its closing F7";
			return false;
		}
		return true;
	}

	// Example at 480 ticks per quarter with 500000 at tick 0 and 250000 at tick 960: tick 1440
	// gives 480000000 + 480 × 250000 = 600000000, which is 1.25 s.
	long double MidiSong::secondsAt(uint64_t tick) const
	{
		if (m_ticksPerQuarter == 0)
			return (long double)tick / m_smpteTicksPerSecond;
		// The last tempo change at or before tick.
		auto it = std::upper_bound(m_tempo.begin(), m_tempo.end(), tick, [](uint64_t t, const TempoChange& c) { return t < c.tick; });
		// The first entry has tick 0, so upper_bound never returns begin and the subtraction
		// cannot wrap.
		const size_t i = size_t(it - m_tempo.begin()) - 1; // m_tempo[0].tick == 0
		const long double microseconds = m_tempoMicroseconds[i] + (long double)(tick - m_tempo[i].tick) * m_tempo[i].microsecondsPerQuarter;
		return microseconds / ((long double)m_ticksPerQuarter * 1e6L);
	}

	// Rounds to the nearest sample, e.g. 1.25 s at 48000 Hz gives 60000.
	uint64_t MidiSong::sampleAt(uint64_t tick, double sampleRate) const
	{
		// Far beyond any render length the position saturates instead of overflowing.
		const long double samples = std::floor(secondsAt(tick) * (long double)sampleRate + 0.5L);
		constexpr long double kLimit = 9.0e18L;
		return samples < kLimit ? (uint64_t)samples : (uint64_t)kLimit;
	}

	// Finds the last tempo change starting at or before seconds; earlier times give index 0.
	size_t MidiSong::tempoIndexAtSeconds(double seconds) const
	{
		auto it = std::upper_bound(m_tempoSeconds.begin(), m_tempoSeconds.end(), seconds);
		return it == m_tempoSeconds.begin() ? 0 : size_t(it - m_tempoSeconds.begin()) - 1;
	}

	double MidiSong::tempoAtSeconds(double seconds) const
	{
		if (m_ticksPerQuarter == 0)
			return 120.0;
		// Beats per minute is 60000000 divided by microseconds per quarter, e.g. 500000 gives 120.
		return 60e6 / m_tempo[tempoIndexAtSeconds(seconds)].microsecondsPerQuarter;
	}

	// Adds the quarters before the current tempo segment to the time elapsed within it, e.g. 1.25
	// s above gives 960/480 + 0.25 × 1e6/250000 = 3.
	double MidiSong::quartersAtSeconds(double seconds) const
	{
		if (m_ticksPerQuarter == 0)
			return seconds * 2.0; // no tempo in SMPTE time: count at 120 beats per minute
		const size_t i = tempoIndexAtSeconds(seconds);
		const double since = seconds - (double)secondsAt(m_tempo[i].tick);
		return (double)m_tempo[i].tick / m_ticksPerQuarter + since * 1e6 / m_tempo[i].microsecondsPerQuarter;
	}

	// Every byte must lie inside an F0 … F7 message; each message is stored with both ends, and
	// empty input fails.
	bool splitSysexFile(const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& messages, std::string& error)
	{
		messages.clear();
		size_t pos = 0;
		while (pos < data.size())
		{
			if (data[pos] != 0xF0)
			{
				error = "byte " + std::to_string(pos) + " (" + hexByte(data[pos]) + ") is outside a system-exclusive message";
				return false;
			}
			size_t end = pos + 1;
			// The scan stops at the first status byte, which must be the closing F7.
			while (end < data.size() && data[end] < 0x80)
				++end;
			if (end >= data.size())
			{
				error = "the message at byte " + std::to_string(pos) + " has no closing F7";
				return false;
			}
			if (data[end] != 0xF7)
			{
				error = "status byte " + hexByte(data[end]) + " at byte " + std::to_string(end) +
					" inside the message that starts at byte " + std::to_string(pos);
				return false;
			}
			messages.emplace_back(data.begin() + pos, data.begin() + end + 1);
			pos = end + 1;
		}
		if (messages.empty())
		{
			error = "no system-exclusive message in the file";
			return false;
		}
		return true;
	}

} // namespace vsthost
