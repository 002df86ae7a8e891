#pragma once

// Building blocks of the factory sound design: a deterministic random source, waveform pools,
// fluent builders for sources and singles, and the sound families.

#include <cstdint>
#include <string>
#include <vector>

#include "k1lib/singlePreset.h"

namespace bankgen
{
	// Small xorshift generator: the same sequence on every platform, unlike rand().
	class Rng
	{
	public:
		explicit Rng(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}

		uint32_t next()
		{
			m_state ^= m_state << 13;
			m_state ^= m_state >> 17;
			m_state ^= m_state << 5;
			return m_state;
		}

		// Uniform integer in lo..hi (inclusive).
		int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
		bool chance(int percent) { return range(0, 99) < percent; }

	private:
		uint32_t m_state;
	};

	// A set of waveform numbers (1..256, as the display names count them) handed out in turn, so that
	// every member gets used as the family is instantiated again and again.
	class Pool
	{
	public:
		Pool(std::vector<int> waves) : m_waves(std::move(waves)) {}
		int take() { return m_waves[m_next++ % m_waves.size()]; }
		int at(unsigned i) const { return m_waves[i % m_waves.size()]; }
		size_t size() const { return m_waves.size(); }

	private:
		std::vector<int> m_waves;
		unsigned m_next = 0;
	};

	// One source in plain terms: signed depths, semitone offsets. Converted to stored values by build().
	class Src
	{
	public:
		explicit Src(int waveNumber);

		Src& semi(int semitones);			// transposition against the played key
		Src& fixedPitch(int coarse);		// no key tracking; coarse 84 sounds as key 60
		Src& fine(int steps);				// -50..50, two cents each
		Src& level(int level);
		Src& env(int attack, int decay, int sustain, int release);
		Src& delay(int delay);
		Src& vel(int curve, int depth);		// velocity curve and velocity-to-level depth
		Src& velTime(int depth);
		Src& keyLevel(int depth);
		Src& keyTime(int depth);
		Src& pressLevel(int depth);
		Src& keyFreq(int depth);
		Src& noVibrato();
		Src& pressureBend();

		const k1lib::SingleSource& get() const { return m_s; }

	private:
		k1lib::SingleSource m_s;
	};

	class Patch
	{
	public:
		Patch();

		Patch& two(const Src& s1, const Src& s2);
		Patch& four(const Src& s1, const Src& s2, const Src& s3, const Src& s4);
		Patch& mute(int source);
		Patch& am12(int mode);
		Patch& am34(int mode);
		Patch& volume(int volume);			// stored 0..99
		Patch& poly(int mode);
		Patch& vibrato(int depth, int speed, int shape = 0);
		Patch& wheelSpeed();
		Patch& pressure(int toFreq, int toVibrato);
		Patch& bendRange(int semitones);
		Patch& autoBend(int depth, int time, int velDepth = 0, int keyTime = 0);
		Patch& keyCurve(int curve);

		k1lib::SinglePreset& get() { return m_p; }

	private:
		k1lib::SinglePreset m_p;
	};

	enum class Family
	{
		Pad, Strings, Choir, Piano, EPiano, Clav, Mallet, Bell, Organ, Brass, Wind, Guitar, Pluck, Bass, Lead,
		Drum, Fx, Count
	};

	// Makes the singles of every family, keeping the pools and name counters of the whole set.
	class Designer
	{
	public:
		Designer();
		~Designer();

		k1lib::SinglePreset make(Family family, Rng& rng);

		// Waveform numbers (1..256) that no single made so far uses in a source that sounds.
		std::vector<int> unusedWaves() const;
		void noteUse(const k1lib::SinglePreset& single);

	private:
		struct Impl;
		Impl* m_impl;
	};

	// Whether a waveform keeps sounding while a note is held: the single-cycle ones and the sampled loops.
	// The other sampled waveforms (drums, attacks, reversed hits) play once and end.
	bool isLooped(int waveNumber);

	// Returns an empty string for a valid, audible single, otherwise what is wrong with it.
	std::string checkSingle(const k1lib::SinglePreset& single);
}
