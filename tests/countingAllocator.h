#pragma once

// The test program's own malloc family and operator new, so that a test can count the allocations
// a thread makes. Each call first calls countAllocation(), which the including file defines before
// including this header; include it once per program. Memory still comes from the C library.

#include <cstddef>

extern "C"
{
	extern void* __libc_malloc(size_t);
	extern void* __libc_calloc(size_t, size_t);
	extern void* __libc_realloc(void*, size_t);
	extern void* __libc_memalign(size_t, size_t);
	extern void __libc_free(void*);

	void* malloc(size_t n)
	{
		countAllocation();
		return __libc_malloc(n);
	}
	void* calloc(size_t n, size_t s)
	{
		countAllocation();
		return __libc_calloc(n, s);
	}
	void* realloc(void* p, size_t n)
	{
		countAllocation();
		return __libc_realloc(p, n);
	}
	void* memalign(size_t a, size_t n)
	{
		countAllocation();
		return __libc_memalign(a, n);
	}
	void* aligned_alloc(size_t a, size_t n)
	{
		countAllocation();
		return __libc_memalign(a, n);
	}
	int posix_memalign(void** out, size_t a, size_t n)
	{
		countAllocation();
		void* p = __libc_memalign(a, n);
		if (!p)
			return 12; // ENOMEM
		*out = p;
		return 0;
	}
	void free(void* p)
	{
		__libc_free(p);
	}
}

#include <new>

void* operator new(size_t n)
{
	countAllocation();
	if (void* p = __libc_malloc(n ? n : 1))
		return p;
	throw std::bad_alloc();
}
void* operator new[](size_t n)
{
	return operator new(n);
}
void operator delete(void* p) noexcept
{
	__libc_free(p);
}
void operator delete[](void* p) noexcept
{
	__libc_free(p);
}
void operator delete(void* p, size_t) noexcept
{
	__libc_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
	__libc_free(p);
}
