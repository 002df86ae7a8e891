/*
 * Holds N values of T inline, value-initialised, indexed with an assert that the index is below N;
 * iteration spans all N slots and equality compares element by element using only T's ==.
 */
#pragma once

#include <cassert>
#include <cstddef>

// Fixed-capacity array with checked element access.
template <typename T, std::size_t N> class StaticArray
{
public:
	T& operator[](std::size_t index)
	{
		// With NDEBUG defined the check is gone.
		assert(index < N && "index out of bounds!");
		return m_data[index];
	}

	const T& operator[](std::size_t index) const
	{
		assert(index < N && "index out of bounds!");
		return m_data[index];
	}

	static constexpr std::size_t size() { return N; }

	T* begin() { return m_data; }
	T* end() { return m_data + N; }
	const T* begin() const { return m_data; }
	const T* end() const { return m_data + N; }

	bool operator==(const StaticArray& other) const
	{
		for (std::size_t i = 0; i < N; ++i)
			if (!(m_data[i] == other.m_data[i]))
				return false;
		return true;
	}
	bool operator!=(const StaticArray& other) const { return !(*this == other); }

private:
	T m_data[N]{};
};
