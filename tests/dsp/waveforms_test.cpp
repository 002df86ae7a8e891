#include "k1lib/patch/k1data.h"
#include "k1lib/log/logging.h"
#include "k1lib/voice/waveforms.h"
#include "logCapture.h"
#include "wavImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace k1lib;
using namespace testwav;

namespace
{
	constexpr double Pi = 3.14159265358979323846;

	// The embedded table, built once for the whole suite.
	const Waveforms& rom()
	{
		static std::unique_ptr<Waveforms> table = std::make_unique<Waveforms>();
		return *table;
	}

	// A fresh table (it loads the embedded image first, as the engine's does).
	std::unique_ptr<Waveforms> table()
	{
		return std::make_unique<Waveforms>();
	}

	bool isDefined(const SWaveform& w)
	{
		return w.keys[0].length > 0 && w.keys[0].data != nullptr;
	}

	// Sine amplitudes of partials 1..127 of a 256-sample cycle.
	std::vector<double> partials(const float* cycle)
	{
		std::vector<double> a(128, 0.0);
		for (int n = 1; n < 128; ++n)
		{
			double s = 0.0, c = 0.0;
			for (int j = 0; j < 256; ++j)
			{
				s += cycle[j] * std::sin(2.0 * Pi * n * j / 256.0);
				c += cycle[j] * std::cos(2.0 * Pi * n * j / 256.0);
			}
			a[n] = std::sqrt(s * s + c * c) / 128.0;
		}
		return a;
	}

	double keyFrequency(int key)
	{
		return 440.0 * std::pow(2.0, (key - 69) / 12.0);
	}

	// Synthetic images: each region is 'length' samples labelled 'label'; a final cue closes the last.
	struct RegionSpec
	{
		uint32_t length;
		std::string label;
	};

	std::vector<unsigned char> romImage(const std::vector<RegionSpec>& regions, unsigned char fill = 160)
	{
		std::vector<Cue> cues;
		uint32_t position = 0;
		uint32_t id = 1;
		for (const auto& r : regions)
		{
			cues.push_back({id++, position, r.label});
			position += r.length;
		}
		cues.push_back({id, position, "end"});
		Bytes data;
		for (uint32_t i = 0; i < position; ++i)
			data.b.push_back(static_cast<unsigned char>(fill + (i % 7)));
		data.b.push_back(128);
		return image(fmt(1, 1, 50000, 8), data, cues);
	}

	std::vector<std::string> loadImage(Waveforms& w, const std::vector<unsigned char>& bytes)
	{
		LogCapture log;
		w.loadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()));
		return log.texts();
	}
}

TEST(WaveRom, EmbeddedImageLoadsSilently)
{
	EXPECT_EQ(k1data::getDataSize_waverom(), 739648u);
	LogCapture log;
	auto t = table();
	EXPECT_TRUE(log.texts().empty()) << log.texts().front();

	int singleCycle = 0;
	for (unsigned i = 0; i < Waveforms::Count; ++i)
	{
		const SWaveform& w = (*t)[static_cast<uint8_t>(i)];
		ASSERT_TRUE(isDefined(w)) << Waveforms::getName(static_cast<uint8_t>(i));
		EXPECT_EQ(w.sampleRate, 50000.0f);
		if (w.keys[0].length == 256 && w.keys[0].rootFrequency == 195.3125f)
			++singleCycle;
		for (const auto& key : w.keys)
			EXPECT_EQ(key.length & (key.length - 1), 0u) << i; // power of two
	}
	EXPECT_EQ(singleCycle, 204);
	EXPECT_STREQ(Waveforms::getName(0), "001: Sin 1st");
	EXPECT_STREQ(Waveforms::getName(255), "256: Piano Noise Alt");
}

TEST(WaveRom, SingleCycleKeyRanges)
{
	const SWaveform& w = rom()[0];
	EXPECT_EQ(w.keys[0].data, w.keys[47].data);
	EXPECT_NE(w.keys[47].data, w.keys[48].data);
	EXPECT_EQ(w.keys[48].data, w.keys[59].data);
	EXPECT_NE(w.keys[59].data, w.keys[60].data);
	EXPECT_EQ(w.keys[60].data, w.keys[71].data);
	EXPECT_NE(w.keys[71].data, w.keys[72].data);
	EXPECT_EQ(w.keys[72].data, w.keys[83].data);
	EXPECT_NE(w.keys[83].data, w.keys[84].data);
	EXPECT_EQ(w.keys[84].data, w.keys[127].data);
	EXPECT_TRUE(w.looped);
	EXPECT_FALSE(w.alternate || w.reverse || w.spansRegions);
	EXPECT_FALSE(rom().canRandomStart(0));
	EXPECT_FALSE(rom().canRandomStart(203));
}

TEST(WaveRom, SampledWaveformRecords)
{
	const Waveforms& t = rom();
	uint32_t root;
	const float r = t[224].keys[60].rootFrequency;
	std::memcpy(&root, &r, 4);
	EXPECT_EQ(root, 0x43CFA512u);

	const SWaveform& crashAlt = t[254];
	EXPECT_EQ(crashAlt.keys[0].length, 65536u);
	EXPECT_TRUE(crashAlt.looped && crashAlt.alternate);
	EXPECT_EQ(crashAlt.keys[0].data, crashAlt.alternateData.data());
	EXPECT_FALSE(t.canRandomStart(254));

	EXPECT_TRUE(t[234].looped); // "String Loop"
	EXPECT_TRUE(t.canRandomStart(234));
	EXPECT_FALSE(t[224].looped); // "Piano"
	EXPECT_FALSE(t.canRandomStart(224));
	EXPECT_EQ(t[224].keys[0].length, 32768u);

	EXPECT_TRUE(t[251].reverse); // "Ac Tom Rev" shares the start of "Ac Tom"
	EXPECT_EQ(t[251].keys[0].data, t[209].keys[0].data);
	EXPECT_EQ(t[251].keys[0].length, 8192u);
	EXPECT_FALSE(t[209].reverse);

	EXPECT_TRUE(t[244].spansRegions); // "w245L2": two regions of 32768
	EXPECT_TRUE(t[244].looped);
	EXPECT_EQ(t[244].keys[0].length, 65536u);
	EXPECT_FALSE(t.canRandomStart(244));
	EXPECT_EQ(t[249].keys[0].length, 65536u); // "w250L6"
	EXPECT_EQ(t[248].keys[0].length, 32768u); // "w249L5"
}

TEST(WaveRom, SinOneIsAPureSineInEveryBlock)
{
	for (int block : {0, 48, 60, 72, 84})
	{
		const std::vector<double> a = partials(rom()[0].keys[block].data);
		EXPECT_GT(a[1], 0.95) << block; // near full scale
		for (int n = 2; n < 128; ++n)
			EXPECT_LT(20.0 * std::log10(a[n] / a[1]), -60.0) << "key " << block << " partial " << n;
	}
}

TEST(WaveRom, SingleCycleBlocksStayBelowNyquist)
{
	// Blocks 0..3 carry only partials below Nyquist at the top key of their range. Block 4 (keys
	// 84..127) is band-limited for C7 (key 96) and folds a little above it. A waveform of one
	// partial keeps it only in the blocks where it stays below Nyquist up to the block's top key,
	// key 108 (C8) for block 4, and is silent in the others rather than folding back to a wrong
	// pitch: "Sin 2nd" to "Sin 5th" sound up to C8, "Sin 6th" and up are silent from C6.
	const int bottom[] = {0, 48, 60, 72, 84};
	const int designTop[] = {47, 59, 71, 83, 96};
	const int top[] = {47, 59, 71, 83, 108};
	const double nyquist = 24960.0;
	for (uint8_t i = 0; i < 204; ++i)
	{
		const std::string name = Waveforms::getName(i);
		const bool onePartial = name.find("Sin") == 5;
		int partial = 1; // a one-partial waveform's partial, from block 0
		{
			const std::vector<double> a = partials(rom()[i].keys[0].data);
			for (int n = 1; n < 128; ++n)
				partial = a[n] > a[partial] ? n : partial;
		}
		float loudest = 0.0f;
		for (int b = 0; b < 5; ++b)
		{
			const float* cycle = rom()[i].keys[bottom[b]].data;
			float peak = 0.0f;
			for (int j = 0; j < 256; ++j)
				peak = std::max(peak, std::fabs(cycle[j]));
			loudest = std::max(loudest, peak);
			// partial levels relative to full scale; 8-bit rounding leaves a floor near -70 dB
			const std::vector<double> a = partials(cycle);
			for (int n = 1; n < 128; ++n)
			{
				if (n * keyFrequency(designTop[b]) >= nyquist)
					EXPECT_LT(20.0 * std::log10(a[n] + 1e-12), -50.0) << name << " block " << b << " partial " << n;
			}
			if (onePartial)
			{
				const bool fits = partial * keyFrequency(top[b]) < nyquist;
				if (fits)
					EXPECT_GT(peak, 0.9f) << name << " block " << b;
				else
					EXPECT_LT(peak, 0.02f) << name << " block " << b << " keeps a partial that folds";
			}
		}
		EXPECT_GT(loudest, 0.9f) << name; // near full scale
	}
}

TEST(WaveRom, SampledWaveformsAudibleAndLoopsSeamless)
{
	for (unsigned i = 204; i < 256; ++i)
	{
		const SWaveform& w = rom()[static_cast<uint8_t>(i)];
		const float* d = w.keys[60].data;
		const uint32_t n = w.keys[60].length;
		double energy = 0.0;
		float peak = 0.0f, maxStep = 0.0f;
		for (uint32_t j = 0; j < n; ++j)
		{
			energy += d[j] * d[j];
			peak = std::max(peak, std::fabs(d[j]));
			if (j)
				maxStep = std::max(maxStep, std::fabs(d[j] - d[j - 1]));
		}
		EXPECT_GT(peak, 0.5f) << Waveforms::getName(static_cast<uint8_t>(i));
		EXPECT_GT(std::sqrt(energy / n), 0.01) << Waveforms::getName(static_cast<uint8_t>(i));
		if (w.looped)
		{
			// the wrap from the last sample to the first is no larger than any step inside
			EXPECT_LE(std::fabs(d[0] - d[n - 1]), maxStep) << Waveforms::getName(static_cast<uint8_t>(i));
		}
	}
}

TEST(WaveRom, SingleCycleUnfolding)
{
	auto t = table();
	std::vector<RegionSpec> regions = {{640, "w210"}}; // a 640-sample region is single-cycle whatever its label
	const std::vector<unsigned char> bytes = romImage(regions);
	EXPECT_TRUE(loadImage(*t, bytes).empty());

	const SWaveform& w = (*t)[0];
	ASSERT_TRUE(isDefined(w));
	EXPECT_FALSE(isDefined((*t)[209]));
	EXPECT_EQ(w.keys[0].length, 256u);
	EXPECT_EQ(w.keys[0].rootFrequency, 50000.0f / 256.0f);
	for (int b = 0; b < 5; ++b)
	{
		const float* cycle = w.keys[b == 0 ? 0 : 36 + 12 * b].data;
		for (int j = 0; j < 128; ++j)
		{
			const int i = b * 128 + j;
			const float s = static_cast<float>(160 + (i % 7) - 128) / 128.0f;
			EXPECT_EQ(cycle[j], s);
			EXPECT_EQ(cycle[255 - j], -s);
		}
	}
}

TEST(WaveRom, LabelGrammar)
{
	struct Case
	{
		const char* name;
		std::vector<RegionSpec> regions;
		std::vector<std::string> log;
		std::vector<int> defined; // waveform indices expected defined
		std::vector<int> undefined;
	};
	const Case cases[] = {
		{"upper case", {{64, "W12"}}, {}, {11}, {}},
		{"several tokens", {{64, "w210 w247L2 w252r"}, {64, "w3r"}}, {}, {209, 246, 251, 2}, {}},
		{"invalid desc stops", {{64, "w12 x12 w13"}, {64, "w14"}}, {"Invalid waveform desc x12"}, {11}, {12, 13}},
		{"number 0", {{64, "w0"}, {64, "w14"}}, {"Error: Invalid waveform -1"}, {}, {13}},
		{"number 257", {{64, "w257"}}, {"Error: Invalid waveform 256"}, {}, {}},
		{"twice", {{64, "w5"}, {64, "w5a"}}, {"Error: Waveform 4 is defined twice!"}, {4}, {}},
		{"span too far", {{64, "w7 w8L3"}, {64, "w9"}}, {"Error: cue point index out of bounds"}, {6}, {7, 8}},
		{"empty label", {{64, ""}, {64, "w9"}}, {}, {8}, {}},
		{"blank ends", {{64, "w9 "}}, {}, {8}, {}},
	};
	for (const auto& c : cases)
	{
		auto t = table();
		EXPECT_EQ(loadImage(*t, romImage(c.regions)), c.log) << c.name;
		for (int i : c.defined)
			EXPECT_TRUE(isDefined((*t)[static_cast<uint8_t>(i)])) << c.name << " " << i;
		for (int i : c.undefined)
			EXPECT_FALSE(isDefined((*t)[static_cast<uint8_t>(i)])) << c.name << " " << i;
		int count = 0;
		for (unsigned i = 0; i < 256; ++i)
			count += isDefined((*t)[static_cast<uint8_t>(i)]);
		EXPECT_EQ(count, static_cast<int>(c.defined.size())) << c.name;
	}
}

TEST(WaveRom, SuffixesAndSpans)
{
	auto t = table();
	// cue 1: 64 samples, cue 2: 32, cue 3: 32, then the closing cue
	EXPECT_TRUE(loadImage(*t, romImage({{64, "w205 w251r w240 w247L2 w255a w250aL3"}, {32, "w239"}, {32, "w220"}})).empty());

	const SWaveform& plain = (*t)[204]; // "Bass Drum": plays once
	EXPECT_FALSE(plain.looped || plain.reverse || plain.alternate || plain.spansRegions);
	EXPECT_EQ(plain.keys[0].length, 64u);

	EXPECT_TRUE((*t)[250].reverse); // "Ac Snare Rev"
	EXPECT_FALSE((*t)[250].looped);
	EXPECT_TRUE((*t)[239].looped); // "Ac Snare Loop" by name
	EXPECT_TRUE(t->canRandomStart(239));
	EXPECT_TRUE((*t)[238].looped); // "White Noise Loop"

	const SWaveform& span = (*t)[246]; // w247L2
	EXPECT_TRUE(span.spansRegions && span.looped && !span.alternate);
	EXPECT_EQ(span.keys[5].length, 96u);
	EXPECT_FALSE(t->canRandomStart(246));

	const SWaveform& alt = (*t)[254]; // w255a
	EXPECT_EQ(alt.keys[0].length, 128u);
	ASSERT_EQ(alt.alternateData.size(), 128u);
	for (int j = 0; j < 64; ++j)
	{
		EXPECT_EQ(alt.alternateData[j], plain.keys[0].data[j]);
		EXPECT_EQ(alt.alternateData[127 - j], plain.keys[0].data[j]);
	}

	const SWaveform& both = (*t)[249]; // w250aL3: alternate over three regions
	EXPECT_TRUE(both.alternate && both.spansRegions && both.looped);
	EXPECT_EQ(both.keys[0].length, 256u);
}

TEST(WaveRom, BrokenImagesLeaveEverythingUndefined)
{
	auto t = table();
	std::vector<unsigned char> bytes = romImage({{64, "w1"}});
	bytes[0] = 'X';
	EXPECT_EQ(loadImage(*t, bytes), std::vector<std::string>{"Failed to load Wave ROM"});
	for (unsigned i = 0; i < 256; ++i)
		EXPECT_FALSE(isDefined((*t)[static_cast<uint8_t>(i)]));

	// cue points beyond the data never define a waveform reading outside it
	Bytes data;
	data.b.assign(100, 128);
	const std::vector<unsigned char> outside = image(fmt(1, 1, 50000, 8), data, {{1, 0, "w1"}, {2, 200, "w2"}, {3, 300, "w3"}});
	EXPECT_EQ(
		loadImage(*t, outside), (std::vector<std::string>{"Error: invalid region at cue point 0", "Error: invalid region at cue point 1"}));
	EXPECT_FALSE(isDefined((*t)[0]));
	EXPECT_FALSE(isDefined((*t)[1]));
}

TEST(WaveRom, PitchedSamplesSoundAtTheRootFrequency)
{
	// the strongest component between 350 and 480 Hz is the fundamental at 415.29 Hz (within 2 cents)
	// Piano, String/Shakuhachi/Voice/Pull Bass Loop, Strat, Trumpet, Fuzz Mute, Pull Bass, Pizzicato
	for (uint8_t index : {224, 234, 235, 237, 241, 213, 227, 214, 218, 223})
	{
		const SWaveformKey& key = rom()[index].keys[60];
		const uint32_t n = std::min<uint32_t>(key.length, 8192);
		auto power = [&](double f)
		{
			const double w = 2.0 * Pi * f / 50000.0;
			double s = 0.0, c = 0.0;
			for (uint32_t j = 0; j < n; ++j)
			{
				const double window = 0.5 - 0.5 * std::cos(2.0 * Pi * j / n);
				s += key.data[j] * window * std::sin(w * j);
				c += key.data[j] * window * std::cos(w * j);
			}
			return s * s + c * c;
		};
		double bestFrequency = 0.0, bestPower = 0.0;
		for (double f = 350.0; f <= 480.0; f += 2.0) // coarse, then fine around the peak
			if (power(f) > bestPower)
				bestPower = power(f), bestFrequency = f;
		const double coarse = bestFrequency;
		for (double f = coarse - 2.0; f <= coarse + 2.0; f += 0.05)
			if (power(f) > bestPower)
				bestPower = power(f), bestFrequency = f;
		EXPECT_NEAR(1200.0 * std::log2(bestFrequency / key.rootFrequency), 0.0, 2.0) << Waveforms::getName(index);
	}
}
