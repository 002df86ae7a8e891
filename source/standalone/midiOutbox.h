#pragma once

// The MIDI messages one audio cycle has to send, in the order they were made, in storage reserved
// up front. JACK's MIDI buffer of a cycle holds a limited number of bytes: what does not fit stays
// here and goes out at the start of the next cycle, ahead of anything newer. A message that does
// not fit here either is dropped and counted, never a reason to allocate.
//
// Audio thread only (no locking): every method is called from the process callback.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "k1lib/engine/midiEvent.h"

namespace standalone
{
	class MidiOutbox
	{
	public:
		MidiOutbox(size_t maxMessages, size_t maxBytes)
			: m_messages(maxMessages)
			, m_bytes(maxBytes)
		{
		}

		// A channel message (its length from the status byte) or a whole system-exclusive message;
		// `time` is the frame within the current cycle it belongs to.
		bool push(const k1lib::SMidiEventRef& e, uint32_t time)
		{
			uint8_t shortMessage[3] = {e.status, e.data1, e.data2};
			const uint8_t* data = e.isSysex() ? e.sysex : shortMessage;
			const size_t size = e.isSysex() ? e.sysexSize : k1lib::channelMessageSize(e.status);
			if (size == 0)
				return false;
			if (m_end == m_messages.size() || m_byteEnd + size > m_bytes.size())
				compact();
			if (m_end == m_messages.size() || m_byteEnd + size > m_bytes.size())
			{
				++m_dropped;
				return false;
			}
			std::memcpy(m_bytes.data() + m_byteEnd, data, size);
			m_messages[m_end++] = Message{m_byteEnd, static_cast<uint32_t>(size), time};
			m_byteEnd += size;
			return true;
		}

		// Hands the messages to `write(time, data, size)` in order until one does not fit (write
		// returns false): that one and the rest wait for the next cycle, due at its first frame.
		template <typename Write> size_t send(Write&& write)
		{
			size_t sent = 0;
			uint32_t last = 0;
			for (; m_begin < m_end; ++m_begin, ++sent)
			{
				Message& m = m_messages[m_begin];
				// JACK wants a cycle's messages in time order
				last = std::max(last, m.time);
				if (!write(last, m_bytes.data() + m.byte, m.size))
					break;
			}
			for (size_t i = m_begin; i < m_end; ++i)
				m_messages[i].time = 0;
			if (m_begin == m_end)
				m_begin = m_end = m_byteEnd = 0;
			return sent;
		}

		size_t waiting() const { return m_end - m_begin; }

		unsigned takeDropped()
		{
			const unsigned d = m_dropped;
			m_dropped = 0;
			return d;
		}

	private:
		struct Message
		{
			size_t byte = 0;
			uint32_t size = 0;
			uint32_t time = 0;
		};

		// Moves the waiting messages to the front of their storage.
		void compact()
		{
			if (m_begin == 0)
				return;
			const size_t firstByte = m_begin < m_end ? m_messages[m_begin].byte : m_byteEnd;
			std::memmove(m_bytes.data(), m_bytes.data() + firstByte, m_byteEnd - firstByte);
			for (size_t i = m_begin; i < m_end; ++i)
			{
				m_messages[i - m_begin] = m_messages[i];
				m_messages[i - m_begin].byte -= firstByte;
			}
			m_end -= m_begin;
			m_byteEnd -= firstByte;
			m_begin = 0;
		}

		std::vector<Message> m_messages;
		std::vector<uint8_t> m_bytes;
		size_t m_begin = 0;
		size_t m_end = 0;
		size_t m_byteEnd = 0;
		unsigned m_dropped = 0;
	};
}
