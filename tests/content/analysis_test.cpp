// The content report's measurements on signals whose answers are known.

#include "contentreport/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace contentreport;

namespace
{
	constexpr double Pi = 3.14159265358979323846;

	// Partials 1..count of f0 at 1/n, plus an optional extra sine, one second long.
	std::vector<double> tone(double f0, int count, double extraFrequency = 0.0, double extraAmplitude = 0.0)
	{
		// Only partials below SampleRate / 2 are summed, so high partials of a high f0 are left
		// out.
		std::vector<double> x(44100, 0.0);
		for (size_t t = 0; t < x.size(); ++t)
		{
			const double s = static_cast<double>(t) / SampleRate;
			for (int n = 1; n <= count && n * f0 < SampleRate / 2; ++n)
				x[t] += std::sin(2.0 * Pi * n * f0 * s) / n;
			x[t] += extraAmplitude * std::sin(2.0 * Pi * extraFrequency * s);
		}
		return x;
	}

	// A sine of amplitude 1/n has energy 1/(2n²). Ten partials give about 0.775.
	double energyOfPartials(int count)
	{
		double e = 0.0;
		for (int n = 1; n <= count; ++n)
			e += 0.5 / (n * n);
		return e;
	}
}

TEST(ContentAnalysis, HarmonicSplitFindsFoldedEnergyAndTheHarmonics)
{
	const double f0 = 261.63;
	struct Case
	{
		double extra, extraDb; // an inharmonic sine, in dB re the tone's energy (none: -200)
		double tuning; // the tone's pitch error as a ratio
	};
	// The last case detunes the tone by 1.0002, so a small pitch error must not show up as folded
	// energy.
	for (const Case c : {Case{3333.0, -50.0, 1.0}, Case{12345.0, -30.0, 1.0}, Case{0.0, -200.0, 1.0}, Case{0.0, -200.0, 1.0002}})
	{
		// The amplitude is chosen so that a²/2 equals the tone's energy × 10^(dB/10). For -50 dB
		// that is √(2 × 0.775 × 1e-5) ≈ 0.00394.
		const double amplitude = c.extra > 0.0 ? std::sqrt(2.0 * energyOfPartials(10) * std::pow(10.0, c.extraDb / 10.0)) : 0.0;
		const HarmonicSplit split = splitHarmonics(tone(f0 * c.tuning, 10, c.extra, amplitude), 1000, f0);
		if (c.extra > 0.0)
			EXPECT_NEAR(split.foldedDb(), c.extraDb, 0.5) << c.extra;
		else
			EXPECT_LT(split.foldedDb(), -80.0) << "tuning " << c.tuning;
		EXPECT_EQ(10u, split.partialsAbove(-40.0));
		// Partial n has amplitude 1/n, so partial 2 gives 20·log10(0.5) ≈ -6.02 and partial 10
		// gives -20.
		EXPECT_NEAR(split.harmonicDb[1], -6.02, 0.2); // partial 2 at half the amplitude
		EXPECT_NEAR(split.harmonicDb[9], -20.0, 0.2);
		EXPECT_EQ(8u, split.partialsAbove(-40.0, 8));
	}
}

TEST(ContentAnalysis, SilenceHasNoFoldedEnergy)
{
	const HarmonicSplit split = splitHarmonics(std::vector<double>(20000, 0.0), 0, 440.0);
	// Silence reports the -200 floor rather than a NaN or an infinity.
	EXPECT_EQ(-200.0, split.foldedDb());
}

TEST(ContentAnalysis, ThirdOctaveBandsAndFrameLevels)
{
	std::vector<double> x(44100);
	for (size_t t = 0; t < x.size(); ++t)
		x[t] = std::sin(2.0 * Pi * 1000.0 * static_cast<double>(t) / SampleRate);
	const std::vector<double> bands = thirdOctaveLevels(averagePowerSpectrum(x, 0, x.size(), 8192), 8192);
	ASSERT_EQ(ThirdOctaveBands, bands.size());
	for (unsigned b = 0; b < ThirdOctaveBands; ++b)
	{
		// Band 13 has a centre of 50 × 2^(13/3) ≈ 1008 Hz, the only one within 10 Hz of the tone.
		// Bands more than half an octave away must sit at FloorDb.
		const double centre = 50.0 * std::pow(2.0, b / 3.0);
		if (std::fabs(centre - 1000.0) < 10.0)
		{
			EXPECT_GT(bands[b], -0.5);
		}
		else if (std::fabs(std::log2(centre / 1000.0)) > 0.5)
		{
			EXPECT_EQ(FloorDb, bands[b]) << centre;
		}
	}

	// Scaling by 0.1 lowers the level by 20·log10(0.1) = -20 dB. Frame 9 lies wholly in the
	// attenuated half.
	for (size_t t = x.size() / 2; t < x.size(); ++t)
		x[t] *= 0.1;
	const std::vector<double> frames = frameLevels(x, 4410);
	ASSERT_EQ(10u, frames.size());
	EXPECT_NEAR(0.0, frames[0], 0.1);
	EXPECT_NEAR(-20.0, frames[9], 0.1);
}

TEST(ContentAnalysis, DistanceIsTheRmsDifferenceInDecibels)
{
	const std::vector<double> a = {0.0, -10.0, -20.0, -60.0};
	std::vector<double> b = a;
	EXPECT_EQ(0.0, distance(a, b));
	for (double& v : b)
		v += 3.0;
	// A uniform 3 dB shift in every feature gives a distance of exactly 3.
	EXPECT_NEAR(3.0, distance(a, b), 1e-12);
	b = a;
	b[0] = 4.0; // one of four features 4 dB off: sqrt(16 / 4)
	EXPECT_NEAR(2.0, distance(a, b), 1e-12);
}

TEST(ContentAnalysis, LevelsAndMedian)
{
	const std::vector<double> x = {0.5, -0.5, 0.5, -0.5};
	// A peak of 0.5 gives 20·log10(0.5) ≈ -6.02, and a square wave of ±0.5 has an RMS of 0.5.
	EXPECT_NEAR(-6.02, toDb(peak(x)), 0.01);
	EXPECT_NEAR(0.5, rms(x), 1e-12);
	EXPECT_EQ(0.0, mean(x));
	// With an even count, the median is the mean of the middle two sorted values: (2 + 3) / 2.
	EXPECT_EQ(2.5, median({4.0, 1.0, 2.0, 3.0}));
	EXPECT_EQ(-200.0, toDb(0.0));
}
