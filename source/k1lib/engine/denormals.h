#pragma once

#include <xmmintrin.h>

namespace k1lib
{
	// Flushes denormal results and inputs to zero while it lives, then restores the caller's
	// floating-point control state.
	class DenormalsOff
	{
	public:
		DenormalsOff()
			: m_saved(_mm_getcsr())
		{
			_mm_setcsr(m_saved | FlushToZero | DenormalsAreZero);
		}
		~DenormalsOff() { _mm_setcsr(m_saved); }
		DenormalsOff(const DenormalsOff&) = delete;
		DenormalsOff& operator=(const DenormalsOff&) = delete;

	private:
		static constexpr unsigned FlushToZero = 0x8000;
		static constexpr unsigned DenormalsAreZero = 0x0040;
		unsigned m_saved;
	};
}
