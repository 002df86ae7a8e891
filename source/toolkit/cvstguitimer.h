#pragma once

// Timers on the GUI thread. They fire from the run loop (driven by the editor's idle), each
// at its own interval; the clock can be replaced by a virtual one for tests.

#include <functional>
#include <vector>

#include "base.h"

namespace q7gui
{
	class CVSTGUITimer : public CBaseObject
	{
	public:
		using CallbackFunc = std::function<void(CVSTGUITimer*)>;

		// Started at once unless doStart is false.
		CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime = 100, bool doStart = true);
		// Calls timerObject->notify(this, kMsgTimer); not started until start().
		CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = false);
		~CVSTGUITimer() override;

		bool start();
		// Returns whether the timer was running.
		bool stop();
		bool isRunning() const { return m_running; }
		// Restarts a running timer with the new interval.
		bool setFireTime(uint32_t ms);
		uint32_t getFireTime() const { return m_fireTime; }

	private:
		friend class RunLoop;
		void fire();

		CallbackFunc m_callback;
		CBaseObject* m_target = nullptr;
		uint32_t m_fireTime;
		bool m_running = false;
		uint64_t m_nextDue = 0;
	};

	// The GUI thread's timers. processTimers() is called from idle.
	class RunLoop
	{
	public:
		using Clock = std::function<uint64_t()>;

		static RunLoop& instance();

		// Milliseconds on a monotonic clock, or the installed test clock.
		uint64_t now() const;
		// Replaces the clock (empty function: the monotonic clock again).
		void setClock(Clock clock) { m_clock = std::move(clock); }

		// Fires every running timer that is due; returns how many fired.
		int processTimers();
		// Time until the next timer is due (ms), or -1 when none runs.
		int64_t nextDueIn() const;

		void add(CVSTGUITimer* t);
		void remove(CVSTGUITimer* t);

	private:
		std::vector<CVSTGUITimer*> m_timers;
		Clock m_clock;
	};
}
