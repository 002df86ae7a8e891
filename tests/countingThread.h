#pragma once

// The counters of a test that watches one thread: that thread sets t_counting while the code under
// test runs, and countingAllocator.h and countingOutput.h (included after this header) add each
// allocation and each write it makes meanwhile to g_allocations and g_writes. Include it once per
// program.

#include <atomic>

namespace
{
	thread_local bool t_counting = false;
	std::atomic<long> g_allocations{0};
	std::atomic<long> g_writes{0};

	void countAllocation()
	{
		if (t_counting)
			g_allocations.fetch_add(1, std::memory_order_relaxed);
	}

	void countWrite()
	{
		if (t_counting)
			g_writes.fetch_add(1, std::memory_order_relaxed);
	}
}
