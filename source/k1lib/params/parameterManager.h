#pragma once

#include <atomic>
#include <cstdint>

#include "parameter.h"

namespace k1lib
{
	// Holds the 109 parameter values and turns every change into a per-sample ramp.
	class ParameterManager
	{
	public:
		struct Ramp
		{
			uint32_t param = 0xffffffff;
			int32_t stepsLeft = 0;
		};

		ParameterManager();

		bool setVSTParam(unsigned param, float normalised);
		bool setVSTParamReal(unsigned param, float plain, bool smooth);
		void setIntParam(unsigned param, float plain, bool smooth);

		// Advances every running ramp by one step; true when a ramp was running.
		bool process();

		// Ends the running ramps of the parameters below `end` at their targets at once, and hands
		// each of them with its target to `apply(param, plain)`; the others run on.
		template <typename Apply> void finishRamps(unsigned end, Apply&& apply)
		{
			unsigned finished[g_paramCount];
			const unsigned count = takeRampsBelow(end, finished);
			for (unsigned i = 0; i < count; ++i)
				apply(finished[i], m_target[finished[i]]);
		}

		float getVSTParam(unsigned param) const { return m_vstValues[param]; }
		float getPlainValue(unsigned param) const { return m_plainValues[param]; }
		float getCurrent(unsigned param) const { return m_current[param]; }

		// The parameters that moved in the last step, in the order they moved.
		unsigned getChangedCount() const { return m_changedCount.load(std::memory_order_relaxed); }
		unsigned getChanged(unsigned i) const { return m_changedList[(m_changedRead + i) % g_paramCount]; }

		static constexpr int getRampSteps() { return RampSteps; }

	private:
		// Stops the ramps of the parameters below `end` at their targets; writes their numbers
		// into `finished` and returns how many.
		unsigned takeRampsBelow(unsigned end, unsigned* finished);

		float m_vstValues[g_paramCount];
		float m_plainValues[g_paramCount];
		float m_current[g_paramCount];
		float m_target[g_paramCount];
		float m_increment[g_paramCount];
		bool m_changed[g_paramCount];
		Ramp m_ramps[g_paramCount];

		// active list: ramps running
		Ramp* m_activeList[g_paramCount];
		unsigned m_activeWrite = 0;
		unsigned m_activeRead = 0;
		std::atomic<unsigned> m_activeCount{0};

		// changed list: parameters that moved in the last step
		unsigned m_changedList[g_paramCount];
		unsigned m_changedWrite = 0;
		unsigned m_changedRead = 0;
		std::atomic<unsigned> m_changedCount{0};

		// A ramp's length: the calls of process() it takes to reach its target.
		static constexpr int RampSteps = 5000;
		static constexpr float RampStepsInv = 1.0f / RampSteps;
	};
}
