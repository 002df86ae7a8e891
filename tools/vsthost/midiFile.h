// Standard MIDI File reader: formats 0 and 1, all tracks merged into one time-ordered list,
// the tempo map turned into sample positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost
{

	// One event to deliver to a plug-in: a channel message (1..3 bytes) or a complete
	// system-exclusive message (F0 ... F7).
	struct MidiFileEvent
	{
		uint64_t tick = 0;
		std::vector<uint8_t> bytes;
		bool isSysex() const { return !bytes.empty() && bytes[0] == 0xF0; }
	};

	struct TempoChange
	{
		uint64_t tick = 0;
		uint32_t microsecondsPerQuarter = 500000;
	};

	class MidiSong
	{
	public:
		// Parses a whole file image. On failure returns false and describes the fault in error;
		// never reads outside data.
		bool parse(const std::vector<uint8_t>& data, std::string& error);

		const std::vector<MidiFileEvent>& events() const { return m_events; }
		int format() const { return m_format; }
		int trackCount() const { return m_trackCount; }

		// Time of a tick position in seconds, honouring the tempo map.
		long double secondsAt(uint64_t tick) const;
		// The sample position of a tick at a sample rate (rounded to the nearest sample).
		uint64_t sampleAt(uint64_t tick, double sampleRate) const;
		// Tempo in beats per minute and position in quarter notes at a time in seconds.
		double tempoAtSeconds(double seconds) const;
		double quartersAtSeconds(double seconds) const;
		uint64_t lastTick() const { return m_lastTick; }
		int timeSigNumerator() const { return m_timeSigNumerator; }
		int timeSigDenominator() const { return m_timeSigDenominator; }

	private:
		size_t tempoIndexAtSeconds(double seconds) const;
		bool parseTrack(const uint8_t* p, size_t size, int track, std::string& error);

		int m_format = 0;
		int m_trackCount = 0;
		// Ticks per quarter note, or for SMPTE time division ticks per second.
		uint32_t m_ticksPerQuarter = 0;
		long double m_smpteTicksPerSecond = 0;
		std::vector<MidiFileEvent> m_events;
		std::vector<TempoChange> m_tempo;
		std::vector<long double> m_tempoMicroseconds;
		std::vector<double> m_tempoSeconds;
		uint64_t m_lastTick = 0;
		int m_timeSigNumerator = 4;
		int m_timeSigDenominator = 4;
		bool m_timeSigSeen = false;
	};

	// Splits the contents of a .syx file into its messages (each F0 ... F7). Strict: bytes
	// outside a message, status bytes inside one and an unterminated message are errors.
	bool splitSysexFile(const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& messages, std::string& error);

} // namespace vsthost
