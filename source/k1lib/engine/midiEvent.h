#pragma once

#include <cstddef>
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

	// The length of a channel message from its status byte: 3 for notes, key pressure, controllers
	// and pitch bend, 2 for program changes and channel pressure, 0 for what is not a channel
	// message (data bytes, system messages).
	inline uint32_t channelMessageSize(uint8_t status)
	{
		if (status < 0x80 || status >= 0xF0)
			return 0;
		const uint8_t kind = status & 0xF0;
		return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
	}

	// An event as the audio path carries it: the same fields, with the system-exclusive bytes held
	// in storage that belongs to whoever queued the event, so that handing it on copies no bytes.
	struct SMidiEventRef
	{
		uint8_t status = 0;
		uint8_t data1 = 0;
		uint8_t data2 = 0;
		const uint8_t* sysex = nullptr;
		uint32_t sysexSize = 0;
		int32_t offset = 0;

		bool isSysex() const { return sysexSize != 0; }

		static SMidiEventRef of(const SMidiEvent& e)
		{
			SMidiEventRef r;
			r.status = e.status;
			r.data1 = e.data1;
			r.data2 = e.data2;
			r.sysex = e.sysex.empty() ? nullptr : e.sysex.data();
			r.sysexSize = static_cast<uint32_t>(e.sysex.size());
			r.offset = e.offset;
			return r;
		}
	};

	// The events of one block in fixed storage reserved up front: channel messages and the bytes of
	// system-exclusive messages. An event that does not fit is dropped and counted.
	class MidiEventQueue
	{
	public:
		MidiEventQueue(size_t maxEvents, size_t maxSysexBytes)
		{
			m_events.reserve(maxEvents);
			m_bytes.reserve(maxSysexBytes);
		}

		bool push(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset)
		{
			if (m_events.size() == m_events.capacity())
			{
				++m_dropped;
				return false;
			}
			SMidiEventRef e;
			e.status = status;
			e.data1 = data1;
			e.data2 = data2;
			e.offset = offset;
			m_events.push_back(e);
			return true;
		}

		bool pushSysex(const uint8_t* bytes, size_t size, int32_t offset)
		{
			if (size == 0)
				return false;
			if (m_events.size() == m_events.capacity() || size > m_bytes.capacity() - m_bytes.size())
			{
				++m_dropped;
				return false;
			}
			SMidiEventRef e;
			e.sysexSize = static_cast<uint32_t>(size);
			e.offset = offset;
			// the event keeps its position in the byte store; pointers are set when it is read
			e.sysex = reinterpret_cast<const uint8_t*>(m_bytes.size());
			m_bytes.insert(m_bytes.end(), bytes, bytes + size);
			m_events.push_back(e);
			return true;
		}

		bool push(const SMidiEvent& e)
		{
			return e.sysex.empty() ? push(e.status, e.data1, e.data2, e.offset) : pushSysex(e.sysex.data(), e.sysex.size(), e.offset);
		}

		// Makes the events' byte pointers point into the store; call once before reading.
		void resolve()
		{
			for (auto& e : m_events)
				if (e.isSysex())
					e.sysex = m_bytes.data() + reinterpret_cast<size_t>(e.sysex);
		}

		const SMidiEventRef* data() const { return m_events.data(); }
		size_t size() const { return m_events.size(); }
		bool empty() const { return m_events.empty(); }

		void clear()
		{
			m_events.clear();
			m_bytes.clear();
		}

		// Exchanges the contents and the storage of two queues (nothing is copied or allocated).
		void swap(MidiEventQueue& o)
		{
			m_events.swap(o.m_events);
			m_bytes.swap(o.m_bytes);
		}

		// Events dropped since the last call.
		unsigned takeDropped()
		{
			const unsigned d = m_dropped;
			m_dropped = 0;
			return d;
		}

	private:
		std::vector<SMidiEventRef> m_events;
		std::vector<uint8_t> m_bytes;
		unsigned m_dropped = 0;
	};
}
