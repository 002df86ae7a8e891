// The queue of MIDI messages made outside the audio thread: order, bytes across the ring's end,
// fixed capacity with counted drops, and one producer racing the audio thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "k1lib/facade/outgoingMidiQueue.h"

namespace
{
	// Message number n: a controller carrying n in its two data bytes, or a system-exclusive
	// message of `size` bytes (at least 5) carrying n in its first three data bytes.
	k1lib::SMidiEvent message(uint32_t n, size_t size)
	{
		k1lib::SMidiEvent e;
		if (size == 0)
		{
			e.status = 0xb0;
			e.data1 = static_cast<uint8_t>(n & 0x7f);
			e.data2 = static_cast<uint8_t>((n >> 7) & 0x7f);
			return e;
		}
		e.sysex.assign(size, 0);
		e.sysex.front() = 0xf0;
		e.sysex.back() = 0xf7;
		for (size_t i = 1; i + 1 < size; ++i)
			e.sysex[i] = static_cast<uint8_t>(i <= 3 ? (n >> (7 * (i - 1))) & 0x7f : (n + i) & 0x7f);
		return e;
	}

	uint32_t numberOf(const k1lib::SMidiEvent& e)
	{
		if (e.sysex.empty())
			return uint32_t(e.data1) | uint32_t(e.data2) << 7;
		return uint32_t(e.sysex[1]) | uint32_t(e.sysex[2]) << 7 | uint32_t(e.sysex[3]) << 14;
	}

	std::vector<k1lib::SMidiEvent> drain(OutgoingMidiQueue& q)
	{
		const k1lib::SMidiEventRef* events = nullptr;
		const size_t n = q.drain(events);
		std::vector<k1lib::SMidiEvent> out;
		for (size_t i = 0; i < n; ++i)
		{
			k1lib::SMidiEvent e;
			e.status = events[i].status;
			e.data1 = events[i].data1;
			e.data2 = events[i].data2;
			e.sysex.assign(events[i].sysex, events[i].sysex + events[i].sysexSize);
			e.offset = events[i].offset;
			out.push_back(e);
		}
		return out;
	}

	bool same(const k1lib::SMidiEvent& a, const k1lib::SMidiEvent& b)
	{
		return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 && a.sysex == b.sysex && b.offset == 0;
	}
}

TEST(OutgoingMidiQueue, KeepsOrderAndBytesAcrossTheRingsEnd)
{
	OutgoingMidiQueue q(4, 32);
	uint32_t n = 0;
	for (int round = 0; round < 10; ++round)
	{
		// 10 + 0 + 12 bytes a round: the byte ring wraps inside a message every few rounds
		std::vector<k1lib::SMidiEvent> sent = {message(n++, 10), message(n++, 0), message(n++, 12)};
		for (const auto& e : sent)
			ASSERT_TRUE(q.push(e));
		const auto got = drain(q);
		ASSERT_EQ(got.size(), sent.size()) << "round " << round;
		for (size_t i = 0; i < sent.size(); ++i)
			EXPECT_TRUE(same(sent[i], got[i])) << "round " << round << ", message " << i;
	}
	EXPECT_TRUE(drain(q).empty());
	EXPECT_EQ(q.takeDropped(), 0u);
}

TEST(OutgoingMidiQueue, WhatDoesNotFitIsCountedAndTheRestStays)
{
	struct Case
	{
		const char* what;
		std::vector<size_t> sizes; // pushed in order
		size_t kept;
	};
	const Case cases[] = {
		{"a fifth message into four places", {0, 0, 0, 0, 0}, 4},
		{"a message larger than the bytes left", {20, 20}, 1},
		{"a message larger than the whole ring", {40}, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		OutgoingMidiQueue q(4, 32);
		for (size_t i = 0; i < c.sizes.size(); ++i)
			q.push(message(uint32_t(i), c.sizes[i]));
		EXPECT_EQ(q.takeDropped(), c.sizes.size() - c.kept);
		EXPECT_EQ(drain(q).size(), c.kept);
		EXPECT_TRUE(q.push(message(99, 20))) << "room again after the drain";
	}
}

TEST(OutgoingMidiQueue, OneProducerRacingTheAudioThreadLosesNothingItDidNotCount)
{
	OutgoingMidiQueue q(64, 640);
	constexpr uint32_t Count = 16000; // numbers fit the controller's 14 bits
	std::atomic<bool> done{false};
	std::thread producer(
		[&]
		{
			for (uint32_t n = 0; n < Count; ++n)
				q.push(message(n, n % 3 == 0 ? 0 : 10));
			done = true;
		});
	std::vector<k1lib::SMidiEvent> got;
	while (!done)
	{
		const auto part = drain(q);
		got.insert(got.end(), part.begin(), part.end());
	}
	producer.join();
	const auto rest = drain(q);
	got.insert(got.end(), rest.begin(), rest.end());
	EXPECT_EQ(got.size() + q.takeDropped(), Count);
	// every message arrives whole and after the ones pushed before it
	int64_t last = -1;
	for (const auto& e : got)
	{
		const uint32_t n = numberOf(e);
		ASSERT_GT(int64_t(n), last);
		ASSERT_TRUE(same(message(n, n % 3 == 0 ? 0 : 10), e)) << "message " << n;
		last = n;
	}
}
