// Smoothed parameter values: every change becomes a ramp advanced once per engine sample.
#include "parameterManager.h"

#include <cmath>
#include <utility>

namespace k1lib
{
	namespace
	{
		// A value no parameter can have: the first setting of every parameter counts as a change.
		constexpr float Unset = -99999.0f;

		unsigned wrap(unsigned index)
		{
			return index < g_paramCount ? index : index - g_paramCount;
		}
		unsigned next(unsigned index)
		{
			return wrap(index + 1);
		}
	}

	ParameterManager::ParameterManager()
	{
		for (unsigned p = 0; p < g_paramCount; ++p)
		{
			m_vstValues[p] = Unset;
			m_plainValues[p] = Unset;
			m_current[p] = Unset;
			m_target[p] = Unset;
			m_increment[p] = 0.0f;
			m_changed[p] = false;
			m_activeList[p] = nullptr;
			m_changedList[p] = 0;
		}

		for (unsigned p = 0; p < g_paramCount; ++p)
		{
			const CParam& param = g_params[p];
			setVSTParam(p, (param.m_default - param.m_min) * param.m_rangeInv);
		}

		// Start at the defaults; the ramps keep running with no increment, so every parameter is
		// reported at its default until its ramp ends or is retargeted.
		for (unsigned p = 0; p < g_paramCount; ++p)
		{
			m_increment[p] = 0.0f;
			m_current[p] = m_target[p];
			m_changed[p] = true;
			m_changedList[m_changedWrite] = p;
			m_changedWrite = next(m_changedWrite);
			m_changedCount.fetch_add(1, std::memory_order_relaxed);
		}
	}

	bool ParameterManager::setVSTParam(unsigned param, float normalised)
	{
		if (param >= g_paramCount || !std::isfinite(normalised))
			return false;
		if (normalised == m_vstValues[param])
			return false;
		const CParam& p = g_params[param];
		const float plain = normalised * p.m_range + p.m_min;
		m_vstValues[param] = normalised;
		m_plainValues[param] = plain;
		setIntParam(param, plain, true);
		return true;
	}

	bool ParameterManager::setVSTParamReal(unsigned param, float plain, bool smooth)
	{
		if (param >= g_paramCount || !std::isfinite(plain))
			return false;
		if (plain == m_plainValues[param])
			return false;
		const CParam& p = g_params[param];
		m_plainValues[param] = plain;
		m_vstValues[param] = (plain - p.m_min) * p.m_rangeInv;
		setIntParam(param, plain, smooth);
		return true;
	}

	void ParameterManager::setIntParam(unsigned param, float plain, bool smooth)
	{
		if (param >= g_paramCount || plain == m_target[param])
			return;

		Ramp& ramp = m_ramps[param];
		const bool running = ramp.stepsLeft > 0;

		ramp.param = param;
		m_target[param] = plain;
		const float distance = plain - m_current[param];
		if (smooth)
		{
			m_increment[param] = distance * RampStepsInv;
			ramp.stepsLeft = RampSteps;
		}
		else
		{
			m_increment[param] = distance;
			ramp.stepsLeft = 1;
		}

		if (!running)
		{
			m_activeList[m_activeWrite] = &ramp;
			m_activeWrite = next(m_activeWrite);
			m_activeCount.fetch_add(1, std::memory_order_relaxed);
		}
	}

	bool ParameterManager::process()
	{
		// forget what moved in the previous step
		const unsigned moved = m_changedCount.load(std::memory_order_relaxed);
		for (unsigned n = 0; n < moved; ++n)
		{
			m_changed[m_changedList[m_changedRead]] = false;
			m_changedRead = next(m_changedRead);
		}
		if (moved)
			m_changedCount.fetch_sub(moved, std::memory_order_relaxed);

		unsigned active = m_activeCount.load(std::memory_order_relaxed);
		if (active == 0)
			return false;

		// i is a position relative to the read index; a finished ramp leaves through the front,
		// so the ramp that follows it moves to position i and is advanced next
		unsigned added = 0;
		unsigned removed = 0;
		unsigned i = 0;
		while (i < active)
		{
			const unsigned slot = wrap(m_activeRead + i);
			Ramp& ramp = *m_activeList[slot];
			const unsigned p = ramp.param;

			if (!m_changed[p])
			{
				m_changed[p] = true;
				m_changedList[m_changedWrite] = p;
				m_changedWrite = next(m_changedWrite);
				++added;
			}

			m_current[p] += m_increment[p];
			if (--ramp.stepsLeft > 0)
			{
				++i;
				continue;
			}

			m_current[p] = m_target[p];
			if (slot != m_activeRead)
				std::swap(m_activeList[slot], m_activeList[m_activeRead]);
			m_activeRead = next(m_activeRead);
			--active;
			++removed;
		}

		m_changedCount.fetch_add(added, std::memory_order_relaxed);
		if (removed)
			m_activeCount.fetch_sub(removed, std::memory_order_relaxed);
		return true;
	}

	unsigned ParameterManager::takeRampsBelow(unsigned end, unsigned* finished)
	{
		const unsigned active = m_activeCount.load(std::memory_order_relaxed);
		Ramp* kept[g_paramCount];
		unsigned keptCount = 0;
		unsigned count = 0;
		for (unsigned i = 0; i < active; ++i)
		{
			Ramp* ramp = m_activeList[wrap(m_activeRead + i)];
			if (ramp->param < end)
			{
				m_current[ramp->param] = m_target[ramp->param];
				ramp->stepsLeft = 0;
				finished[count++] = ramp->param;
			}
			else
			{
				kept[keptCount++] = ramp;
			}
		}
		if (count == 0)
			return 0;
		// the ramps that run on keep their order at the front of the list
		for (unsigned i = 0; i < keptCount; ++i)
			m_activeList[wrap(m_activeRead + i)] = kept[i];
		m_activeWrite = wrap(m_activeRead + keptCount);
		m_activeCount.fetch_sub(count, std::memory_order_relaxed);
		return count;
	}
}
