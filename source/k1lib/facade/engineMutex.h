#pragma once

#include <pthread.h>

namespace k1lib
{
	// The engine lock: recursive, and with priority inheritance, so that while the audio thread
	// (real-time) waits for it, the thread that holds it runs at the audio thread's priority and
	// cannot be pushed aside by the rest of a busy machine. Where the system does not offer the
	// inheritance (an emulator, say), it is a plain recursive lock.
	class EngineMutex
	{
	public:
		EngineMutex()
		{
			if (!init(true) || !works())
			{
				pthread_mutex_destroy(&m_mutex);
				init(false);
			}
		}
		~EngineMutex() { pthread_mutex_destroy(&m_mutex); }
		EngineMutex(const EngineMutex&) = delete;
		EngineMutex& operator=(const EngineMutex&) = delete;

		void lock() { pthread_mutex_lock(&m_mutex); }
		bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
		void unlock() { pthread_mutex_unlock(&m_mutex); }

	private:
		bool init(bool inherit)
		{
			pthread_mutexattr_t attr;
			pthread_mutexattr_init(&attr);
			pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
			if (inherit)
				pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
			const bool ok = pthread_mutex_init(&m_mutex, &attr) == 0;
			pthread_mutexattr_destroy(&attr);
			return ok;
		}
		bool works()
		{
			if (pthread_mutex_lock(&m_mutex) != 0)
				return false;
			return pthread_mutex_unlock(&m_mutex) == 0;
		}

		pthread_mutex_t m_mutex;
	};
}
