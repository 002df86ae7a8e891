/*
 * Drives ParameterManager through its step function. Each set call gives a parameter a target.
 * Each later process() call moves the running ramps one step, fills the changed list read back
 * through getChangedCount and getChanged, and returns whether any ramp ran. A smoothed change
 * ramps over getRampSteps() steps, 5000 by default, while an unsmoothed one lands in a single
 * step. A new manager starts every parameter on a ramp to its default, so most tests first run
 * those ramps out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "k1lib/params/parameterManager.h"

using namespace k1lib;

namespace
{
	// Copies the changed list in the manager's own order, since several tests compare that order.
	std::vector<unsigned> changed(const ParameterManager& m)
	{
		std::vector<unsigned> list;
		for (unsigned i = 0; i < m.getChangedCount(); ++i)
			list.push_back(m.getChanged(i));
		return list;
	}

	bool isChanged(const ParameterManager& m, unsigned p)
	{
		const auto list = changed(m);
		return std::find(list.begin(), list.end(), p) != list.end();
	}

	// Runs until no ramp is left; the number of steps that had a ramp running.
	int runOut(ParameterManager& m, int limit = 20000)
	{
		int steps = 0;
		// The limit stops a ramp that never ends from hanging the test; 20000 is four times the
		// default ramp length.
		while (steps < limit && m.process())
			++steps;
		return steps;
	}
}

TEST(ParameterManager, StartsAtTheDefaults)
{
	ParameterManager m;
	// The normalised values follow from the catalogue ranges. Fine's default 0 in -50..50 and
	// Mix's default 0 in -1..1 both sit at 0.5.
	EXPECT_EQ(m.getRampSteps(), 5000);
	EXPECT_FLOAT_EQ(m.getVSTParam(Param_Volume), 1.0f);
	EXPECT_FLOAT_EQ(m.getVSTParam(Param_SourceS1Fine), 0.5f);
	EXPECT_FLOAT_EQ(m.getVSTParam(Param_SourceMix12), 0.5f);
	EXPECT_FLOAT_EQ(m.getPlainValue(Param_SourceS2EnvLevel), 100.0f);

	// The first step lists each parameter exactly once, and each is already at its default.
	ASSERT_TRUE(m.process());
	const auto list = changed(m);
	EXPECT_EQ(list.size(), g_paramCount);
	EXPECT_EQ(std::set<unsigned>(list.begin(), list.end()).size(), g_paramCount);
	for (unsigned p = 0; p < g_paramCount; ++p)
		EXPECT_EQ(m.getCurrent(p), g_params[p].m_default) << p;

	// every parameter is listed at its default in each step of the 5000-step default ramps
	for (int step = 2; step <= 5000; ++step)
	{
		ASSERT_TRUE(m.process()) << step;
		ASSERT_EQ(m.getChangedCount(), g_paramCount) << step;
	}
	for (unsigned p = 0; p < g_paramCount; ++p)
		EXPECT_EQ(m.getCurrent(p), g_params[p].m_default) << p;
	// then nothing moves
	EXPECT_FALSE(m.process());
	EXPECT_EQ(m.getChangedCount(), 0u);
}

TEST(ParameterManager, SameValueIsNoChange)
{
	ParameterManager m;
	// The set functions return true only when the target moves. LfoSpeed spans 0..100, so a real
	// value of 50 is the normalised 0.5.
	EXPECT_TRUE(m.setVSTParam(Param_LfoSpeed, 0.3f));
	EXPECT_FALSE(m.setVSTParam(Param_LfoSpeed, 0.3f));
	EXPECT_TRUE(m.setVSTParamReal(Param_LfoSpeed, 50.0f, true));
	EXPECT_FALSE(m.setVSTParamReal(Param_LfoSpeed, 50.0f, true));
	EXPECT_FLOAT_EQ(m.getVSTParam(Param_LfoSpeed), 0.5f);

	// An index past the catalogue, NaN and infinity are all refused, and the target stays at 0.5.
	EXPECT_FALSE(m.setVSTParam(g_paramCount, 0.5f));
	EXPECT_FALSE(m.setVSTParam(Param_LfoSpeed, std::numeric_limits<float>::quiet_NaN()));
	EXPECT_FALSE(m.setVSTParamReal(Param_LfoSpeed, std::numeric_limits<float>::infinity(), false));
	EXPECT_FLOAT_EQ(m.getVSTParam(Param_LfoSpeed), 0.5f);
}

TEST(ParameterManager, SmoothRampMovesByRangeOverStepsAndEndsExactly)
{
	ParameterManager m;
	runOut(m);
	ASSERT_EQ(m.getCurrent(Param_LfoSpeed), 0.0f);

	// The normalised 1.0 is plain 100, so going from 0 over 5000 steps adds 100/5000 = 0.02 per
	// step.
	ASSERT_TRUE(m.setVSTParam(Param_LfoSpeed, 1.0f));
	EXPECT_FLOAT_EQ(m.getPlainValue(Param_LfoSpeed), 100.0f);
	float previous = m.getCurrent(Param_LfoSpeed);
	for (int step = 1; step < 5000; ++step)
	{
		ASSERT_TRUE(m.process());
		ASSERT_EQ(changed(m), std::vector<unsigned>{Param_LfoSpeed});
		EXPECT_NEAR(m.getCurrent(Param_LfoSpeed) - previous, 100.0f / 5000.0f, 1e-3f);
		previous = m.getCurrent(Param_LfoSpeed);
	}
	// The 5000th step lands exactly on 100 rather than on an accumulated sum, and it still lists
	// the parameter.
	ASSERT_TRUE(m.process());
	EXPECT_EQ(m.getCurrent(Param_LfoSpeed), 100.0f);
	EXPECT_TRUE(isChanged(m, Param_LfoSpeed));

	// The step after that has nothing left to move.
	EXPECT_FALSE(m.process());
	EXPECT_FALSE(isChanged(m, Param_LfoSpeed));
}

TEST(ParameterManager, UnsmoothedChangeTakesOneStep)
{
	ParameterManager m;
	runOut(m);
	// false skips the ramp. S2Wave spans 0..255, so 200 is the normalised 200/255.
	ASSERT_TRUE(m.setVSTParamReal(Param_SourceS2Wave, 200.0f, false));
	EXPECT_FLOAT_EQ(m.getVSTParam(Param_SourceS2Wave), 200.0f / 255.0f);
	ASSERT_TRUE(m.process());
	EXPECT_EQ(m.getCurrent(Param_SourceS2Wave), 200.0f);
	EXPECT_EQ(changed(m), std::vector<unsigned>{Param_SourceS2Wave});
	EXPECT_FALSE(m.process());
}

TEST(ParameterManager, RetargetingRestartsTheRunningRamp)
{
	ParameterManager m;
	runOut(m);
	m.setVSTParam(Param_AutoBendTime, 1.0f); // 0 -> 100
	for (int i = 0; i < 2500; ++i)
		m.process();
	// After 2500 of the 5000 steps, the 0-to-100 ramp is halfway.
	EXPECT_NEAR(m.getCurrent(Param_AutoBendTime), 50.0f, 0.05f);

	m.setVSTParamReal(Param_AutoBendTime, 10.0f, true); // back down from about 50
	m.setVSTParamReal(Param_AutoBendTime, 0.0f, true); // and again: still one ramp
	int steps = 0;
	while (m.process())
	{
		++steps;
		ASSERT_EQ(changed(m), std::vector<unsigned>{Param_AutoBendTime});
	}
	// Each retarget restarts a full ramp from the current value, so the count is 5000 from the
	// last call, not the 2500 steps left of the first ramp.
	EXPECT_EQ(steps, 5000);
	EXPECT_EQ(m.getCurrent(Param_AutoBendTime), 0.0f);
}

TEST(ParameterManager, EveryRampAdvancesOncePerStepWhileOthersFinish)
{
	ParameterManager m;
	runOut(m);
	// ramps of different lengths, finishing in the middle of the active list
	m.setVSTParamReal(Param_LfoSpeed, 100.0f, true);
	m.setVSTParamReal(Param_SourceS1Coarse, 60.0f, false);
	m.setVSTParamReal(Param_SourceS3EnvLevel, 50.0f, true); // from the default 100
	m.setVSTParamReal(Param_SourceS4Coarse, 12.0f, false);
	m.setVSTParamReal(Param_PitchBendDepth, 10.0f, true);

	ASSERT_TRUE(m.process());
	// The first step lists the parameters in the order they were set, and the two unsmoothed ones
	// already reach their targets.
	EXPECT_EQ(changed(m),
		(std::vector<unsigned>{Param_LfoSpeed, Param_SourceS1Coarse, Param_SourceS3EnvLevel, Param_SourceS4Coarse, Param_PitchBendDepth}));
	EXPECT_EQ(m.getCurrent(Param_SourceS1Coarse), 60.0f);
	EXPECT_EQ(m.getCurrent(Param_SourceS4Coarse), 12.0f);
	EXPECT_FLOAT_EQ(m.getCurrent(Param_LfoSpeed), 100.0f / 5000.0f);
	EXPECT_FLOAT_EQ(m.getCurrent(Param_SourceS3EnvLevel), 100.0f - 50.0f / 5000.0f);
	EXPECT_FLOAT_EQ(m.getCurrent(Param_PitchBendDepth), 10.0f / 5000.0f);

	ASSERT_TRUE(m.process());
	// a ramp finishing inside the active list changes place with the first entry before that leaves:
	// S1 coarse and S4 coarse have left, LFO speed took S1 coarse's place
	EXPECT_EQ(changed(m), (std::vector<unsigned>{Param_SourceS3EnvLevel, Param_LfoSpeed, Param_PitchBendDepth}));
	EXPECT_FLOAT_EQ(m.getCurrent(Param_LfoSpeed), 2 * 100.0f / 5000.0f);
	EXPECT_FLOAT_EQ(m.getCurrent(Param_SourceS3EnvLevel), 100.0f - 2 * 50.0f / 5000.0f);
	EXPECT_FLOAT_EQ(m.getCurrent(Param_PitchBendDepth), 2 * 10.0f / 5000.0f);

	// Two of the 5000 steps have already run, leaving 4998 steps with a ramp running.
	EXPECT_EQ(runOut(m), 4998);
	EXPECT_EQ(m.getCurrent(Param_LfoSpeed), 100.0f);
	EXPECT_EQ(m.getCurrent(Param_SourceS3EnvLevel), 50.0f);
	EXPECT_EQ(m.getCurrent(Param_PitchBendDepth), 10.0f);
}
