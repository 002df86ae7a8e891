// Waveform measurements: folding of the single-cycle waveforms by key through the facade, and
// the sampled waveforms' endings, loop wraps and band limits from the wave ROM table itself.
#include "report.h"

#include "analysis.h"
#include "engine/engineTestUtil.h"
#include "render.h"
#include "k1lib/voice/waveforms.h"
#include "wavegen/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace contentreport
{
	namespace
	{
		// Sample rate of the wave ROM data. measureSampled uses it to map FFT bin k of an n-sample
		// loop to k * RomRate / n Hz; for n = 8192, bin 1 is about 6.1 Hz.
		constexpr double RomRate = 50000.0;
		// A partial at or above this frequency counts as folding. Used by foldsFrom, by
		// hasPartialBelowNyquist and for the pitched-loop band limit.
		constexpr double EngineNyquist = 24960.0;
		// Seconds each measured key is held. Release is 0, so a take ends at the note-off.
		constexpr double WaveHold = 0.45;
		constexpr size_t AnalysisStart = 2048;

		// Equal-tempered pitch with key 69 at 440 Hz: key 60 gives about 261.63 Hz and key 108
		// about 4186 Hz.
		double keyFrequency(int key)
		{
			return 440.0 * std::pow(2.0, (key - 69) / 12.0);
		}

		// Keeps what follows the first ':' and the character after it.
		std::string shortName(unsigned index)
		{
			const std::string full = k1lib::Waveforms::getName(static_cast<uint8_t>(index));
			return full.substr(full.find(':') + 2);
		}

		bool oneOf(const std::string& name, std::initializer_list<const char*> names)
		{
			for (const char* n : names)
				if (name == n)
					return true;
			return false;
		}
	}

	// Per-key vectors in SingleCycleFigures are indexed in this order, so changing the list
	// changes what every stored index means. It includes TopBlockFirstKey (84), FoldKeyLimit (96)
	// and FoldHighKey and TopBlockCleanKey (108).
	const std::vector<int>& waveKeys()
	{
		static const std::vector<int> keys = {36, 47, 59, 71, 83, 84, 90, 96, 102, 108, 120};
		return keys;
	}

	// One Renderer serves every waveform: wave 0 of a plain single is swapped and played again,
	// then each key is rendered from silence. The progress text groups waveforms by 32, so w = 192
	// prints 193..204.
	std::vector<SingleCycleFigures> measureSingleCycles(bool progress)
	{
		Renderer renderer;
		k1lib::SinglePreset single = enginetest::plainSingle();
		std::vector<SingleCycleFigures> waves;
		for (unsigned w = 0; w < k1lib::Waveforms::SingleCycleCount; ++w)
		{
			if (progress && w % 32 == 0)
				std::fprintf(stderr, "single-cycle waveforms %u..%u\n", w + 1, std::min(w + 32, 204u));
			single.sources[0].wave = static_cast<uint8_t>(w);
			renderer.play(single);

			SingleCycleFigures f;
			f.index = w;
			f.name = shortName(w);
			// rfind at position 0 is a prefix test for "Sin ".
			f.singlePartial = f.name.rfind("Sin ", 0) == 0;
			for (int key : waveKeys())
			{
				const Take take = renderer.notes({key}, 100, WaveHold, 0.0);
				const std::vector<double> x = take.mono();
				// A silent key still pushes -200 into foldedDb and levelDb, which keeps all three
				// vectors aligned with waveKeys().
				const bool silent = peak(x, AnalysisStart) < 1e-4;
				f.silent.push_back(silent);
				if (silent)
				{
					f.foldedDb.push_back(-200.0);
					f.levelDb.push_back(-200.0);
					continue;
				}
				const HarmonicSplit split = splitHarmonics(x, AnalysisStart, keyFrequency(key));
				f.foldedDb.push_back(split.foldedDb());
				f.levelDb.push_back(toDb(rms(x, AnalysisStart)));
				// lowAt96 stays empty when key 96 is silent. lost() then counts every kept partial
				// at key 60 as lost.
				if (key == 96)
					f.lowAt96.assign(
						split.harmonicDb.begin(), split.harmonicDb.begin() + std::min<size_t>(BrightPartials, split.harmonicDb.size()));
			}
			{
				// Key 60 is not in waveKeys(), so it is rendered on its own, with no silence
				// check.
				const Take take = renderer.notes({60}, 100, WaveHold, 0.0);
				const std::vector<double> x = take.mono();
				const HarmonicSplit split = splitHarmonics(x, AnalysisStart, keyFrequency(60));
				f.levelAt60 = toDb(rms(x, AnalysisStart));
				f.partialsAt60 = split.partialsAbove(PartialFloorDb);
				// Harmonic n sits at harmonicDb[n - 1]. lowestPartial is the first n at or above
				// PartialFloorDb and highestPartial the last. For {0, -50, -10} they are 1 and 3,
				// and both stay 0 when no harmonic qualifies.
				for (unsigned n = 1; n <= split.harmonicDb.size(); ++n)
					if (split.harmonicDb[n - 1] >= PartialFloorDb)
					{
						f.lowestPartial = f.lowestPartial ? f.lowestPartial : n;
						f.highestPartial = n;
					}
				f.lowAt60.assign(
					split.harmonicDb.begin(), split.harmonicDb.begin() + std::min<size_t>(BrightPartials, split.harmonicDb.size()));
			}
			f.bright = f.partialsAt60 >= BrightPartials;
			waves.push_back(std::move(f));
		}
		return waves;
	}

	// Counts i where lowAt60[i] >= KeptDb but lowAt96[i] is below PartialFloorDb or missing. For
	// example, -20 dB at key 60 and -45 dB at key 96 counts one.
	unsigned SingleCycleFigures::lost() const
	{
		unsigned n = 0;
		for (size_t i = 0; i < lowAt60.size(); ++i)
			n += lowAt60[i] >= KeptDb && (i >= lowAt96.size() || lowAt96[i] < PartialFloorDb);
		return n;
	}

	// Scans keys upward for the first one whose highest partial reaches EngineNyquist. For
	// highestPartial 8, 3120 Hz is needed: key 102 (2960 Hz) misses and key 103 (3136 Hz) returns.
	// With highestPartial 0, or a single partial, no key qualifies and 128 comes back.
	int SingleCycleFigures::foldsFrom() const
	{
		for (int key = 0; key < 128; ++key)
			if (highestPartial && highestPartial * keyFrequency(key) >= EngineNyquist)
				return key;
		return 128;
	}

	// For example, highestPartial 6 gives foldsFrom 108 (6 × 4186 Hz ≥ 24960), so this is true for
	// a "Sin " waveform.
	bool SingleCycleFigures::quietInTopBlock() const
	{
		return singlePartial && foldsFrom() <= TopBlockCleanKey;
	}

	// Uses the lowest partial, because any sounding partial below Nyquist means the key should not
	// be silent.
	bool SingleCycleFigures::hasPartialBelowNyquist(int key) const
	{
		return lowestPartial && lowestPartial * keyFrequency(key) < EngineNyquist;
	}

	// Keys outside waveKeys() give false. Keys from TopBlockFirstKey up are excused when the
	// waveform is quiet in the top block by rule.
	bool SingleCycleFigures::silentWrongly(int key) const
	{
		const auto at = std::find(waveKeys().begin(), waveKeys().end(), key);
		const bool quietByRule = key >= TopBlockFirstKey && quietInTopBlock();
		return at != waveKeys().end() && silent[static_cast<size_t>(at - waveKeys().begin())] && hasPartialBelowNyquist(key) &&
			!quietByRule;
	}

	// Uses the highest partial, so every partial must fall under HostPassBand. highestPartial 0
	// gives false.
	bool SingleCycleFigures::partialInHostBand(int key) const
	{
		return highestPartial && highestPartial * keyFrequency(key) < HostPassBand;
	}

	// 'i' must index waveKeys() and silent.
	bool SingleCycleFigures::levelHeld(size_t i) const
	{
		const int key = waveKeys()[i];
		return singlePartial && !silent[i] && key <= TopBlockCleanKey && partialInHostBand(key);
	}

	std::vector<int> SingleCycleFigures::silentKeys() const
	{
		std::vector<int> keys;
		for (size_t i = 0; i < waveKeys().size(); ++i)
			if (silent[i])
				keys.push_back(waveKeys()[i]);
		return keys;
	}

	// Uses the fixed FoldLimitDb, not the per-key foldLimitDb.
	std::vector<int> SingleCycleFigures::foldingKeys() const
	{
		std::vector<int> keys;
		for (size_t i = 0; i < waveKeys().size(); ++i)
			if (foldedDb[i] > FoldLimitDb)
				keys.push_back(waveKeys()[i]);
		return keys;
	}

	// Returning 1 dB sets no limit. A single-partial waveform is limited only up to
	// TopBlockCleanKey and inside the host band. Others are limited at keys up to 96 and at 108;
	// keys 102 and 120 have no limit.
	double foldLimitDb(const SingleCycleFigures& w, int key)
	{
		if (w.singlePartial)
			return key <= TopBlockCleanKey && w.partialInHostBand(key) ? FoldLimitDb : 1.0;
		if (key <= FoldKeyLimit)
			return FoldLimitDb;
		return key == FoldHighKey ? FoldHighLimitDb : 1.0;
	}

	// Each key is checked for folding over its limit, wrongful silence and, for single-partial
	// waveforms, level drift from key 60. A bright waveform also reports lost partials. Messages
	// are truncated to 95 characters.
	std::vector<std::string> failures(const SingleCycleFigures& w)
	{
		std::vector<std::string> out;
		char text[96];
		for (size_t i = 0; i < waveKeys().size(); ++i)
		{
			const int key = waveKeys()[i];
			const double folded = w.foldedDb[i];
			if (folded > foldLimitDb(w, key))
			{
				std::snprintf(text, sizeof text, "folds %.1f dB at key %d", folded, key);
				out.push_back(text);
			}
			if (w.silentWrongly(key))
			{
				std::snprintf(text, sizeof text, "silent at key %d, where partial %u is below Nyquist", key, w.lowestPartial);
				out.push_back(text);
			}
			if (w.levelHeld(i) && std::fabs(w.levelDb[i] - w.levelAt60) > SinglePartialLevelDb)
			{
				std::snprintf(text, sizeof text, "level %+.1f dB re key 60 at key %d", w.levelDb[i] - w.levelAt60, key);
				out.push_back(text);
			}
		}
		if (w.bright && w.lost() > 0)
		{
			std::snprintf(text, sizeof text, "loses %u of its partials up to the 8th at key 96", w.lost());
			out.push_back(text);
		}
		return out;
	}

	// Reads key 60's data for each sampled waveform straight from a heap-allocated ROM table;
	// nothing is rendered.
	std::vector<SampledFigures> measureSampled()
	{
		const auto table = std::make_unique<k1lib::Waveforms>();
		std::vector<SampledFigures> out;
		for (unsigned w = k1lib::Waveforms::SingleCycleCount; w < k1lib::Waveforms::Count; ++w)
		{
			const k1lib::SWaveform& record = (*table)[static_cast<uint8_t>(w)];
			const float* data = record.keys[60].data;
			const size_t n = record.keys[60].length;
			SampledFigures f;
			f.index = w;
			f.name = shortName(w);
			// Data that is missing or shorter than 2048 samples is reported as undefined, with
			// tailFails set so fails() is true.
			if (!data || n < 2048)
			{
				f.kind = "undefined";
				f.tailFails = true;
				f.failure = "not defined";
				out.push_back(f);
				continue;
			}

			// sustained waveforms that share their data with a seamless loop cannot also fade out
			const bool sustain = oneOf(f.name, {"String Sus", "Shakuhachi Sus", "Pan Flute Sus", "Voice", "White Noise"});
			// Kind is chosen in order: reverse, then looped (pitched if named in this list), then
			// sustain by name, else one-shot.
			const bool pitchedLoop =
				oneOf(f.name, {"String Loop", "Shakuhachi Loop", "Pan Flute Loop", "Voice Loop", "F Guitar Loop", "Pull Bass Loop"});
			if (record.reverse)
				f.kind = "reverse";
			else if (record.looped)
				f.kind = pitchedLoop ? "pitched loop" : "loop";
			else
				f.kind = sustain ? "sustain" : "one-shot";

			char text[96];
			if (f.kind == "one-shot")
			{
				// loudest is the largest RMS over whole 1024-sample blocks; a final partial block
				// is skipped. The tail is the last n / 8 samples, at least 256 because n >= 2048.
				// A zero loudest gives tailDb 0, which fails.
				double loudest = 0.0;
				for (size_t start = 0; start + 1024 <= n; start += 1024)
				{
					double s = 0.0;
					for (size_t i = start; i < start + 1024; ++i)
						s += static_cast<double>(data[i]) * data[i];
					loudest = std::max(loudest, std::sqrt(s / 1024.0));
				}
				double s = 0.0;
				const size_t tail = n / 8;
				for (size_t i = n - tail; i < n; ++i)
					s += static_cast<double>(data[i]) * data[i];
				f.tailDb = loudest > 0.0 ? toDb(std::sqrt(s / static_cast<double>(tail)) / loudest) : 0.0;
				if (f.tailDb > OneShotTailDb)
				{
					std::snprintf(text, sizeof text, "last eighth at %.1f dB re loudest", f.tailDb);
					f.tailFails = true;
					f.failure = text;
				}
			}
			if (record.looped)
			{
				// Starting at 1e-9 keeps the wrap ratio finite for constant data. For example, a
				// largest inner step of 0.2 and a wrap step of 0.3 give a ratio of 1.5, which
				// fails.
				double largest = 1e-9;
				for (size_t i = 0; i + 1 < n; ++i)
					largest = std::max(largest, static_cast<double>(std::fabs(data[i + 1] - data[i])));
				double sum = 0.0;
				for (size_t i = 0; i < n; ++i)
					sum += data[i];
				f.offset = sum / static_cast<double>(n);
				if (std::fabs(f.offset) > DcLimit)
				{
					std::snprintf(text, sizeof text, "offset %+.4f over the loop", f.offset);
					f.offsetFails = true;
					// Several failures are joined with "; ".
					f.failure += (f.failure.empty() ? "" : "; ") + std::string(text);
				}
				f.wrapRatio = std::fabs(data[0] - data[n - 1]) / largest;
				if (f.wrapRatio > 1.0)
				{
					std::snprintf(text, sizeof text, "loop wrap step %.2f x the largest inside", f.wrapRatio);
					f.wrapFails = true;
					f.failure += (f.failure.empty() ? "" : "; ") + std::string(text);
				}
			}
			if (f.kind == "pitched loop")
			{
				// the loop is periodic over its length, so one transform of all of it is exact
				const spectral::Fft fft(n);
				std::vector<double> x(data, data + n);
				const std::vector<double> p = fft.power(x);
				// 24960 / 4 = 6240 Hz, which reaches EngineNyquist when played two octaves up. Bin
				// 0 (DC) is left out of both sums; for n = 8192, bins from 1023 (6243.9 Hz) count
				// as folding.
				const double foldsAbove = EngineNyquist / 4.0; // two octaves above the root
				double total = 0.0, folding = 0.0;
				for (size_t k = 1; k < p.size(); ++k)
				{
					total += p[k];
					if (k * RomRate / static_cast<double>(n) > foldsAbove)
						folding += p[k];
				}
				f.foldedDb = total > 0.0 ? powerToDb(folding / total) : -200.0;
				if (f.foldedDb > FoldLimitDb)
				{
					std::snprintf(text, sizeof text, "%.1f dB folds two octaves up", f.foldedDb);
					f.foldFails = true;
					f.failure += (f.failure.empty() ? "" : "; ") + std::string(text);
				}
			}
			out.push_back(f);
		}
		return out;
	}
}

namespace contentreport
{
	// Renders one key as measureSingleCycles does and prints the index 1-based, then up to 24
	// harmonics and the strongest inharmonic components.
	void probeWaveform(FILE* out, unsigned index, int key)
	{
		Renderer renderer;
		k1lib::SinglePreset single = enginetest::plainSingle();
		single.sources[0].wave = static_cast<uint8_t>(index);
		renderer.play(single);
		const Take take = renderer.notes({key}, 100, WaveHold, 0.0);
		const std::vector<double> x = take.mono();
		const HarmonicSplit split = splitHarmonics(x, AnalysisStart, keyFrequency(key));
		std::fprintf(out, "waveform %u \"%s\" at key %d (%.2f Hz): rms %.1f dBFS, folded %.1f dB, %u partials within 40 dB\n", index + 1,
			shortName(index).c_str(), key, keyFrequency(key), toDb(rms(x, AnalysisStart)), split.foldedDb(),
			split.partialsAbove(PartialFloorDb));
		std::fprintf(out, "harmonics (dB re strongest):");
		for (size_t n = 0; n < split.harmonicDb.size() && n < 24; ++n)
			std::fprintf(out, " %zu:%.0f", n + 1, split.harmonicDb[n]);
		std::fprintf(out, "\nstrongest inharmonic components (Hz, dB re total):");
		for (const auto& [f, db] : split.strongestInharmonic)
			std::fprintf(out, " %.0f:%.1f", f, db);
		std::fprintf(out, "\n");
	}
}
