// Values handed from another thread to the GUI thread: the latest value of every slot arrives,
// and posting allocates nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "toolkit/threadhandoff.h"

namespace
{
	// Counted per thread, so allocations on the GUI thread do not count against the worker.
	thread_local size_t t_allocations = 0;
}

void* operator new(std::size_t size)
{
	++t_allocations;
	// A request for 0 bytes still needs a distinct non-null pointer, hence 1.
	if (void* p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}
// Memory comes from malloc, so every delete must free it.
void operator delete(void* p) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}

TEST(ThreadHandOff, LatestValuesArriveOnTheGuiThreadWithoutAllocationWhilePosting)
{
	q7gui::ThreadHandOff handOff(109);
	std::atomic<bool> done{false};
	size_t workerAllocations = 0;
	std::thread audio(
		[&]
		{
			const size_t before = t_allocations;
			for (int round = 0; round < 2000; ++round)
			{
				for (size_t p = 0; p < 109; ++p)
					handOff.post(p, float(round) + float(p) / 1000.0f);
			}
			handOff.post(500, 1.0f); // out of range: ignored
			workerAllocations = t_allocations - before;
			done = true;
		});
	std::vector<float> seen(109, -1.0f);
	size_t applied = 0;
	// Drains until the worker has finished and nothing is left. The drain after join catches posts
	// made after the last check.
	while (!done || handOff.hasPending())
	{
		applied += handOff.drain(
			[&](size_t slot, float value)
			{
				ASSERT_LT(slot, seen.size());
				EXPECT_GE(value, seen[slot]) << "values of a slot only move forward";
				seen[slot] = value;
			});
		std::this_thread::yield();
	}
	audio.join();
	handOff.drain([&](size_t slot, float value) { seen[slot] = value; });
	EXPECT_EQ(workerAllocations, 0u);
	for (size_t p = 0; p < 109; ++p)
		EXPECT_FLOAT_EQ(seen[p], 1999.0f + float(p) / 1000.0f);
	// 2000 rounds × 109 slots = 218000 posts. Values overwritten before a drain are applied fewer
	// times, never more.
	EXPECT_LE(applied, size_t(2000 * 109)) << "posts before a drain are applied once";
	// Once drained, nothing is pending.
	EXPECT_EQ(handOff.drain([](size_t, float) {}), 0u);
}

TEST(GuiThread, IsTheThreadThatMarkedItself)
{
	q7gui::GuiThread::setCurrent();
	EXPECT_TRUE(q7gui::GuiThread::isCurrent());
	bool other = true;
	std::thread([&] { other = q7gui::GuiThread::isCurrent(); }).join();
	EXPECT_FALSE(other);
}
