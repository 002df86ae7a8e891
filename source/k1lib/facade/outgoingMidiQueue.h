#pragma once

// MIDI messages made outside the audio thread (the panel's echoes), waiting for the next audio
// block: hosts collect a plug-in's output only while it processes. A fixed ring of events and one
// of system-exclusive bytes, both reserved at construction; a message that does not fit is
// dropped and counted, never a reason to allocate.
//
// Any thread but the audio thread pushes; the producers are serialised among themselves by a
// mutex that the audio thread never takes. The audio thread drains without locking, waiting or
// allocating: it copies the messages out into storage of its own, also reserved up front, so
// that a message's bytes are in one piece however the ring wrapped.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "k1lib/engine/midiEvent.h"

class OutgoingMidiQueue
{
public:
	OutgoingMidiQueue(size_t maxEvents, size_t maxBytes)
		: m_entries(maxEvents)
		, m_bytes(maxBytes)
		, m_drained(maxEvents)
		, m_drainedBytes(maxBytes)
	{
	}

	size_t eventCapacity() const { return m_entries.size(); }
	size_t byteCapacity() const { return m_bytes.size(); }

	// Any thread but the audio thread. False when the message did not fit (it is counted).
	bool push(const k1lib::SMidiEvent& e)
	{
		std::lock_guard<std::mutex> lock(m_pushLock);
		const uint64_t head = m_head.load(std::memory_order_relaxed);
		const uint64_t tail = m_tail.load(std::memory_order_acquire);
		const uint64_t byteTail = m_byteTail.load(std::memory_order_acquire);
		const size_t size = e.sysex.size();
		if (head - tail == m_entries.size() || size > m_bytes.size() - (m_byteHead - byteTail))
		{
			m_dropped.fetch_add(1, std::memory_order_relaxed);
			return false;
		}
		Entry& entry = m_entries[head % m_entries.size()];
		entry.status = e.status;
		entry.data1 = e.data1;
		entry.data2 = e.data2;
		entry.size = static_cast<uint32_t>(size);
		entry.bytePos = m_byteHead;
		copyIn(m_byteHead, e.sysex.data(), size);
		m_byteHead += size;
		m_head.store(head + 1, std::memory_order_release);
		return true;
	}

	// Audio thread: every message pushed so far, in the order it was pushed, with offset 0. The
	// array stays valid until the next drain. Returns the count.
	size_t drain(const k1lib::SMidiEventRef*& events)
	{
		const uint64_t head = m_head.load(std::memory_order_acquire);
		const uint64_t tail = m_tail.load(std::memory_order_relaxed);
		size_t n = 0;
		size_t used = 0;
		uint64_t byteEnd = m_byteTail.load(std::memory_order_relaxed);
		for (uint64_t i = tail; i != head; ++i, ++n)
		{
			const Entry& entry = m_entries[i % m_entries.size()];
			k1lib::SMidiEventRef& r = m_drained[n];
			r = k1lib::SMidiEventRef();
			r.status = entry.status;
			r.data1 = entry.data1;
			r.data2 = entry.data2;
			r.sysexSize = entry.size;
			if (entry.size)
			{
				copyOut(m_drainedBytes.data() + used, entry.bytePos, entry.size);
				r.sysex = m_drainedBytes.data() + used;
				used += entry.size;
			}
			byteEnd = entry.bytePos + entry.size;
		}
		m_byteTail.store(byteEnd, std::memory_order_release);
		m_tail.store(head, std::memory_order_release);
		events = m_drained.data();
		return n;
	}

	// Messages dropped since the last call of takeDropped.
	unsigned dropped() const { return m_dropped.load(std::memory_order_relaxed); }
	unsigned takeDropped() { return m_dropped.exchange(0, std::memory_order_relaxed); }

private:
	struct Entry
	{
		uint8_t status = 0;
		uint8_t data1 = 0;
		uint8_t data2 = 0;
		uint32_t size = 0;
		uint64_t bytePos = 0;
	};

	void copyIn(uint64_t pos, const uint8_t* src, size_t size)
	{
		const size_t at = pos % m_bytes.size();
		const size_t first = std::min(size, m_bytes.size() - at);
		std::memcpy(m_bytes.data() + at, src, first);
		std::memcpy(m_bytes.data(), src + first, size - first);
	}

	void copyOut(uint8_t* dst, uint64_t pos, size_t size) const
	{
		const size_t at = pos % m_bytes.size();
		const size_t first = std::min(size, m_bytes.size() - at);
		std::memcpy(dst, m_bytes.data() + at, first);
		std::memcpy(dst + first, m_bytes.data(), size - first);
	}

	std::vector<Entry> m_entries;
	std::vector<uint8_t> m_bytes;
	std::mutex m_pushLock;
	uint64_t m_byteHead = 0; // producers only, under m_pushLock
	std::atomic<uint64_t> m_head{0};
	std::atomic<uint64_t> m_tail{0};
	std::atomic<uint64_t> m_byteTail{0};
	std::atomic<unsigned> m_dropped{0};
	std::vector<k1lib::SMidiEventRef> m_drained;
	std::vector<uint8_t> m_drainedBytes;
};
