#pragma once

// Values that other threads (the audio thread, host automation) hand to the GUI thread.
// Posting is lock-free and allocation-free: each slot keeps its latest value and a flag;
// the GUI thread drains them when it is ready (the editor does so from its idle). A value
// posted twice before a drain is applied once, with the later value.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace q7gui
{
	class ThreadHandOff
	{
	public:
		explicit ThreadHandOff(size_t slots)
			: m_slots(slots)
			, m_values(new std::atomic<float>[slots])
			, m_words((slots + 31) / 32)
			, m_flags(new std::atomic<uint32_t>[m_words])
		{
			for (size_t i = 0; i < slots; ++i)
				m_values[i].store(0.0f, std::memory_order_relaxed);
			for (size_t i = 0; i < m_words; ++i)
				m_flags[i].store(0, std::memory_order_relaxed);
		}

		size_t size() const { return m_slots; }

		// Any thread; never blocks. Slots out of range are ignored.
		void post(size_t slot, float value = 0.0f)
		{
			if (slot >= m_slots)
				return;
			m_values[slot].store(value, std::memory_order_relaxed);
			m_flags[slot / 32].fetch_or(1u << (slot % 32), std::memory_order_release);
			m_pending.store(true, std::memory_order_release);
		}

		bool hasPending() const { return m_pending.load(std::memory_order_acquire); }

		// GUI thread: apply(slot, value) for every slot posted since the last drain, in slot
		// order; returns how many.
		template <typename F> size_t drain(F&& apply)
		{
			if (!m_pending.exchange(false, std::memory_order_acq_rel))
				return 0;
			size_t n = 0;
			for (size_t w = 0; w < m_words; ++w)
			{
				uint32_t bits = m_flags[w].exchange(0, std::memory_order_acq_rel);
				while (bits)
				{
					const int bit = __builtin_ctz(bits);
					bits &= bits - 1;
					const size_t slot = w * 32 + size_t(bit);
					apply(slot, m_values[slot].load(std::memory_order_relaxed));
					++n;
				}
			}
			return n;
		}

	private:
		size_t m_slots;
		std::unique_ptr<std::atomic<float>[]> m_values;
		size_t m_words;
		std::unique_ptr<std::atomic<uint32_t>[]> m_flags;
		std::atomic<bool> m_pending{false};
	};

	// Which thread is the GUI thread: the one that opens the editor and calls its idle (the
	// editor base records it). No thread counts as the GUI thread before that.
	class GuiThread
	{
	public:
		static void setCurrent() { id().store(std::this_thread::get_id(), std::memory_order_relaxed); }
		static bool isCurrent() { return id().load(std::memory_order_relaxed) == std::this_thread::get_id(); }

	private:
		static std::atomic<std::thread::id>& id()
		{
			static std::atomic<std::thread::id> value{std::thread::id()};
			return value;
		}
	};
}
