/*
 * Implements per-object timers and the one run loop that fires them. A timer adds its pointer to
 * RunLoop::instance() on start and removes it on stop. processTimers, called from idle, compares
 * each running timer's m_nextDue with now() and calls fire, which uses the callback when there is
 * one and otherwise the target's notify. nextDueIn tells the caller how long it can wait before
 * the earliest timer is due. The loop holds only raw pointers, so the destructor's stop is what
 * takes a timer off the list before it is freed.
 */
#include "cvstguitimer.h"

#include <algorithm>
#include <chrono>

namespace q7gui
{
	CVSTGUITimer::CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime, bool doStart)
		: m_callback(callback)
		, m_fireTime(fireTime)
	{
		if (doStart)
			start();
	}

	CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime, bool doStart)
		: m_target(timerObject)
		, m_fireTime(fireTime)
	{
		if (doStart)
			start();
	}

	CVSTGUITimer::~CVSTGUITimer()
	{
		stop();
	}

	bool CVSTGUITimer::start()
	{
		if (m_running)
			return false;
		m_running = true;
		// The first firing comes one full interval after start, not at once: starting at 1000 with
		// fireTime 100 makes the timer due at 1100.
		m_nextDue = RunLoop::instance().now() + m_fireTime;
		RunLoop::instance().add(this);
		return true;
	}

	bool CVSTGUITimer::stop()
	{
		if (!m_running)
			return false;
		m_running = false;
		RunLoop::instance().remove(this);
		return true;
	}

	bool CVSTGUITimer::setFireTime(uint32_t ms)
	{
		m_fireTime = ms;
		if (m_running)
		{
			// Stopping and starting again recomputes m_nextDue from the current time, so the new
			// interval counts from this call.
			stop();
			start();
		}
		return true;
	}

	void CVSTGUITimer::fire()
	{
		if (m_callback)
			m_callback(this);
		else if (m_target)
			m_target->notify(this, kMsgTimer);
	}

	RunLoop& RunLoop::instance()
	{
		static RunLoop loop;
		return loop;
	}

	uint64_t RunLoop::now() const
	{
		// An installed test clock replaces the monotonic clock entirely.
		if (m_clock)
			return m_clock();
		using namespace std::chrono;
		// The steady clock's epoch is arbitrary, so only differences between these values mean
		// anything.
		return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
	}

	void RunLoop::add(CVSTGUITimer* t)
	{
		if (std::find(m_timers.begin(), m_timers.end(), t) == m_timers.end())
			m_timers.push_back(t);
	}

	void RunLoop::remove(CVSTGUITimer* t)
	{
		m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), t), m_timers.end());
	}

	int RunLoop::processTimers()
	{
		const uint64_t t = now();
		// Callbacks may start, stop or release timers: work on a referenced snapshot.
		std::vector<CVSTGUITimer*> due;
		for (CVSTGUITimer* timer : m_timers)
		{
			if (timer->m_running && t >= timer->m_nextDue)
			{
				timer->remember();
				due.push_back(timer);
			}
		}
		int fired = 0;
		for (CVSTGUITimer* timer : due)
		{
			// Checked again because an earlier callback in this pass may have stopped this timer
			// or restarted it with a later due time.
			if (timer->m_running && t >= timer->m_nextDue)
			{
				// The next period counts from now when the idle calls came late.
				timer->m_nextDue = std::max(timer->m_nextDue + timer->m_fireTime, t + 1);
				if (timer->m_nextDue + timer->m_fireTime < t)
					timer->m_nextDue = t + timer->m_fireTime;
				timer->fire();
				++fired;
			}
			// Balances the remember in the first loop for every collected timer, whether it fired
			// or not.
			timer->forget();
		}
		return fired;
	}

	int64_t RunLoop::nextDueIn() const
	{
		int64_t best = -1;
		const uint64_t t = now();
		for (const CVSTGUITimer* timer : m_timers)
		{
			// An overdue timer counts as 0. Stopped timers are not in m_timers, so an empty list
			// returns -1.
			const int64_t in = timer->m_nextDue > t ? int64_t(timer->m_nextDue - t) : 0;
			if (best < 0 || in < best)
				best = in;
		}
		return best;
	}
}
