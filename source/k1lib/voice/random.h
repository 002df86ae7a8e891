#pragma once

#include <cstdint>

namespace k1lib
{
	// The random numbers of one synth: the generator a C program's rand() is before anyone seeds
	// it (an additive feedback generator over 31 words, r[i] = r[i-3] + r[i-31] mod 2^32, giving
	// r[i] >> 1, uniform over 0 .. 2^31 - 1), kept per instance so that what one instance plays
	// never depends on another, and drawn without a lock.
	class Random
	{
	public:
		static constexpr uint32_t DefaultSeed = 1;
		static constexpr int32_t Max = 0x7fffffff;

		Random() { seed(DefaultSeed); }

		void seed(uint32_t s)
		{
			// the first words come from the minimal standard generator (16807 x mod 2^31 - 1)
			int32_t word = static_cast<int32_t>(s == 0 ? 1 : s);
			m_state[0] = static_cast<uint32_t>(word);
			for (int i = 1; i < Words; ++i)
			{
				const int32_t hi = word / 127773;
				const int32_t lo = word % 127773;
				word = 16807 * lo - 2836 * hi;
				if (word < 0)
					word += 2147483647;
				m_state[i] = static_cast<uint32_t>(word);
			}
			m_front = Separation;
			m_rear = 0;
			for (int i = 0; i < 10 * Words; ++i)
				next();
		}

		// 0 .. Max, uniform.
		int32_t next()
		{
			const uint32_t value = m_state[m_front] += m_state[m_rear];
			m_front = m_front + 1 == Words ? 0 : m_front + 1;
			m_rear = m_rear + 1 == Words ? 0 : m_rear + 1;
			return static_cast<int32_t>(value >> 1);
		}

	private:
		static constexpr int Words = 31;
		static constexpr int Separation = 3;

		uint32_t m_state[Words];
		int m_front = Separation;
		int m_rear = 0;
	};
}
