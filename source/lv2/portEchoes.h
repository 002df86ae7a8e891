#pragma once

#include <atomic>
#include <cstdint>

#include "k1lib/params/parameter.h"

namespace q7lv2
{
	// The values the panel wrote to each parameter port that the plug-in has not yet seen come
	// back. Hosts hand a UI's port writes to the plug-in one run or more later, and may hand only
	// the last of several: a port value found among them is the panel's own write coming back (a
	// value the plug-in announced), never an edit, whatever single is current by then.
	//
	// One writer (the panel's thread) and one reader (the audio thread); no lock, no allocation.
	class PortEchoes
	{
	public:
		static constexpr unsigned Depth = 16;

		// The panel's thread: `value` is about to be written to the port of `param`.
		void expect(k1lib::EParam param, float value)
		{
			Ring& r = m_rings[param];
			const unsigned n = r.written.load(std::memory_order_relaxed);
			r.values[n % Depth].store(value, std::memory_order_relaxed);
			r.written.store(n + 1, std::memory_order_release);
		}

		// The audio thread: true when `value`, found at the port of `param`, is one the panel
		// wrote; that write and the ones before it are then done with.
		bool take(k1lib::EParam param, float value)
		{
			Ring& r = m_rings[param];
			const unsigned written = r.written.load(std::memory_order_acquire);
			if (written - r.read > Depth)
				r.read = written - Depth; // the oldest were written over: they came back unseen
			for (unsigned k = written; k != r.read; --k)
			{
				// the newest first: a host that hands over only the last write skips the others
				if (r.values[(k - 1) % Depth].load(std::memory_order_relaxed) == value)
				{
					r.read = k;
					return true;
				}
			}
			return false;
		}

	private:
		struct Ring
		{
			std::atomic<float> values[Depth] = {};
			std::atomic<unsigned> written{0};
			unsigned read = 0; // the audio thread's
		};
		Ring m_rings[k1lib::g_paramCount];
	};
}
