#pragma once

// Generator of the wave ROM image: 8-bit mono RIFF WAVE at 50,000 Hz with the cue points and
// labels that index the 52 sampled and the 204 single-cycle waveforms.

#include <cmath>

#include "detmath.h"
#include <cstdint>
#include <string>
#include <vector>

namespace wavegen
{
	constexpr double RomRate = 50000.0;
	constexpr uint32_t RomSamples = 524288;
	constexpr uint32_t SingleCycleBase = 393216;
	constexpr uint32_t SingleCycleRegion = 640; // five half cycles of 128 samples
	constexpr unsigned SingleCycleCount = 204;
	constexpr unsigned Blocks = 5;
	constexpr unsigned HalfCycle = 128;
	constexpr unsigned Partials = 127; // a 256-sample cycle carries partials 1..127

	// Nyquist frequency of the engine's processing rate; a block's partials stay below it.
	constexpr double EngineNyquist = 24960.0;
	// The note frequency at which sampled data plays at the ROM rate.
	constexpr double SampledRoot = 415.28961;

	constexpr double Pi = 3.14159265358979323846;

	// Deterministic generator (xorshift64*), identical on every platform.
	class Random
	{
	public:
		explicit Random(uint64_t seed)
			: m_state(seed ? seed : 0x9E3779B97F4A7C15ull)
		{
		}
		uint64_t next()
		{
			m_state ^= m_state >> 12;
			m_state ^= m_state << 25;
			m_state ^= m_state >> 27;
			return m_state * 0x2545F4914F6CDD1Dull;
		}
		// uniform in [0, 1)
		double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
		// uniform in [-1, 1)
		double bipolar() { return uniform() * 2.0 - 1.0; }

	private:
		uint64_t m_state;
	};

	// Highest MIDI key each single-cycle block serves.
	constexpr int BlockTopKey[Blocks] = {47, 59, 71, 83, 127};
	constexpr int BlockBottomKey[Blocks] = {0, 48, 60, 72, 84};
	// The top block serves keys 84..127 at once. Its content is chosen for the keys up to the top
	// of an 88-key keyboard (C8); above, rarely played, it may fold.
	constexpr int TopBlockCleanKey = 108;

	// Highest key at which 'block' must not fold.
	constexpr int cleanUpTo(unsigned block)
	{
		return block + 1 == Blocks ? TopBlockCleanKey : BlockTopKey[block];
	}

	inline double keyFrequency(int key)
	{
		return 440.0 * detmath::pow(2.0, (key - 69) / 12.0);
	}

	// Highest partial that stays below the engine's Nyquist frequency at 'key'.
	inline unsigned partialLimit(int key)
	{
		const double f = keyFrequency(key);
		unsigned n = static_cast<unsigned>(std::floor(EngineNyquist / f));
		if (n * f >= EngineNyquist)
			--n;
		return n > Partials ? Partials : n;
	}

	// Spectrum of single-cycle waveform 'index' (0..203): amplitude of sine partial n at [n], n = 1..127.
	std::vector<double> singleCycleSpectrum(unsigned index, const std::string& name);

	// The five 128-sample half cycles, one per key range, as unsigned 8-bit samples.
	std::vector<std::vector<uint8_t>> singleCycleBlocks(const std::vector<double>& spectrum);

	// One region of sampled waveforms (cue ids 1..30).
	struct Region
	{
		uint32_t start;
		uint32_t length;
		const char* label;
	};
	extern const Region g_regions[30];

	// The samples of sampled region 'r' (0..29), -1..1, 'length' long.
	std::vector<double> sampledRegion(unsigned r, uint32_t length);

	// Converts to unsigned 8-bit (silence 128), scaled so the peak sits just below full scale.
	std::vector<uint8_t> toUnsigned8(const std::vector<double>& x);
}
