#pragma once

// The panel's own record in the bank chunk: its rectangle, as the VST form's editor writes it
// (version 1, then left, top, right, bottom as little-endian int32), so that a chunk moves between
// the two forms unchanged. The LV2 plug-in keeps it for the panel, which runs beside it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/littleEndian.h"

namespace q7lv2
{
	class PanelRecord
	{
	public:
		struct Rect
		{
			int32_t left = 0, top = 0, right = 1024, bottom = 576;
		};

		static constexpr uint32_t Size = 20;
		static constexpr int32_t Version = 1;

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

		void save(std::vector<uint8_t>& bytes) const
		{
			const Rect r = get();
			bytes.clear();
			for (int32_t v : {Version, r.left, r.top, r.right, r.bottom})
				base::appendLE32(bytes, static_cast<uint32_t>(v));
		}

		// Takes only a record of exactly 20 bytes with version 1; anything else is ignored.
		void load(const std::vector<uint8_t>& bytes)
		{
			if (bytes.size() != Size || static_cast<int32_t>(base::readLE32(bytes.data())) != Version)
				return;
			Rect r;
			r.left = static_cast<int32_t>(base::readLE32(bytes.data() + 4));
			r.top = static_cast<int32_t>(base::readLE32(bytes.data() + 8));
			r.right = static_cast<int32_t>(base::readLE32(bytes.data() + 12));
			r.bottom = static_cast<int32_t>(base::readLE32(bytes.data() + 16));
			set(r);
		}

	private:
		mutable std::mutex m_lock;
		Rect m_rect;
	};
}
