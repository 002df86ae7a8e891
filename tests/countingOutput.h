#pragma once

// The test program's own output functions (write, writev and the stdio calls that write), so that a
// test can count the writes a thread makes. Each call first calls countWrite(), which the including
// file defines before including this header; include it once per program. The output itself is the
// C library's.

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <type_traits>

// The C library's own function of that name.
template <typename F> F countingOutputNext(F, const char* name)
{
	static_assert(std::is_pointer<F>::value, "a function pointer");
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

extern "C"
{
	ssize_t write(int fd, const void* b, size_t n)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<ssize_t (*)(int, const void*, size_t)>(nullptr), "write");
		return f(fd, b, n);
	}
	ssize_t writev(int fd, const struct iovec* v, int n)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<ssize_t (*)(int, const struct iovec*, int)>(nullptr), "writev");
		return f(fd, v, n);
	}
	int puts(const char* s)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<int (*)(const char*)>(nullptr), "puts");
		return f(s);
	}
	int fputs(const char* s, FILE* file)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<int (*)(const char*, FILE*)>(nullptr), "fputs");
		return f(s, file);
	}
	size_t fwrite(const void* b, size_t s, size_t n, FILE* file)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<size_t (*)(const void*, size_t, size_t, FILE*)>(nullptr), "fwrite");
		return f(b, s, n, file);
	}
	int fflush(FILE* file)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<int (*)(FILE*)>(nullptr), "fflush");
		return f(file);
	}
	int fputc(int c, FILE* file)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<int (*)(int, FILE*)>(nullptr), "fputc");
		return f(c, file);
	}
	int putchar(int c)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<int (*)(int)>(nullptr), "putchar");
		return f(c);
	}
	int vfprintf(FILE* file, const char* format, va_list args)
	{
		countWrite();
		static auto f = countingOutputNext(static_cast<int (*)(FILE*, const char*, va_list)>(nullptr), "vfprintf");
		return f(file, format, args);
	}
	int vprintf(const char* format, va_list args)
	{
		return vfprintf(stdout, format, args);
	}
	int fprintf(FILE* file, const char* format, ...)
	{
		va_list args;
		va_start(args, format);
		const int r = vfprintf(file, format, args);
		va_end(args);
		return r;
	}
	int printf(const char* format, ...)
	{
		va_list args;
		va_start(args, format);
		const int r = vfprintf(stdout, format, args);
		va_end(args);
		return r;
	}
}
