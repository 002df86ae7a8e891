/*
 * Turns rendered sample vectors into the figures the content report judges. The level helpers
 * (peak, RMS, mean, median) work on half-open index ranges whose end is clamped to the data, so
 * the default end of all ones means "to the end". The spectral functions share FFT objects from a
 * cache keyed by size. averagePowerSpectrum feeds thirdOctaveLevels, while splitHarmonics takes
 * one long Blackman-Harris frame and sorts its bins into harmonic and inharmonic energy. Levels
 * are given in dB relative to a total or to the loudest value and are floored, so distance
 * compares two fingerprints without their overall volume.
 */
#include "analysis.h"

#include "wavegen/fft.h"

#include <algorithm>
#include <cmath>

namespace contentreport
{
	namespace
	{
		constexpr double Pi = 3.14159265358979323846;

		// Builds each FFT size once and returns the stored object on later calls of that size; the
		// cache is a function-local static shared by every caller.
		const spectral::Fft& fftOf(size_t size)
		{
			static std::vector<spectral::Fft> cache;
			for (const spectral::Fft& f : cache)
				if (f.size() == size)
					return f;
			cache.emplace_back(size);
			return cache.back();
		}

		size_t clampEnd(const std::vector<double>& x, size_t to)
		{
			return std::min(to, x.size());
		}

		// The mean of f(x[i]) over [from, to), 0 for an empty range.
		template <typename F> double average(const std::vector<double>& x, size_t from, size_t to, F f)
		{
			// Clamping first makes an end past the data, such as the default ~0, stop at the last
			// sample; a start at or past the end gives 0.
			to = clampEnd(x, to);
			if (to <= from)
				return 0.0;
			double s = 0.0;
			for (size_t i = from; i < to; ++i)
				s += f(x[i]);
			return s / static_cast<double>(to - from);
		}
	}

	// The cut-offs are where the formulas give -200 (20 log10 1e-10 and 10 log10 1e-20), so the
	// floor joins the curve without a step; zero and negative input land on it.
	double toDb(double ratio)
	{
		return ratio > 1e-10 ? 20.0 * std::log10(ratio) : -200.0;
	}
	double powerToDb(double power)
	{
		return power > 1e-20 ? 10.0 * std::log10(power) : -200.0;
	}

	double peak(const std::vector<double>& x, size_t from, size_t to)
	{
		double p = 0.0;
		// A start at or past the clamped end skips the loop and returns 0.
		for (size_t i = from; i < clampEnd(x, to); ++i)
			p = std::max(p, std::fabs(x[i]));
		return p;
	}

	double rms(const std::vector<double>& x, size_t from, size_t to)
	{
		return std::sqrt(average(x, from, to, [](double v) { return v * v; }));
	}

	double mean(const std::vector<double>& x, size_t from, size_t to)
	{
		return average(x, from, to, [](double v) { return v; });
	}

	// Takes its argument by value so it can sort a copy; an even count averages the two middle
	// values, e.g. {1, 2, 3, 4} gives 2.5, and an empty set gives 0.
	double median(std::vector<double> values)
	{
		if (values.empty())
			return 0.0;
		std::sort(values.begin(), values.end());
		const size_t n = values.size();
		return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
	}

	std::vector<double> averagePowerSpectrum(const std::vector<double>& x, size_t from, size_t to, size_t size)
	{
		const spectral::Fft& fft = fftOf(size);
		std::vector<double> window(size);
		// Periodic Hann window: dividing by size rather than size - 1 gives the form whose
		// half-overlapping frames sum to a constant.
		for (size_t i = 0; i < size; ++i)
			window[i] = 0.5 - 0.5 * std::cos(2.0 * Pi * static_cast<double>(i) / static_cast<double>(size));

		// One bin per frequency from 0 to Nyquist, so only size / 2 + 1 values of each power
		// result are read.
		std::vector<double> sum(size / 2 + 1, 0.0);
		to = clampEnd(x, to);
		unsigned frames = 0;
		std::vector<double> frame(size);
		// Frames advance by half their length and must fit inside [from, to); the second clause
		// still takes one zero-padded frame when the range is shorter than size. An empty range
		// takes no frame and leaves an all-zero spectrum.
		for (size_t start = from; start + size <= to || (frames == 0 && start < to); start += size / 2)
		{
			for (size_t i = 0; i < size; ++i)
				frame[i] = start + i < to ? x[start + i] * window[i] : 0.0;
			const std::vector<double> p = fft.power(frame);
			for (size_t k = 0; k < sum.size(); ++k)
				sum[k] += p[k];
			++frames;
		}
		// Dividing by 1 when no frame was taken keeps the zeros instead of dividing by zero.
		for (double& v : sum)
			v /= frames ? frames : 1;
		return sum;
	}

	std::vector<double> thirdOctaveLevels(const std::vector<double>& spectrum, size_t size)
	{
		// Bin width in Hz: with size 8192 it is 44100 / 8192 = 5.38 Hz.
		const double bin = SampleRate / static_cast<double>(size);
		double total = 0.0;
		// Bin 0 (DC) is left out of the total, and it falls in no band either, since the lowest
		// band starts near 44.5 Hz.
		for (size_t k = 1; k < spectrum.size(); ++k)
			total += spectrum[k];
		std::vector<double> levels(ThirdOctaveBands, FloorDb);
		if (total <= 0.0)
			return levels;
		for (unsigned b = 0; b < ThirdOctaveBands; ++b)
		{
			// Centres rise by a third of an octave from 50 Hz, so band 25 is 50 * 2^(25/3) = 16.1
			// kHz. The edges lie a sixth of an octave either side: band 0 spans 44.5..56.1 Hz,
			// which with 5.38 Hz bins takes bins 9 and 10.
			const double centre = 50.0 * std::pow(2.0, b / 3.0);
			const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
			double e = 0.0;
			for (size_t k = static_cast<size_t>(std::ceil(lo / bin)); k < spectrum.size() && k * bin < hi; ++k)
				e += spectrum[k];
			levels[b] = std::max(FloorDb, powerToDb(e / total));
		}
		return levels;
	}

	std::vector<double> frameLevels(const std::vector<double>& x, size_t frame)
	{
		std::vector<double> levels;
		// Only whole frames count: 10,000 samples in frames of 4,410 give two levels, and the last
		// 1,180 samples are dropped.
		for (size_t start = 0; start + frame <= x.size(); start += frame)
			levels.push_back(rms(x, start, start + frame));
		const double loudest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
		for (double& l : levels)
			l = loudest > 0.0 ? std::max(FloorDb, toDb(l / loudest)) : FloorDb;
		return levels;
	}

	double HarmonicSplit::foldedDb() const
	{
		return total > 0.0 ? powerToDb(inharmonic / total) : -200.0;
	}

	unsigned HarmonicSplit::partialsAbove(double db, unsigned upTo) const
	{
		unsigned n = 0;
		for (size_t i = 0; i < harmonicDb.size() && i < upTo; ++i)
			n += harmonicDb[i] >= db;
		return n;
	}

	HarmonicSplit splitHarmonics(const std::vector<double>& x, size_t from, double f0)
	{
		constexpr size_t Size = 16384;
		constexpr int MainLobe = 5; // bins on each side of a peak that belong to it
		const spectral::Fft& fft = fftOf(Size);
		std::vector<double> frame(Size, 0.0);
		// Samples past the end of x stay zero, so a short tail is zero padded.
		for (size_t i = 0; i < Size && from + i < x.size(); ++i)
		{
			const double t = 2.0 * Pi * static_cast<double>(i) / static_cast<double>(Size);
			const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
			frame[i] = x[from + i] * w;
		}
		const std::vector<double> p = fft.power(frame);
		// With 16,384 points a bin is 2.69 Hz, and the 20 Hz start is bin 8.
		const double bin = SampleRate / static_cast<double>(Size);
		const int last = static_cast<int>(p.size()) - 1;
		const int first = static_cast<int>(std::ceil(20.0 / bin));

		HarmonicSplit split;
		std::vector<bool> harmonic(p.size(), false);
		std::vector<double> levels;
		// Harmonics are taken while their main lobe fits below Nyquist; for f0 = 261.63 Hz this
		// stops after harmonic 84, at 21,977 Hz.
		for (int n = 1; n * f0 < SampleRate * 0.5 - MainLobe * bin; ++n)
		{
			const double centre = n * f0 / bin;
			// The search reach grows with frequency: near bin 3,000 it is 3 bins, near bin 10,000
			// it is 6.
			const int reach = 3 + static_cast<int>(centre * 3e-4); // engine tuning within 0.03 %
			const int nominal = static_cast<int>(std::lround(centre));
			const int lo = std::max(first, nominal - reach), hi = std::min(last, nominal + reach);
			// best starts at the nominal bin clamped into the search range and moves only to a
			// strictly larger bin.
			int best = std::min(std::max(nominal, lo), hi);
			for (int k = lo; k <= hi; ++k)
				if (p[k] > p[best])
					best = k;
			double e = 0.0;
			for (int k = std::max(first, best - MainLobe); k <= std::min(last, best + MainLobe); ++k)
			{
				// A bin already claimed by a lower harmonic is not counted again. Lobes overlap
				// when peaks are at most 10 bins apart (f0 up to about 27 Hz), and the shared bins
				// then go to the lower harmonic.
				if (!harmonic[k])
					e += p[k];
				harmonic[k] = true;
			}
			levels.push_back(e);
		}
		// The total and the inharmonic sum both start at the 20 Hz bin, so foldedDb compares like
		// with like.
		for (int k = first; k <= last; ++k)
		{
			split.total += p[k];
			if (!harmonic[k])
				split.inharmonic += p[k];
		}
		// Candidates are local maxima among unclaimed bins; a plateau counts once, at its right
		// end, because the left comparison allows equality.
		for (int k = first + 1; k < last; ++k)
			if (!harmonic[k] && p[k] >= p[k - 1] && p[k] > p[k + 1])
				split.strongestInharmonic.push_back({k * bin, p[k]});
		// Sorted loudest first and cut to eight before conversion to dB, so the eight strongest
		// stay in order of power.
		std::sort(split.strongestInharmonic.begin(), split.strongestInharmonic.end(),
			[](const auto& a, const auto& b) { return a.second > b.second; });
		if (split.strongestInharmonic.size() > 8)
			split.strongestInharmonic.resize(8);
		for (auto& c : split.strongestInharmonic)
			c.second = powerToDb(c.second / split.total);
		// Harmonic levels are relative to the strongest harmonic, not to the total; with no
		// harmonic energy every level is -200.
		const double strongest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
		for (double e : levels)
			split.harmonicDb.push_back(strongest > 0.0 ? powerToDb(e / strongest) : -200.0);
		return split;
	}

	double distance(const std::vector<double>& a, const std::vector<double>& b)
	{
		double s = 0.0;
		const size_t n = std::min(a.size(), b.size());
		for (size_t i = 0; i < n; ++i)
			s += (a[i] - b[i]) * (a[i] - b[i]);
		// Only the common length is compared, and two empty vectors give 0.
		return n ? std::sqrt(s / static_cast<double>(n)) : 0.0;
	}
}
