#pragma once

// The panel's own record in the bank chunk (k1lib/facade/panelRecord.h), kept by the LV2 plug-in
// for the panel, which runs beside it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "k1lib/facade/panelRecord.h"

namespace q7lv2
{
	class PanelRecord
	{
	public:
		using Rect = k1lib::panelRecord::Rect;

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

		void save(std::vector<uint8_t>& bytes) const { k1lib::panelRecord::write(bytes, get()); }

		// Takes only a well-formed record; anything else is ignored.
		void load(const std::vector<uint8_t>& bytes)
		{
			Rect r;
			if (k1lib::panelRecord::read(bytes, r))
				set(r);
		}

	private:
		mutable std::mutex m_lock;
		Rect m_rect;
	};
}
