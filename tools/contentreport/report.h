#pragma once

// The figures the content report measures, and the limits it holds them to.

#include "k1lib/patch/singlePreset.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace contentreport
{
	// ---- limits ----
	constexpr double ChordPeakLimitDb = -1.0; // a four-note chord peaks below this
	constexpr double SpreadDb = 6.0; // level within this of the class median ...
	constexpr double SpreadShare = 0.90; // ... for at least this share of the class
	constexpr double DcLimit = 1e-3;
	constexpr double SilentDb = -70.0; // a key this quiet (RMS, dBFS) is silent
	constexpr double VanishDb = 30.0; // a key this far below the program's median key vanishes
	constexpr double NeighbourDb = 3.0; // nearest neighbour further than this ...
	constexpr double NeighbourShare = 0.95; // ... for at least this share of the programs
	constexpr double NumberedShare = 0.10; // at most this share of names end in a number
	constexpr double FoldLimitDb = -40.0; // folded energy at keys up to FoldKeyLimit
	constexpr int FoldKeyLimit = 96;
	constexpr double FoldHighLimitDb = -30.0; // folded energy at FoldHighKey
	constexpr int FoldHighKey = 108;
	// The top block of a single-cycle waveform serves the keys from TopBlockFirstKey up. A waveform
	// of one partial keeps the partial there when it stays below Nyquist up to TopBlockCleanKey
	// (then it may fold above that key), and is silent there otherwise.
	constexpr int TopBlockFirstKey = 84;
	constexpr int TopBlockCleanKey = 108;
	constexpr double SinglePartialLevelDb = 3.0; // a sounding partial's level within this of key 60
	// The output converter at 44,100 Hz passes a partial up to about here within 1 dB; above, in its
	// transition band, a lone partial's level and folded share say nothing about the wave ROM.
	constexpr double HostPassBand = 18000.0;
	constexpr unsigned BrightPartials = 8; // a bright waveform keeps its partials up to this one at key 96
	constexpr double PartialFloorDb = -40.0; // a partial counts when no further below the strongest
	constexpr double KeptDb = -34.0; // a bright waveform's partial this strong at key 60 is kept at key 96
	constexpr double OneShotTailDb = -40.0; // a one-shot ends at least this far below its peak

	// Keys at which single-cycle waveforms are measured.
	const std::vector<int>& waveKeys();

	// ---- programs ----
	struct ProgramFigures
	{
		unsigned index = 0;
		std::string position, bank, name;
		bool decaying = false;
		double chordPeakDb = 0.0;
		double heldRmsDb = 0.0; // middle C, over the hold
		double peakDb = 0.0; // middle C, over its length
		double dc = 0.0;
		std::vector<double> keyRmsDb; // keys 36..96
		std::vector<int> silentKeys, vanishingKeys;
		std::vector<double> features;
		double neighbourDb = 0.0;
		int neighbour = -1;
		int identicalTo = -1; // an earlier program with the same record apart from name and volume
		bool duplicateName = false, numberedName = false, longName = false, emptyName = false;
		double levelDb() const { return decaying ? peakDb : heldRmsDb; }
		// Middle C's 100 ms frame levels re its loudest, from the fingerprint: its envelope over the
		// 1.5 s hold and the 0.7 s after the note-off.
		std::vector<double> middleCEnvelope() const;
	};

	constexpr int FirstKey = 36, LastKey = 96;

	// Figures of programs measured before, found by their record apart from the name. While voicing,
	// a run after a few edits then renders only the singles that changed. Valid only as long as the
	// engine and the wave ROM are the same as when the figures were measured.
	class FigureCache
	{
	public:
		bool load(const std::string& path);
		bool save(const std::string& path) const;
		bool find(const k1lib::SinglePreset& single, ProgramFigures& f) const;
		void add(const k1lib::SinglePreset& single, const ProgramFigures& f);

	private:
		static std::string key(const k1lib::SinglePreset& single);
		std::map<std::string, ProgramFigures> m_figures;
	};

	// Renders and measures 'singles' as programs first, first + 1, ... (in place of the factory
	// programs there when they differ), taking figures from 'cache' where it has them and adding the
	// new ones; then compareProgramsWithEachOther compares them with each other.
	std::vector<ProgramFigures> measurePrograms(
		const std::vector<k1lib::SinglePreset>& singles, unsigned first, bool progress, FigureCache* cache);
	void compareProgramsWithEachOther(std::vector<ProgramFigures>& programs, const std::vector<k1lib::SinglePreset>& records);

	// ---- waveforms ----
	struct SingleCycleFigures
	{
		unsigned index = 0;
		std::string name;
		bool singlePartial = false; // "Sin ..." waveforms: one partial that must never fold
		bool bright = false; // at least BrightPartials partials at key 60
		std::vector<double> foldedDb; // per waveKeys(); -200 when the key is silent
		std::vector<double> levelDb; // per waveKeys(): RMS in dBFS; -200 when the key is silent
		std::vector<bool> silent;
		double levelAt60 = -200.0;
		unsigned partialsAt60 = 0; // all harmonics within 40 dB of the strongest
		unsigned lowestPartial = 0, highestPartial = 0; // of those, at key 60; 0 for none
		std::vector<double> lowAt60, lowAt96; // levels of harmonics 1..BrightPartials re the strongest
		unsigned lost() const; // of those within KeptDb at key 60, the ones below PartialFloorDb at key 96
		// Lowest key at which the highest partial reaches the engine's Nyquist frequency (128: none).
		int foldsFrom() const;
		// A waveform of one partial that would fold below TopBlockCleanKey: silent in the top block.
		bool quietInTopBlock() const;
		// The waveform has a partial below the engine's Nyquist frequency at 'key'.
		bool hasPartialBelowNyquist(int key) const;
		// Silent at 'key' (one of waveKeys()) although a partial is below Nyquist there, and not by
		// the top block's rule.
		bool silentWrongly(int key) const;
		// A waveform of one partial whose partial the output converter passes at 'key'.
		bool partialInHostBand(int key) const;
		// The level at waveKeys()[i] is held to SinglePartialLevelDb of key 60's: a waveform of one
		// partial that sounds there, up to TopBlockCleanKey, with its partial in the host's band.
		bool levelHeld(size_t i) const;
		std::vector<int> silentKeys() const; // of waveKeys()
		std::vector<int> foldingKeys() const; // of waveKeys(): folded energy above FoldLimitDb
	};

	struct SampledFigures
	{
		unsigned index = 0;
		std::string name;
		std::string kind; // "one-shot", "reverse", "sustain", "loop", "pitched loop"
		double tailDb = -200.0; // one-shots: level of the last 256 samples re the peak
		double wrapRatio = 0.0; // loops: step at the wrap / largest step inside
		double foldedDb = -200.0; // pitched loops: energy that folds two octaves above the root
		double offset = 0.0; // loops: mean over the loop, re full scale
		bool tailFails = false, wrapFails = false, foldFails = false, offsetFails = false;
		bool fails() const { return tailFails || wrapFails || foldFails || offsetFails; }
		std::string failure;
	};

	std::vector<SingleCycleFigures> measureSingleCycles(bool progress);
	std::vector<SampledFigures> measureSampled();

	// Folded energy allowed at 'key' (1 dB: no limit).
	double foldLimitDb(const SingleCycleFigures& w, int key);
	std::vector<std::string> failures(const SingleCycleFigures& w);

	// Diagnosis: one waveform (index 0..255) alone at one key, its harmonics and inharmonic components.
	void probeWaveform(FILE* out, unsigned index, int key);
}
