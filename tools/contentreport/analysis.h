#pragma once

// Measurements on rendered audio: levels, spectra in third-octave bands, the split of a periodic
// tone into harmonic and inharmonic (folded) energy, and the distance between two sounds.

#include <cstddef>
#include <utility>
#include <vector>

namespace contentreport
{
	constexpr double SampleRate = 44100.0;
	constexpr double FloorDb = -60.0; // level differences below this count as this

	double toDb(double ratio); // 20 log10, at least -200
	double powerToDb(double power); // 10 log10, at least -200

	double peak(const std::vector<double>& x, size_t from = 0, size_t to = ~size_t(0));
	double rms(const std::vector<double>& x, size_t from = 0, size_t to = ~size_t(0));
	double mean(const std::vector<double>& x, size_t from = 0, size_t to = ~size_t(0));
	double median(std::vector<double> values);

	// Power spectrum (bins of SampleRate / size) averaged over Hann-windowed frames of 'size'
	// samples, half overlapping, within [from, to).
	std::vector<double> averagePowerSpectrum(const std::vector<double>& x, size_t from, size_t to, size_t size);

	// Band levels in dB relative to the total, one per third-octave band from 50 Hz to 16 kHz,
	// floored at FloorDb.
	constexpr unsigned ThirdOctaveBands = 26;
	std::vector<double> thirdOctaveLevels(const std::vector<double>& spectrum, size_t size);

	// Levels in dB of consecutive frames of 'frame' samples relative to the loudest, floored.
	std::vector<double> frameLevels(const std::vector<double>& x, size_t frame);

	// A periodic tone of nominal fundamental f0, analysed over 16,384 samples from 'from' with a
	// four-term Blackman-Harris window: energy near the harmonics (each found within a small search
	// range, for the engine's tuning tolerance) and everywhere else above 20 Hz.
	struct HarmonicSplit
	{
		double total = 0.0;
		double inharmonic = 0.0;
		std::vector<double> harmonicDb; // level of harmonic n (index n - 1) relative to the strongest
		double foldedDb() const; // inharmonic share in dB; -200 for silence
		unsigned partialsAbove(double db, unsigned upTo = ~0u) const; // of harmonics 1..upTo
		// the strongest inharmonic components: frequency in Hz and level in dB re the total
		std::vector<std::pair<double, double>> strongestInharmonic;
	};
	HarmonicSplit splitHarmonics(const std::vector<double>& x, size_t from, double f0);

	// Root-mean-square difference in dB of two feature vectors of equal length.
	double distance(const std::vector<double>& a, const std::vector<double>& b);
}
