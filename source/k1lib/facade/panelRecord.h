#pragma once

// The panel's own record in the bank chunk, the same in every form so that a chunk moves between
// them unchanged: 20 bytes, version 1, then the panel's rectangle in pixels (left, top, right,
// bottom), each a little-endian int32. The facade stores it as the host side's record; each form
// keeps the rectangle for its panel and writes and reads the record with these functions.

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/littleEndian.h"

namespace k1lib::panelRecord
{
	struct Rect
	{
		int32_t left = 0, top = 0, right = 1024, bottom = 576;
	};

	constexpr uint32_t Size = 20;
	constexpr int32_t Version = 1;

	inline void write(std::vector<uint8_t>& bytes, const Rect& r)
	{
		bytes.clear();
		for (int32_t v : {Version, r.left, r.top, r.right, r.bottom})
			base::appendLE32(bytes, static_cast<uint32_t>(v));
	}

	// Takes only a record of exactly 20 bytes with version 1: false, and r unchanged, for anything else.
	inline bool read(const std::vector<uint8_t>& bytes, Rect& r)
	{
		if (bytes.size() != Size || static_cast<int32_t>(base::readLE32(bytes.data())) != Version)
			return false;
		const auto field = [&](size_t i) { return static_cast<int32_t>(base::readLE32(bytes.data() + 4 + 4 * i)); };
		r = Rect{field(0), field(1), field(2), field(3)};
		return true;
	}

	// The rectangle as a form keeps it: set by its panel on the GUI thread, saved and loaded with
	// the state on whatever thread the host asks for it.
	class Keeper
	{
	public:
		Rect get() const
		{
			std::lock_guard<std::mutex> lock(m_lock);
			return m_rect;
		}
		void set(const Rect& r)
		{
			std::lock_guard<std::mutex> lock(m_lock);
			m_rect = r;
		}

		void save(std::vector<uint8_t>& bytes) const { write(bytes, get()); }

		// Takes only a well-formed record; anything else is ignored.
		void load(const std::vector<uint8_t>& bytes)
		{
			Rect r;
			if (read(bytes, r))
				set(r);
		}

	private:
		mutable std::mutex m_lock;
		Rect m_rect;
	};
}
