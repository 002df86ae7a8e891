// Parameter properties as hosts that read them (Ardour does) see them through the built plug-in:
// readable, distinct names; the eight-character names unchanged; whole-number ranges and switches.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "vstHarness.h"

using namespace vsttest;

namespace
{
	constexpr int32_t kParams = 109;

	struct Properties
	{
		intptr_t answer = 0;
		VstParameterProperties p;
	};

	Properties properties(const Instance& plugin, int32_t index)
	{
		Properties r;
		// Hosts zero the record; a stale pattern shows any field the plug-in forgets.
		std::memset(&r.p, 0x5A, sizeof(r.p));
		r.answer = plugin.call(effGetParameterProperties, index, 0, &r.p);
		return r;
	}
}

TEST(VstParameterProperties, EveryParameterHasADistinctReadableName)
{
	Instance plugin;
	ASSERT_TRUE(plugin);
	std::set<std::string> labels;
	for (int32_t i = 0; i < kParams; ++i)
	{
		const Properties r = properties(plugin, i);
		ASSERT_EQ(r.answer, 1) << i;
		ASSERT_NE(std::memchr(r.p.label, 0, sizeof(r.p.label)), nullptr) << i;
		ASSERT_NE(std::memchr(r.p.shortLabel, 0, sizeof(r.p.shortLabel)), nullptr) << i;
		const std::string label = r.p.label;
		EXPECT_NE(label.find(' '), std::string::npos) << i << " " << label;	// words, not a cut-off code
		EXPECT_TRUE(labels.insert(label).second) << "duplicate name " << label;
		// The short label is the start of the eight-character name, which stays as it was.
		const std::string name = plugin.text(effGetParamName, i);
		EXPECT_EQ(name.compare(0, std::strlen(r.p.shortLabel), r.p.shortLabel), 0) << i;
	}
	EXPECT_EQ(labels.size(), static_cast<size_t>(kParams));
}

TEST(VstParameterProperties, NamesRangesAndSteps)
{
	Instance plugin;
	ASSERT_TRUE(plugin);
	struct Case
	{
		int32_t index;
		const char* label;
		const char* name;	// effGetParamName, unchanged
		int32_t flags;
		int32_t min, max, largeStep;
	};
	const int32_t integer = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
	const Case cases[] = {
		{0, "Name Character 01", "Name01", integer, 32, 127, 9},
		{10, "Common Volume", "CommonVo", integer, 1, 100, 9},
		{11, "Common Poly Mode", "CommonPo", integer, 0, 2, 1},
		{13, "Common Amplitude Mod S1/S2", "CommonAM", integer, 0, 2, 1},
		{14, "Common Amplitude Mod S3/S4", "CommonAM", integer, 0, 2, 1},
		{15, "Common Pressure > Frequency", "CommonPr", integer, -50, 50, 10},
		{17, "Common Pressure > Vibrato", "CommonPr", integer, -50, 50, 10},
		{19, "LFO Speed", "LfoSpeed", integer, 0, 100, 10},
		{25, "Auto Bend Velocity > Depth", "ABVel=>D", integer, -50, 50, 10},
		{28, "S2 Mute", "S2Mute", integer | kVstParameterIsSwitch, 0, 1, 1},
		{41, "S3 Waveform", "S3Wave", integer, 0, 255, 25},
		{63, "S1 Envelope Delay", "S1Env De", integer, 0, 100, 10},
		{71, "S1 Envelope Decay", "S1Env De", integer, 0, 100, 10},
		{83, "S1 Velocity > Level", "S1Vel>Le", integer, -50, 50, 10},
		{106, "S4 Key Scaling > Frequency", "S4KS>Fre", integer, -50, 50, 10},
		{107, "Mix S1/S2", "Mix 1/2", 0, 0, 0, 0},
		{108, "Mix S3/S4", "Mix 3/4", 0, 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		const Properties r = properties(plugin, c.index);
		ASSERT_EQ(r.answer, 1) << c.index;
		EXPECT_STREQ(r.p.label, c.label) << c.index;
		EXPECT_EQ(plugin.text(effGetParamName, c.index), c.name) << c.index;
		EXPECT_EQ(r.p.flags, c.flags) << c.label;
		if (c.flags & kVstParameterUsesIntegerMinMax)
		{
			EXPECT_EQ(r.p.minInteger, c.min) << c.label;
			EXPECT_EQ(r.p.maxInteger, c.max) << c.label;
			EXPECT_EQ(r.p.stepInteger, 1) << c.label;
			EXPECT_EQ(r.p.largeStepInteger, c.largeStep) << c.label;
		}
		// Fields the plug-in does not use are zero, as the host handed them over.
		EXPECT_EQ(r.p.category, 0) << c.label;
		EXPECT_EQ(r.p.categoryLabel[0], 0) << c.label;
	}
	// An integer step lands on whole values: host normalised k / (max - min) shows k + min.
	plugin.effect()->setParameter(plugin.effect(), 15, 57.0f / 100.0f);
	EXPECT_EQ(plugin.text(effGetParamDisplay, 15), "+7");
}

TEST(VstParameterProperties, OutsideTheCatalogueNothingIsWritten)
{
	Instance plugin;
	ASSERT_TRUE(plugin);
	for (int32_t index : {-1, kParams, 100000})
	{
		const Properties r = properties(plugin, index);
		EXPECT_EQ(r.answer, 0) << index;
		EXPECT_EQ(static_cast<unsigned char>(r.p.label[0]), 0x5A) << index;
	}
	EXPECT_EQ(plugin.call(effGetParameterProperties, 0, 0, nullptr), 0);
}
