// Spectra of the 204 single-cycle waveforms, derived from their names, and their band-limited
// half cycles per key range.
#include "wavegen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wavegen
{
	namespace
	{
		using Spectrum = std::vector<double>;

		Spectrum empty()
		{
			return Spectrum(Partials + 1, 0.0);
		}

		bool has(const std::string& name, const char* word)
		{
			return name.find(word) != std::string::npos;
		}

		// Trailing number of a name ("Saw 12" -> 12, "Sin 16th" -> 16), 0 if none.
		int numberIn(const std::string& name)
		{
			for (size_t i = 0; i < name.size(); ++i)
				if (name[i] >= '0' && name[i] <= '9')
					return std::atoi(name.c_str() + i);
			return 0;
		}

		// Low-pass response with a resonant bump at partial 'cutoff'.
		double lowpass(double n, double cutoff, double order, double resonance)
		{
			const double r = n / cutoff;
			const double base = 1.0 / std::sqrt(1.0 + detmath::pow(r, 2.0 * order));
			return base * (1.0 + resonance * detmath::exp(-(r - 1.0) * (r - 1.0) * 8.0));
		}

		// Gaussian formant around frequency 'centre' (Hz), partials taken at a 262 Hz reference note.
		double formant(double n, double centre, double width)
		{
			const double f = n * 261.63;
			const double d = (f - centre) / width;
			return detmath::exp(-d * d);
		}

		Spectrum saw(double tilt = 1.0)
		{
			Spectrum s = empty();
			for (unsigned n = 1; n <= Partials; ++n)
				s[n] = 1.0 / detmath::pow(n, tilt);
			return s;
		}

		Spectrum oddOnly(double tilt, bool alternating)
		{
			Spectrum s = empty();
			for (unsigned n = 1; n <= Partials; n += 2)
				s[n] = (alternating && ((n - 1) / 2) % 2 ? -1.0 : 1.0) / detmath::pow(n, tilt);
			return s;
		}

		Spectrum sparse(std::initializer_list<std::pair<unsigned, double>> partials)
		{
			Spectrum s = empty();
			for (const auto& [n, a] : partials)
				s[n] += a;
			return s;
		}

		// Plucked or struck string: harmonics shaped by the excitation point.
		Spectrum pluck(double position, double tilt)
		{
			Spectrum s = empty();
			for (unsigned n = 1; n <= Partials; ++n)
				s[n] = std::fabs(detmath::sin(Pi * n * position)) / detmath::pow(n, tilt);
			s[1] = std::max(s[1], 0.6);
			return s;
		}

		Spectrum formants(std::initializer_list<std::pair<double, double>> peaks, double tilt)
		{
			Spectrum s = empty();
			for (unsigned n = 1; n <= Partials; ++n)
			{
				double a = 0.15 / detmath::pow(n, tilt);
				for (const auto& [centre, gain] : peaks)
					a += gain * formant(n, centre, centre * 0.35);
				s[n] = a;
			}
			s[1] = std::max(s[1], 0.5);
			return s;
		}

		// Small, repeatable differences between waveforms that share a name.
		void vary(Spectrum& s, unsigned index)
		{
			Random random(0xC0FFEEull + index * 7919ull);
			const double tilt = 0.25 * random.bipolar();
			const double ripple = 0.35 * random.uniform();
			const double phase = 2.0 * Pi * random.uniform();
			for (unsigned n = 2; n <= Partials; ++n)
				s[n] *= detmath::pow(n, -tilt) * (1.0 + ripple * detmath::sin(phase + 1.7 * n));
		}

		Spectrum instrument(const std::string& name, unsigned index)
		{
			Random random(0xA5A5ull + index);
			Spectrum s;

			if (has(name, "Organ") || has(name, "Draw Bar"))
			{
				const double bar = has(name, "Pipe") ? 0.5 : (has(name, "Rock") ? 1.0 : 0.8);
				s = sparse({{1, 1.0}, {2, 0.8 * bar}, {3, 0.6}, {4, 0.5 * bar}, {6, 0.3 * bar}, {8, 0.35 * bar}, {5, 0.15},
					{10, 0.12 * bar}, {12, 0.1 * bar}, {16, 0.08 * bar}});
			}
			else if (has(name, "Flute") || has(name, "Panflute") || has(name, "Shakuhachi"))
				s = sparse({{1, 1.0}, {2, 0.22}, {3, 0.12}, {4, 0.05}, {5, 0.03}, {6, 0.015}});
			else if (has(name, "Clarinet"))
			{
				s = oddOnly(1.0, false);
				for (unsigned n = 2; n <= Partials; n += 2)
					s[n] = 0.06 / n;
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= lowpass(n, 12.0, 2.0, 0.0);
			}
			else if (has(name, "Oboe"))
				s = formants({{1100.0, 1.0}, {2900.0, 0.4}}, 0.7);
			else if (has(name, "Harmonica"))
				s = formants({{900.0, 0.9}, {2200.0, 0.5}}, 0.8);
			else if (has(name, "Accordion"))
				s = formants({{700.0, 0.8}, {1800.0, 0.6}, {3500.0, 0.3}}, 0.6);
			else if (has(name, "Voice"))
				s = formants({{700.0, 1.0}, {1200.0, 0.5}, {2600.0, 0.25}}, 1.5);
			else if (has(name, "Mello"))
				s = formants({{500.0, 1.0}, {1500.0, 0.3}}, 1.4);
			else if (has(name, "French Horn"))
			{
				s = saw(1.6);
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= lowpass(n, 6.0, 2.0, 0.3);
			}
			else if (has(name, "Brass") || has(name, "Trumpet") || has(name, "Orchestra"))
			{
				s = saw(0.9);
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= (1.0 + 0.8 * formant(n, 1300.0, 600.0)) * lowpass(n, 18.0, 1.5, 0.0);
			}
			else if (has(name, "String") || has(name, "Violin"))
			{
				s = saw(1.0);
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= (1.0 + 0.6 * formant(n, 2500.0, 900.0)) * lowpass(n, 30.0, 1.0, 0.0);
			}
			else if (has(name, "E Piano") || has(name, "El Grand"))
				s = sparse({{1, 1.0}, {2, 0.3}, {3, 0.12}, {4, 0.05}, {7, 0.08}, {14, 0.03}});
			else if (has(name, "Piano"))
				s = pluck(1.0 / 7.3, 1.3);
			else if (has(name, "Clavi"))
				s = pluck(0.15, 0.7);
			else if (has(name, "Harpsichord"))
				s = pluck(0.09, 0.6);
			else if (has(name, "Vibe"))
				s = sparse({{1, 1.0}, {4, 0.35}, {10, 0.08}});
			else if (has(name, "Marimba") || has(name, "Xylophone"))
				s = sparse({{1, 1.0}, {4, 0.3}, {10, 0.06}, {3, 0.1}});
			else if (has(name, "Glocken"))
				s = sparse({{1, 1.0}, {3, 0.45}, {5, 0.3}, {8, 0.15}, {11, 0.08}});
			else if (has(name, "Tine"))
				s = sparse({{1, 1.0}, {7, 0.25}, {2, 0.1}, {20, 0.04}});
			else if (has(name, "Tube Bell") || has(name, "Bell"))
				s = sparse({{1, 0.8}, {2, 1.0}, {3, 0.6}, {4, 0.45}, {5, 0.4}, {7, 0.25}, {9, 0.15}, {12, 0.08}});
			else if (has(name, "Kalimba"))
				s = sparse({{1, 1.0}, {6, 0.2}, {2, 0.05}});
			else if (has(name, "Steel Drum"))
				s = sparse({{1, 1.0}, {2, 0.55}, {3, 0.35}, {4, 0.1}, {5, 0.12}});
			else if (has(name, "Log Drum") || has(name, "E Tom"))
				s = sparse({{1, 1.0}, {3, 0.2}, {2, 0.08}});
			else if (has(name, "Sitar"))
			{
				s = pluck(0.07, 0.5);
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= 1.0 + 0.6 * formant(n, 3000.0, 1500.0);
			}
			else if (has(name, "Koto") || has(name, "Harp"))
				s = pluck(has(name, "Koto") ? 0.2 : 0.5, 1.1);
			else if (has(name, "Guitar") || has(name, "Strat"))
				s = pluck(has(name, "Strat") ? 0.11 : 0.17, 1.0);
			else if (has(name, "Round Bass") || has(name, "Fretless"))
				s = saw(2.4);
			else if (has(name, "Slap Bass") || has(name, "Pull Bass"))
			{
				s = pluck(0.13, 1.0);
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= 1.0 + 0.7 * formant(n, 2000.0, 900.0);
			}
			else if (has(name, "Digi Bass") || has(name, "Synth Bass"))
			{
				s = saw(1.0);
				const double cutoff = 4.0 + 3.0 * random.uniform();
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= lowpass(n, cutoff, 2.0, 1.5);
			}
			else if (has(name, "Bass"))
				s = pluck(0.2, 1.6);
			else if (has(name, "Synth"))
			{
				// a mix of saw and square through a resonant filter, different per waveform
				const double mix = random.uniform();
				const double cutoff = 5.0 + 25.0 * random.uniform();
				const double resonance = 2.0 * random.uniform();
				s = empty();
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] = ((n % 2 ? 1.0 : mix) / n) * lowpass(n, cutoff, 2.0, resonance);
			}
			else
				s = saw(1.2);

			vary(s, index);
			return s;
		}
	}

	std::vector<double> singleCycleSpectrum(unsigned index, const std::string& fullName)
	{
		const std::string name = fullName.substr(fullName.find(':') + 2);

		if (has(name, "Sin "))
		{
			Spectrum s = empty();
			s[static_cast<unsigned>(numberIn(name))] = 1.0;
			return s;
		}
		if (has(name, "Inverse Saw"))
		{
			Spectrum s = saw(1.0);
			for (double& a : s)
				a = -a;
			return s;
		}
		if (has(name, "Saw "))
		{
			// Saw 1 is the plain sawtooth; the others pass it through ever brighter resonant filters
			const int k = numberIn(name);
			if (k == 1)
				return saw(1.0);
			const double cutoff = 2.5 * detmath::pow(1.28, k - 2);
			const double resonance = (k % 2) ? 1.8 : 0.4;
			Spectrum s = saw(1.0);
			for (unsigned n = 1; n <= Partials; ++n)
				s[n] *= lowpass(n, cutoff, 2.0, resonance);
			return s;
		}
		if (has(name, "Square "))
		{
			const int k = numberIn(name);
			Spectrum s = oddOnly(1.0, false);
			switch (k)
			{
			case 2: // a touch of even partials: a slightly narrowed pulse
				for (unsigned n = 2; n <= Partials; n += 2)
					s[n] = 0.35 / n;
				break;
			case 3: // mellow
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= lowpass(n, 7.0, 2.0, 0.0);
				break;
			case 4: // resonant
				for (unsigned n = 1; n <= Partials; ++n)
					s[n] *= lowpass(n, 9.0, 2.0, 2.5);
				break;
			case 5: // hollow and soft
				s = oddOnly(1.6, false);
				break;
			default: break;
			}
			return s;
		}
		if (name == "Triangle")
			return oddOnly(2.0, true);
		if (name == "Random")
		{
			Random random(0x5EED0040ull);
			Spectrum s = empty();
			for (unsigned n = 1; n <= Partials; ++n)
				s[n] = random.bipolar() / detmath::pow(n, 0.8);
			s[1] = 1.0;
			return s;
		}
		return instrument(name, index);
	}

	namespace
	{
		// The host's audible band and the engine's output rate (the engine reads the cycle with
		// linear interpolation at 49,920 Hz; a host at 44,100 Hz keeps what lies below 22,050 Hz).
		constexpr double EngineRate = 2.0 * EngineNyquist;
		constexpr double HostBand = 22050.0;

		double sincSquared(double x)
		{
			if (x == 0.0)
				return 1.0;
			const double s = detmath::sin(Pi * x) / (Pi * x);
			return s * s;
		}

		// Share of the audible output of 'used' played at 'f0' that folds back (lands away from
		// the harmonics). Linear interpolation turns partial n of the 256-sample cycle into
		// harmonics 256j +- n weighted by sinc^2(m / 256); those above the engine's Nyquist
		// frequency fold, and count when they fold into the host's band.
		double foldedShare(const std::vector<double>& used, double f0)
		{
			double total = 0.0, folded = 0.0;
			for (unsigned n = 1; n <= Partials; ++n)
			{
				if (used[n] == 0.0)
					continue;
				for (unsigned j = 0; j < 4; ++j)
					for (int side : {1, -1})
					{
						const double m = 256.0 * (side > 0 ? j : j + 1) + side * static_cast<double>(n);
						const double a = used[n] * sincSquared(m / 256.0);
						const double frequency = m * f0;
						if (frequency < EngineNyquist)
						{
							if (frequency < HostBand)
								total += a * a;
							continue;
						}
						const double alias = std::fabs(frequency - EngineRate * detmath::roundToInt(frequency / EngineRate));
						if (alias < HostBand)
						{
							total += a * a;
							folded += a * a;
						}
					}
			}
			return total > 0.0 ? folded / total : 0.0;
		}

		bool singlePartial(const std::vector<double>& spectrum)
		{
			unsigned count = 0;
			for (unsigned n = 1; n <= Partials; ++n)
				count += spectrum[n] != 0.0;
			return count == 1;
		}

		// Partials of one block. Blocks 0..3 keep the partials below Nyquist at the block's top key,
		// tapered over the top quarter, and narrow the band further while the folding predicted at
		// the top key is above -46 dB. Block 4 serves keys 84..127: it keeps partials 1..6 and
		// partials 7 and 8 scaled down just enough that folding stays below -34 dB at key 108, so the
		// waveform stays bright at C6..C7 and folds a little only above. A waveform of one partial
		// keeps it in the blocks where it stays below Nyquist up to the highest key the block must
		// keep clean (key 108 for block 4: "Sin 2nd" to "Sin 5th" sound up to C8 and fold only
		// above); where the partial would fold below that key, the block leaves it out and the
		// waveform is silent there, since a lone folded partial is heard as a wrong note.
		std::vector<double> blockPartials(const std::vector<double>& spectrum, unsigned block)
		{
			std::vector<double> used(Partials + 1, 0.0);
			if (singlePartial(spectrum))
			{
				for (unsigned n = 1; n <= Partials; ++n)
					if (spectrum[n] != 0.0 && n * keyFrequency(cleanUpTo(block)) < EngineNyquist)
						used[n] = spectrum[n];
				return used;
			}

			if (block == Blocks - 1)
			{
				// partials 7 and 8 never drop below -35 dB re the strongest of the first eight,
				// so that C7 keeps them audible
				constexpr double FoldAt108 = 3.98e-4; // -34 dB
				double strongest = 0.0;
				for (unsigned n = 1; n <= 8; ++n)
					strongest = std::max(strongest, std::fabs(spectrum[n]));
				const double floor = strongest * 0.0178; // -35 dB
				for (double g = 1.0; g > 1e-3; g *= 0.9)
				{
					for (unsigned n = 1; n <= 8; ++n)
					{
						double gain = n <= 6 ? 1.0 : g;
						if (n > 6 && std::fabs(spectrum[n]) * gain < floor)
							gain = std::min(1.0, floor / std::fabs(spectrum[n]));
						used[n] = spectrum[n] * gain;
					}
					if (foldedShare(used, keyFrequency(108)) <= FoldAt108)
						break;
				}
				return used;
			}

			constexpr double FoldAtTop = 2.51e-5; // -46 dB
			const double top = keyFrequency(BlockTopKey[block]);
			for (unsigned limit = partialLimit(BlockTopKey[block]); limit >= 1; --limit)
			{
				const double edge = 0.75 * limit;
				for (unsigned n = 1; n <= Partials; ++n)
				{
					double taper = n <= limit ? 1.0 : 0.0;
					if (limit >= 8 && n > edge && n <= limit)
					{
						const double c = detmath::cos(0.5 * Pi * (n - edge) / (limit - edge + 1.0));
						taper = c * c;
					}
					used[n] = spectrum[n] * taper;
				}
				if (foldedShare(used, top) <= FoldAtTop)
					break;
			}
			return used;
		}

		// One full cycle of sine-phase partials, x[255 - j] = -x[j]; the first half.
		std::vector<double> halfCycle(const std::vector<double>& used, const std::vector<double>& sine)
		{
			std::vector<double> half(HalfCycle, 0.0);
			for (unsigned n = 1; n <= Partials; ++n)
				if (used[n] != 0.0)
					for (unsigned j = 0; j < HalfCycle; ++j)
						half[j] += used[n] * sine[n * HalfCycle + j];
			return half;
		}

		// 8-bit samples of a half cycle at about 'scale': among 'steps' scales just below it (0.2 %
		// apart), the one whose rounding puts the least energy into the absent partials (for a pure
		// partial: the least into any one of them, each would be heard as a tone of its own), then single samples nudged by one
		// step where that lowers the energy of the absent partials further (above the band they
		// fold back when played high).
		std::vector<uint8_t> quantise(
			const std::vector<double>& half, const std::vector<double>& used, double scale, int steps, const std::vector<double>& sine)
		{
			const bool pure = singlePartial(used);
			std::vector<uint8_t> best;
			double bestSpurious = 1e30;
			for (int step = 0; step < steps; ++step)
			{
				const double s = scale * (1.0 - 0.002 * step);
				std::vector<uint8_t> q(HalfCycle);
				for (unsigned j = 0; j < HalfCycle; ++j)
				{
					const long v = std::lround(half[j] * s);
					q[j] = static_cast<uint8_t>(std::clamp(v, -127L, 127L) + 128);
				}
				double spurious = 0.0;
				for (unsigned n = 1; n <= Partials; ++n)
				{
					if (used[n] != 0.0)
						continue;
					double b = 0.0;
					for (unsigned j = 0; j < HalfCycle; ++j)
						b += (q[j] - 128.0) * sine[n * HalfCycle + j];
					spurious = pure ? std::max(spurious, b * b) : spurious + b * b;
				}
				if (spurious < bestSpurious)
				{
					bestSpurious = spurious;
					best = q;
				}
			}

			std::vector<double> b(Partials + 1, 0.0);
			for (unsigned n = 1; n <= Partials; ++n)
				for (unsigned j = 0; j < HalfCycle; ++j)
					b[n] += (best[j] - 128.0) * sine[n * HalfCycle + j];
			auto unwantedEnergy = [&](const std::vector<double>& coeffs)
			{
				double energy = 0.0;
				for (unsigned n = 1; n <= Partials; ++n)
					if (used[n] == 0.0)
						energy = pure ? std::max(energy, coeffs[n] * coeffs[n]) : energy + coeffs[n] * coeffs[n];
				return energy;
			};
			double current = unwantedEnergy(b);
			for (int pass = 0; pass < 40 && current > 0.0; ++pass)
			{
				bool improved = false;
				for (unsigned j = 0; j < HalfCycle; ++j)
				{
					for (int delta : {-1, 1})
					{
						const int q = best[j] + delta;
						if (q < 1 || q > 255)
							continue;
						std::vector<double> trial = b;
						for (unsigned n = 1; n <= Partials; ++n)
							trial[n] += delta * sine[n * HalfCycle + j];
						const double worst = unwantedEnergy(trial);
						if (worst < current * 0.999)
						{
							current = worst;
							b = trial;
							best[j] = static_cast<uint8_t>(q);
							improved = true;
						}
					}
				}
				if (!improved)
					break;
			}
			return best;
		}
	}

	std::vector<std::vector<uint8_t>> singleCycleBlocks(const std::vector<double>& spectrum)
	{
		static std::vector<double> sine; // sine[n * 128 + j]
		if (sine.empty())
		{
			sine.resize((Partials + 1) * HalfCycle);
			for (unsigned n = 1; n <= Partials; ++n)
				for (unsigned j = 0; j < HalfCycle; ++j)
					sine[n * HalfCycle + j] = detmath::sin(2.0 * Pi * n * (j + 0.5) / (2.0 * HalfCycle));
		}

		std::vector<std::vector<double>> used(Blocks), halves(Blocks);
		for (unsigned b = 0; b < Blocks; ++b)
			used[b] = blockPartials(spectrum, b);

		// The partials' signs (their phases: 0 or 180 degrees) do not change the steady sound but do
		// change the peak. Of a few sign patterns, the one with the lowest peak over the five blocks
		// leaves the most room above the 8-bit rounding.
		auto sign = [](unsigned pattern, unsigned n)
		{
			switch (pattern)
			{
			case 1: return (n * (n - 1) / 2) % 2 ? -1.0 : 1.0;
			case 2: return ((n - 1) / 2) % 2 ? -1.0 : 1.0;
			case 3: return (n / 3) % 2 ? -1.0 : 1.0;
			default: return 1.0;
			}
		};
		double peak = 1e30;
		for (unsigned pattern = 0; pattern < 4; ++pattern)
		{
			std::vector<std::vector<double>> trial(Blocks);
			double trialPeak = 0.0;
			for (unsigned b = 0; b < Blocks; ++b)
			{
				std::vector<double> signedPartials = used[b];
				for (unsigned n = 1; n <= Partials; ++n)
					signedPartials[n] *= sign(pattern, n);
				trial[b] = halfCycle(signedPartials, sine);
				for (double v : trial[b])
					trialPeak = std::max(trialPeak, std::fabs(v));
			}
			// a new pattern has to earn its place: one decibel lower
			if (pattern == 0 || trialPeak < peak * 0.891)
			{
				peak = trialPeak;
				halves = trial;
			}
		}

		// One scale for blocks 0..3, so that a partial keeps its level from one key range to the
		// next and the loudest block sits just below full scale. Block 4 carries fewer partials; it
		// makes up the energy it lost against block 3 by up to 3 dB, as far as its own peak allows.
		std::vector<std::vector<uint8_t>> blocks(Blocks, std::vector<uint8_t>(HalfCycle, 128));
		if (peak == 0.0)
			return blocks;
		auto energy = [](const std::vector<double>& partials)
		{
			double e = 0.0;
			for (double a : partials)
				e += a * a;
			return e;
		};
		for (unsigned b = 0; b < Blocks; ++b)
		{
			const double e = energy(used[b]);
			if (e == 0.0)
				continue;
			double scale = 127.0 / peak;
			if (b == Blocks - 1)
			{
				double ownPeak = 0.0;
				for (double v : halves[b])
					ownPeak = std::max(ownPeak, std::fabs(v));
				const double makeUp = std::min({std::sqrt(energy(used[b - 1]) / e), 1.4125, peak / ownPeak});
				scale *= std::max(1.0, makeUp);
			}
			// a top block of several partials searches further for the rounding that folds least
			const int steps = b == Blocks - 1 && !singlePartial(used[b]) ? 48 : 24;
			blocks[b] = quantise(halves[b], used[b], scale, steps, sine);
		}
		return blocks;
	}
}
