// Parameter properties as hosts that read them (Ardour does) see them through the built plug-in:
// readable, distinct names; distinct eight-character names and short labels; groups, switches and whole-number steps, all
// in 0..1 (an integer range would be taken by hosts as the range of the values they send).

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
	std::set<std::string> labels, shortLabels;
	for (int32_t i = 0; i < kParams; ++i)
	{
		const Properties r = properties(plugin, i);
		ASSERT_EQ(r.answer, 1) << i;
		ASSERT_NE(std::memchr(r.p.label, 0, sizeof(r.p.label)), nullptr) << i;
		ASSERT_NE(std::memchr(r.p.shortLabel, 0, sizeof(r.p.shortLabel)), nullptr) << i;
		const std::string label = r.p.label;
		EXPECT_NE(label.find(' '), std::string::npos) << i << " " << label; // words, not a cut-off code
		EXPECT_TRUE(labels.insert(label).second) << "duplicate name " << label;
		// The short label is the start of the eight-character name, and tells the parameter apart
		// as well (a host that shows only short labels lists each parameter once).
		const std::string name = plugin.text(effGetParamName, i);
		EXPECT_EQ(name.compare(0, std::strlen(r.p.shortLabel), r.p.shortLabel), 0) << i;
		EXPECT_FALSE(std::string(r.p.shortLabel).empty()) << i;
		EXPECT_TRUE(shortLabels.insert(r.p.shortLabel).second) << "duplicate short label " << r.p.shortLabel << " at " << i;
	}
	EXPECT_EQ(labels.size(), static_cast<size_t>(kParams));
	EXPECT_EQ(shortLabels.size(), static_cast<size_t>(kParams));
}

TEST(VstParameterProperties, NamesGroupsAndStepsInZeroToOne)
{
	Instance plugin;
	ASSERT_TRUE(plugin);
	struct Case
	{
		int32_t index;
		const char* label;
		const char* name; // effGetParamName
		int32_t flags;
		int values; // whole values the parameter takes; 0 for a continuous one
		int largeStep; // in values
		int16_t category;
		int16_t inCategory;
		const char* categoryLabel;
	};
	const int32_t grouped = kVstParameterSupportsDisplayCategory;
	const int32_t stepped = grouped | kVstParameterUsesFloatStep;
	const int32_t toggle = grouped | kVstParameterIsSwitch;
	const Case cases[] = {
		{0, "Name Character 01", "Name01", stepped, 96, 9, 1, 10, "Name"},
		{9, "Name Character 10", "Name10", stepped, 96, 9, 1, 10, "Name"},
		{10, "Common Volume", "Volume", stepped, 100, 9, 2, 17, "Common"},
		{11, "Common Poly Mode", "PolyMode", stepped, 3, 1, 2, 17, "Common"},
		{13, "Common Amplitude Mod S1/S2", "AM 1/2", stepped, 3, 1, 2, 17, "Common"},
		{14, "Common Amplitude Mod S3/S4", "AM 3/4", stepped, 3, 1, 2, 17, "Common"},
		{15, "Common Pressure > Frequency", "PrsFreq", stepped, 101, 10, 2, 17, "Common"},
		{17, "Common Pressure > Vibrato", "PrsVib", stepped, 101, 10, 2, 17, "Common"},
		{19, "LFO Speed", "LfoSpeed", stepped, 101, 10, 2, 17, "Common"},
		{25, "Auto Bend Velocity > Depth", "ABVel=>D", stepped, 101, 10, 2, 17, "Common"},
		{26, "Auto Bend Key Scaling > Time", "ABKS=>Ti", stepped, 101, 10, 2, 17, "Common"},
		{27, "S1 Mute", "S1Mute", toggle, 2, 0, 3, 80, "Sources"},
		{28, "S2 Mute", "S2Mute", toggle, 2, 0, 3, 80, "Sources"},
		{41, "S3 Waveform", "S3Wave", stepped, 256, 25, 3, 80, "Sources"},
		{63, "S1 Envelope Delay", "S1EnvDly", stepped, 101, 10, 3, 80, "Sources"},
		{71, "S1 Envelope Decay", "S1EnvDec", stepped, 101, 10, 3, 80, "Sources"},
		{83, "S1 Velocity > Level", "S1Vel>Le", stepped, 101, 10, 3, 80, "Sources"},
		{106, "S4 Key Scaling > Frequency", "S4KS>Fre", stepped, 101, 10, 3, 80, "Sources"},
		{107, "Mix S1/S2", "Mix 1/2", grouped, 0, 0, 4, 2, "Source Mix"},
		{108, "Mix S3/S4", "Mix 3/4", grouped, 0, 0, 4, 2, "Source Mix"},
	};
	for (const Case& c : cases)
	{
		const Properties r = properties(plugin, c.index);
		ASSERT_EQ(r.answer, 1) << c.index;
		EXPECT_STREQ(r.p.label, c.label) << c.index;
		EXPECT_EQ(plugin.text(effGetParamName, c.index), c.name) << c.index;
		EXPECT_EQ(r.p.flags, c.flags) << c.label;
		// no integer range or integer steps, which hosts would take as the values they send
		EXPECT_EQ(r.p.minInteger, 0) << c.label;
		EXPECT_EQ(r.p.maxInteger, 0) << c.label;
		EXPECT_EQ(r.p.stepInteger, 0) << c.label;
		EXPECT_EQ(r.p.largeStepInteger, 0) << c.label;
		if (c.flags & kVstParameterUsesFloatStep)
		{
			EXPECT_FLOAT_EQ(r.p.stepFloat, 1.0f / float(c.values - 1)) << c.label;
			EXPECT_FLOAT_EQ(r.p.smallStepFloat, r.p.stepFloat) << c.label;
			EXPECT_FLOAT_EQ(r.p.largeStepFloat, float(c.largeStep) / float(c.values - 1)) << c.label;
		}
		else
		{
			EXPECT_EQ(r.p.stepFloat, 0.0f) << c.label;
			EXPECT_EQ(r.p.largeStepFloat, 0.0f) << c.label;
		}
		EXPECT_EQ(r.p.category, c.category) << c.label;
		EXPECT_EQ(r.p.numParametersInCategory, c.inCategory) << c.label;
		EXPECT_STREQ(r.p.categoryLabel, c.categoryLabel) << c.label;
	}

	// Every parameter is in exactly one group of neighbours, and the groups cover the catalogue.
	int16_t previous = 0;
	int inGroup = 0;
	for (int32_t i = 0; i < kParams; ++i)
	{
		const Properties r = properties(plugin, i);
		ASSERT_TRUE(r.p.category == previous || r.p.category == previous + 1) << i;
		inGroup = r.p.category == previous ? inGroup + 1 : 1;
		previous = r.p.category;
		EXPECT_LE(inGroup, r.p.numParametersInCategory) << i;
	}
	EXPECT_EQ(previous, 4);

	// One float step lands on the next whole value, and the display text shows the value itself:
	// Pressure > Frequency (-50..50) at step 57 is +7, Poly Mode at step 2 is "Solo".
	plugin.effect()->setParameter(plugin.effect(), 15, 57.0f * properties(plugin, 15).p.stepFloat);
	EXPECT_EQ(plugin.text(effGetParamDisplay, 15), "+7");
	plugin.effect()->setParameter(plugin.effect(), 11, 2.0f * properties(plugin, 11).p.stepFloat);
	EXPECT_EQ(plugin.text(effGetParamDisplay, 11), "Solo");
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
