// The sampled waveforms: short synthetic drums, attacks, sustains and loops.
//
// Pitched sounds have their fundamental at the sampled root frequency, so they sound at the
// played note. Regions that loop (directly, or as part of a loop over several regions) are
// built so that the wrap is seamless: sustains are exactly periodic over their region (every
// partial completes a whole number of cycles), and every region starts and ends at zero so
// that neighbouring regions join without a step.
#include "wavegen.h"

#include "fft.h"

#include <algorithm>

namespace wavegen
{
	const Region g_regions[30] = {
		{0, 32768, "w225 w245L2"},
		{32768, 32768, "w223 w235"},
		{65536, 16384, "w230 w236 w248L3"},
		{81920, 16384, "w233 w238"},
		{98304, 32768, "w212 w255a"},
		{131072, 16384, "w214"},
		{147456, 8192, "w215 w241"},
		{155648, 8192, "w218"},
		{163840, 8192, "w210 w247L3 w252r"},
		{172032, 8192, "w207"},
		{180224, 16384, "w213"},
		{196608, 16384, "w232 w237"},
		{212992, 8192, "w224"},
		{221184, 8192, "w234 w239"},
		{229376, 32768, "w226"},
		{262144, 16384, "w217 w243L2 w250L6 w253r"},
		{278528, 16384, "w216"},
		{294912, 8192, "w227 w256a"},
		{303104, 8192, "w231"},
		{311296, 8192, "w222 w244L2"},
		{319488, 8192, "w221"},
		{327680, 8192, "w228 w246L2"},
		{335872, 8192, "w229"},
		{344064, 8192, "w220"},
		{352256, 8192, "w209"},
		{360448, 4096, "w205 w249L5"},
		{364544, 4096, "w208"},
		{368640, 4096, "w219 w242"},
		{372736, 4096, "w206 w240 w251r"},
		{376832, 16384, "w211 w254a"},
	};

	std::vector<uint8_t> toUnsigned8(const std::vector<double>& x)
	{
		double peak = 0.0;
		for (double v : x)
			peak = std::max(peak, std::fabs(v));
		const double scale = peak > 0.0 ? 126.0 / peak : 0.0;
		std::vector<uint8_t> out(x.size());
		for (size_t i = 0; i < x.size(); ++i)
			out[i] = static_cast<uint8_t>(std::clamp(std::lround(x[i] * scale), -127L, 127L) + 128);
		return out;
	}

	namespace
	{
		constexpr double Highest = 20000.0; // no partial above this

		// ---- periodic material: whole numbers of cycles over the region ----

		// Builds a signal from its spectrum over 'length' samples (bins of RomRate / length Hz).
		class Periodic
		{
		public:
			explicit Periodic(uint32_t length)
				: m_re(length, 0.0)
				, m_im(length, 0.0)
			{
			}

			double bin() const { return RomRate / static_cast<double>(m_re.size()); }
			// nearest bin of a frequency, at least 1
			size_t binOf(double frequency) const { return std::max<size_t>(1, static_cast<size_t>(std::lround(frequency / bin()))); }

			// A sine-phase partial (zero at the region start).
			void addSine(size_t k, double amplitude)
			{
				if (k == 0 || k >= m_re.size() / 2 || k * bin() > Highest)
					return;
				m_im[k] -= amplitude * 0.5;
				m_im[m_re.size() - k] += amplitude * 0.5;
			}

			// A harmonic tone on bin 'k0' with amplitudes amp(n).
			template <typename Amp> void addTone(size_t k0, Amp amp)
			{
				for (size_t n = 1; n * k0 * bin() <= Highest; ++n)
					addSine(n * k0, amp(static_cast<double>(n)));
			}

			// Noise with the magnitude response shape(f), random phases.
			template <typename Shape> void addNoise(Random& random, double level, Shape shape)
			{
				for (size_t k = 1; k < m_re.size() / 2 && k * bin() <= Highest; ++k)
				{
					const double phase = 2.0 * Pi * random.uniform();
					const double a = level * shape(k * bin()) * 0.5;
					m_re[k] += a * detmath::cos(phase);
					m_im[k] += a * detmath::sin(phase);
					m_re[m_re.size() - k] += a * detmath::cos(phase);
					m_im[m_re.size() - k] -= a * detmath::sin(phase);
				}
			}

			std::vector<double> render()
			{
				std::vector<double> re = m_re, im = m_im;
				spectral::Fft(re.size()).transform(re, im, true);
				return re;
			}

		private:
			std::vector<double> m_re, m_im;
		};

		// Periodic dip to zero over the first and last 'width' samples (for periodic noise that
		// must still start and end at zero).
		void dipEnds(std::vector<double>& x, size_t width)
		{
			for (size_t i = 0; i < width && i < x.size() / 2; ++i)
			{
				const double w = 0.5 - 0.5 * detmath::cos(Pi * i / width);
				x[i] *= w;
				x[x.size() - 1 - i] *= w;
			}
		}

		double bandPass(double f, double centre, double width)
		{
			const double d = (f - centre) / width;
			return 1.0 / (1.0 + d * d);
		}

		// ---- one-shots ----

		// A decaying partial sum; partial n at n * f0 * sqrt(1 + B n^2), decaying at rate(n) per second.
		template <typename Amp, typename Rate>
		void addDecayingTone(std::vector<double>& x, double f0, double inharmonicity, Amp amp, Rate rate, double delay = 0.0)
		{
			for (int n = 1; n < 200; ++n)
			{
				const double f = n * f0 * std::sqrt(1.0 + inharmonicity * n * n);
				if (f > Highest)
					break;
				const double a = amp(n);
				if (a == 0.0)
					continue;
				const double r = rate(n);
				const double w = 2.0 * Pi * f / RomRate;
				for (size_t t = 0; t < x.size(); ++t)
				{
					const double s = t / RomRate - delay;
					if (s < 0.0)
						continue;
					x[t] += a * detmath::exp(-r * s) * detmath::sin(w * t);
				}
			}
		}

		// Filtered noise: a two-pole resonator per sample (band around 'centre', bandwidth 'width').
		std::vector<double> resonantNoise(Random& random, size_t length, double centre, double width)
		{
			const double r = detmath::exp(-Pi * width / RomRate);
			const double c = 2.0 * r * detmath::cos(2.0 * Pi * centre / RomRate);
			std::vector<double> y(length);
			double y1 = 0.0, y2 = 0.0;
			for (size_t t = 0; t < length; ++t)
			{
				const double v = (1.0 - r) * random.bipolar() + c * y1 - r * r * y2;
				y2 = y1;
				y1 = v;
				y[t] = v;
			}
			return y;
		}

		// High-passed noise (first difference), for cymbals and hats.
		std::vector<double> brightNoise(Random& random, size_t length)
		{
			std::vector<double> y(length);
			double last = 0.0;
			for (double& v : y)
			{
				const double n = random.bipolar();
				v = n - 0.85 * last;
				last = n;
			}
			return y;
		}

		void applyDecay(std::vector<double>& x, double rate, double from = 0.0)
		{
			for (size_t t = 0; t < x.size(); ++t)
			{
				const double s = t / RomRate - from;
				if (s > 0.0)
					x[t] *= detmath::exp(-rate * s);
			}
		}

		void mix(std::vector<double>& x, const std::vector<double>& y, double gain)
		{
			for (size_t t = 0; t < x.size() && t < y.size(); ++t)
				x[t] += gain * y[t];
		}

		// A short rise from zero, and an ending that lets the sound die away within its region: from
		// 'fadeFrom' (a share of the region) an extra exponential decay of 50 dB up to seven eighths
		// of the region, then a half cosine to exactly zero. A one-shot therefore never stops while
		// it is still sounding, and it joins a following region without a step.
		void shapeOneShot(std::vector<double>& x, size_t attack, double fadeFrom = 0.5)
		{
			const size_t n = x.size();
			attack = std::max<size_t>(attack, 2);
			for (size_t t = 0; t < attack && t < n; ++t)
				x[t] *= 0.5 - 0.5 * detmath::cos(Pi * t / attack);
			const size_t start = static_cast<size_t>(fadeFrom * n);
			const size_t quiet = n - n / 8;
			const double rate = 5.7565 / static_cast<double>(quiet - start); // ln(10^2.5) over the fade
			for (size_t t = start; t < n; ++t)
			{
				const double along = static_cast<double>(std::min(t, quiet) - start);
				double w = detmath::exp(-rate * along);
				if (t >= quiet)
					w *= 0.5 + 0.5 * detmath::cos(Pi * static_cast<double>(t - quiet) / static_cast<double>(n - quiet));
				x[t] *= w;
			}
			x[0] = 0.0;
			x[n - 1] = 0.0;
		}

		// Removes everything above 'from' .. 'to' Hz (a raised-cosine edge) by one transform of the
		// whole region. Exact for periodic loops, and for one-shots that start and end at zero.
		void bandLimit(std::vector<double>& x, double from, double to)
		{
			const size_t n = x.size();
			std::vector<double> re(x), im(n, 0.0);
			const spectral::Fft fft(n);
			fft.transform(re, im, false);
			for (size_t k = 1; k <= n / 2; ++k)
			{
				const double f = static_cast<double>(k) * RomRate / static_cast<double>(n);
				double g = 1.0;
				if (f >= to)
					g = 0.0;
				else if (f > from)
				{
					const double c = detmath::cos(0.5 * Pi * (f - from) / (to - from));
					g = c * c;
				}
				re[k] *= g;
				im[k] *= g;
				if (k < n - k)
				{
					re[n - k] *= g;
					im[n - k] *= g;
				}
			}
			fft.transform(re, im, true);
			for (size_t t = 0; t < n; ++t)
				x[t] = re[t] / static_cast<double>(n);
		}

		// Takes the mean out of a one-shot that is also played within a loop, where the mean would be
		// an offset: a correction shaped like the sound's own envelope (its magnitude smoothed over
		// 2.5 ms), so that the one-shot still starts from zero and dies away to nothing.
		void removeMean(std::vector<double>& x)
		{
			const size_t n = x.size();
			constexpr size_t Half = 64;
			std::vector<double> envelope(n, 0.0);
			double sum = 0.0; // of |x| over the window around t
			for (size_t t = 0; t < n + Half; ++t)
			{
				if (t < n)
					sum += std::fabs(x[t]);
				if (t >= 2 * Half + 1)
					sum -= std::fabs(x[t - 2 * Half - 1]);
				if (t >= Half)
					envelope[t - Half] = sum;
			}
			envelope[0] = envelope[n - 1] = 0.0;
			double total = 0.0, weight = 0.0;
			for (size_t t = 0; t < n; ++t)
			{
				total += x[t];
				weight += envelope[t];
			}
			if (weight <= 0.0)
				return;
			for (size_t t = 0; t < n; ++t)
				x[t] -= total / weight * envelope[t];
		}

		// Harmonic amplitudes of a plucked string at 'position', brightness 'tilt'.
		auto pluckAmp(double position, double tilt)
		{
			return [=](int n) { return std::fabs(detmath::sin(Pi * n * position)) / detmath::pow(n, tilt); };
		}

		std::vector<double> pitchedPluck(
			size_t length, double position, double tilt, double decay, double brightDecay, double inharmonicity)
		{
			std::vector<double> x(length, 0.0);
			addDecayingTone(x, SampledRoot, inharmonicity, pluckAmp(position, tilt), [=](int n) { return decay + brightDecay * (n - 1); });
			return x;
		}

		std::vector<double> drum(Random& random, size_t length, double f0, double glide, double toneDecay, double noiseLevel,
			double noiseCentre, double noiseWidth, double noiseDecay)
		{
			std::vector<double> x(length, 0.0);
			double phase = 0.0;
			for (size_t t = 0; t < length; ++t)
			{
				const double s = t / RomRate;
				const double f = f0 * (1.0 + glide * detmath::exp(-s * 40.0));
				phase += 2.0 * Pi * f / RomRate;
				x[t] = (detmath::sin(phase) + 0.25 * detmath::sin(2.0 * phase * 1.5)) * detmath::exp(-toneDecay * s);
			}
			if (noiseLevel > 0.0)
			{
				std::vector<double> n = resonantNoise(random, length, noiseCentre, noiseWidth);
				applyDecay(n, noiseDecay);
				double peak = 1e-9;
				for (double v : n)
					peak = std::max(peak, std::fabs(v));
				mix(x, n, noiseLevel / peak);
			}
			return x;
		}

		// Sum of inharmonic sinusoids plus bright noise: cymbals, hats, ride.
		std::vector<double> metal(Random& random, size_t length, double base, double noiseLevel, double decay, double pingLevel)
		{
			std::vector<double> x = brightNoise(random, length);
			for (double& v : x)
				v *= noiseLevel;
			const double ratios[] = {1.0, 1.483, 1.932, 2.546, 2.630, 3.897, 4.21, 5.37, 6.91, 8.13};
			int i = 0;
			for (double ratio : ratios)
			{
				const double f = base * ratio;
				if (f > Highest)
					break;
				const double w = 2.0 * Pi * f / RomRate;
				const double phase = 2.0 * Pi * random.uniform();
				const double a = pingLevel / (1.0 + 0.3 * i++);
				for (size_t t = 0; t < length; ++t)
					x[t] += a * detmath::sin(w * t + phase);
			}
			applyDecay(x, decay);
			return x;
		}

		// ---- sustained, periodic regions ----

		std::vector<double> stringEnsemble(uint32_t length)
		{
			Periodic p(length);
			const size_t k0 = p.binOf(SampledRoot);
			// three slightly detuned bowed tones
			for (int d = -1; d <= 1; ++d)
			{
				const size_t k = k0 + static_cast<size_t>(d);
				p.addTone(k,
					[&](double n)
					{
						const double f = n * SampledRoot;
						return (d == 0 ? 1.0 : 0.7) / n * (1.0 + 0.7 * bandPass(f, 2500.0, 900.0)) / (1.0 + detmath::pow(f / 7000.0, 2.0));
					});
			}
			return p.render();
		}

		std::vector<double> breathyFlute(uint32_t length, uint64_t seed, double breath, double second)
		{
			Periodic tone(length);
			const size_t k0 = tone.binOf(SampledRoot);
			tone.addTone(k0, [&](double n) { return n == 1 ? 1.0 : (n == 2 ? second : 0.12 / (n * n)); });
			std::vector<double> x = tone.render();

			Periodic noise(length);
			Random random(seed);
			noise.addNoise(
				random, 1.0, [&](double f) { return bandPass(f, SampledRoot * 2.0, 900.0) + 0.1 * bandPass(f, 4000.0, 3000.0); });
			std::vector<double> n = noise.render();
			dipEnds(n, 48);
			double peak = 1e-9;
			for (double v : n)
				peak = std::max(peak, std::fabs(v));
			mix(x, n, breath / peak);
			return x;
		}

		std::vector<double> vowel(uint32_t length)
		{
			Periodic p(length);
			const size_t k0 = p.binOf(SampledRoot);
			p.addTone(k0,
				[&](double n)
				{
					const double f = n * SampledRoot;
					return 0.3 / n + bandPass(f, 700.0, 130.0) + 0.5 * bandPass(f, 1220.0, 150.0) + 0.2 * bandPass(f, 2600.0, 250.0);
				});
			// two more voices a little apart on either side, as a small choir
			for (size_t k : {k0 - 1, k0 + 1})
				p.addTone(k,
					[&](double n)
					{
						const double f = n * SampledRoot;
						return 0.35 * (0.3 / n + bandPass(f, 730.0, 130.0) + 0.5 * bandPass(f, 1090.0, 150.0));
					});
			return p.render();
		}

		std::vector<double> periodicNoise(uint32_t length, uint64_t seed)
		{
			Periodic p(length);
			Random random(seed);
			// nothing below 50 Hz, with a raised-cosine edge up to 100 Hz: played four octaves down,
			// the lowest partials would be an offset that wanders
			p.addNoise(random, 1.0,
				[](double f)
				{
					if (f >= 100.0)
						return 1.0;
					const double c = detmath::sin(0.5 * Pi * std::max(0.0, f - 50.0) / 50.0);
					return c * c;
				});
			return p.render();
		}
		// A palm-muted fuzz guitar: a dense, square-ish spectrum whose brightness closes as the
		// burst dies, over a quick rise and a short decay.
		std::vector<double> fuzzMute(size_t length)
		{
			std::vector<double> x(length, 0.0);
			const double w = 2.0 * Pi * SampledRoot / RomRate;
			for (int h = 1; h * SampledRoot <= 6000.0; ++h)
			{
				const double f = h * SampledRoot;
				const double base = (h % 2 ? 1.0 : 0.55) / detmath::pow(h, 0.55);
				for (size_t t = 0; t < length; ++t)
				{
					const double s = t / RomRate;
					const double cutoff = 1100.0 + 4200.0 * detmath::exp(-s * 22.0);
					const double r = f / cutoff;
					const double level = (1.0 - detmath::exp(-s * 600.0)) * detmath::exp(-s * 14.0);
					x[t] += level * base / (1.0 + r * r * r * r) * detmath::sin(w * h * t);
				}
			}
			return x;
		}

		// A pulled bass string: a snap of bright partials that dies within a few cycles over a
		// fundamental that decays more slowly, and a small click of the string against the frets.
		std::vector<double> pullBass(Random& random, size_t length)
		{
			std::vector<double> x(length, 0.0);
			addDecayingTone(
				x, SampledRoot, 0.0,
				[](int k) { return (k == 1 ? 2.2 : 1.0) * std::fabs(detmath::sin(Pi * k * 0.12)) / detmath::pow(k, 0.6); },
				[](int k) { return 10.0 + 22.0 * (k - 1); });
			std::vector<double> click = resonantNoise(random, length, 2600.0, 2500.0);
			applyDecay(click, 400.0);
			double peak = 1e-9;
			for (double v : click)
				peak = std::max(peak, std::fabs(v));
			mix(x, click, 0.2 / peak);
			return x;
		}

		// A crash cymbal: a bright wash of noise over a cluster of inharmonic partials; the highs
		// swell for a moment after the hit and the whole fades slowly.
		std::vector<double> crash(Random& random, size_t length)
		{
			std::vector<double> x = metal(random, length, 420.0, 1.0, 3.0, 0.2);
			std::vector<double> air = brightNoise(random, length);
			for (size_t t = 0; t < length; ++t)
			{
				const double s = t / RomRate;
				air[t] *= (1.0 - detmath::exp(-s * 40.0)) * detmath::exp(-s * 2.5);
			}
			// a second difference: only the top octaves
			for (size_t t = length - 1; t > 0; --t)
				air[t] -= air[t - 1];
			mix(x, air, 0.6);
			return x;
		}
	}

	std::vector<double> sampledRegion(unsigned r, uint32_t length)
	{
		Random random(0x51A3D000ull + r * 104729ull);
		const size_t n = length;
		std::vector<double> x;

		switch (r + 1) // cue id
		{
		case 1: // Piano
			x.assign(n, 0.0);
			addDecayingTone(x, SampledRoot, 0.0004, pluckAmp(1.0 / 7.3, 1.1), [](int k) { return 1.6 + 0.9 * (k - 1); });
			{
				std::vector<double> hammer = resonantNoise(random, n, 1500.0, 1800.0);
				applyDecay(hammer, 90.0);
				mix(x, hammer, 3.0);
			}
			shapeOneShot(x, 24);
			break;
		case 2: // String sustain and loop
			x = stringEnsemble(length);
			break;
		case 3: // Shakuhachi sustain and loop
			x = breathyFlute(length, 3, 0.35, 0.2);
			break;
		case 4: // Voice and loop
			x = vowel(length);
			break;
		case 5: // Crash
			x = crash(random, n);
			shapeOneShot(x, 8, 0.4);
			break;
		case 6: // Strat guitar
			x = pitchedPluck(n, 0.11, 0.9, 1.5, 0.6, 0.00005);
			shapeOneShot(x, 8);
			break;
		case 7: // Fuzz mute (and its loop: a run of muted strokes)
			x = fuzzMute(n);
			break;
		case 8: // Guitar harmonic
			x.assign(n, 0.0);
			addDecayingTone(
				x, SampledRoot, 0.0, [](int k) { return k == 1 ? 1.0 : (k == 2 ? 0.08 : (k == 3 ? 0.04 : 0.0)); },
				[](int k) { return 2.0 + k; });
			shapeOneShot(x, 16);
			break;
		case 9: // Acoustic tom
			x = drum(random, n, SampledRoot, 0.35, 9.0, 0.3, 900.0, 1500.0, 60.0);
			shapeOneShot(x, 6);
			break;
		case 10: // Tight snare
			x = drum(random, n, 330.0, 0.2, 35.0, 1.4, 4500.0, 6000.0, 28.0);
			shapeOneShot(x, 4);
			break;
		case 11: // Ride
			x = metal(random, n, 610.0, 0.35, 3.5, 0.6);
			shapeOneShot(x, 4);
			break;
		case 12: // Pan flute sustain and loop
			x = breathyFlute(length, 12, 0.5, 0.1);
			break;
		case 13: // Pizzicato
			x = pitchedPluck(n, 0.2, 1.3, 9.0, 3.0, 0.0);
			shapeOneShot(x, 12);
			break;
		case 14: // White noise and loop
			x = periodicNoise(length, 14);
			break;
		case 15: // Electric grand
			x.assign(n, 0.0);
			addDecayingTone(x, SampledRoot, 0.0002, pluckAmp(0.13, 1.0), [](int k) { return 1.2 + 1.1 * (k - 1); });
			addDecayingTone(
				x, SampledRoot * 7.0, 0.0, [](int k) { return k == 1 ? 0.15 : 0.0; }, [](int) { return 12.0; });
			shapeOneShot(x, 16);
			break;
		case 16: // Folk guitar
			x = pitchedPluck(n, 0.17, 1.0, 2.5, 0.9, 0.00003);
			shapeOneShot(x, 6);
			break;
		case 17: // Acoustic (nylon) guitar
			x = pitchedPluck(n, 0.23, 1.4, 2.8, 1.3, 0.00002);
			shapeOneShot(x, 10);
			break;
		case 18: // Piano noise: hammer and damper
			x = resonantNoise(random, n, 700.0, 2500.0);
			applyDecay(x, 25.0);
			shapeOneShot(x, 8);
			break;
		case 19: // Pan flute attack
		case 23: // Shakuhachi attack
		{
			x = breathyFlute(length, r, r + 1 == 19 ? 0.25 : 0.45, r + 1 == 19 ? 0.1 : 0.2);
			std::vector<double> chiff = resonantNoise(random, n, r + 1 == 19 ? 2500.0 : 1500.0, 2000.0);
			applyDecay(chiff, 30.0);
			double peak = 1e-9;
			for (double v : chiff)
				peak = std::max(peak, std::fabs(v));
			for (size_t t = 0; t < n; ++t)
			{
				const double s = t / RomRate;
				x[t] = x[t] * (1.0 - detmath::exp(-s * 25.0)) + chiff[t] * 1.2 / peak;
			}
			shapeOneShot(x, 16);
		}
		break;
		case 20: // String attack
		case 21: // Bowed string
		{
			x = stringEnsemble(length);
			std::vector<double> bow = resonantNoise(random, n, 3000.0, 3000.0);
			double peak = 1e-9;
			for (double v : bow)
				peak = std::max(peak, std::fabs(v));
			const double rise = r + 1 == 20 ? 30.0 : 12.0;
			for (size_t t = 0; t < n; ++t)
			{
				const double s = t / RomRate;
				x[t] = x[t] * (1.0 - detmath::exp(-s * rise)) * 0.5 + bow[t] / peak * 0.25 * detmath::exp(-s * 20.0);
			}
			shapeOneShot(x, 32);
		}
		break;
		case 22: // Trumpet: the brightness opens during the attack
			x.assign(n, 0.0);
			for (size_t t = 0; t < n; ++t)
			{
				const double s = t / RomRate;
				const double open = 1.0 - detmath::exp(-s * 18.0);
				double v = 0.0;
				for (int k = 1; k * SampledRoot <= Highest; ++k)
				{
					const double f = k * SampledRoot;
					const double a = (1.0 / detmath::pow(k, 0.7)) * (1.0 + bandPass(f, 1300.0, 500.0)) /
						(1.0 + detmath::pow(f / (800.0 + 4000.0 * open), 3.0));
					v += a * detmath::sin(2.0 * Pi * f * s);
				}
				x[t] = v * (0.3 + 0.7 * open);
			}
			shapeOneShot(x, 40);
			break;
		case 24: // Bass harmonic
			x.assign(n, 0.0);
			addDecayingTone(
				x, SampledRoot, 0.0, [](int k) { return k == 1 ? 1.0 : (k == 2 ? 0.15 : (k == 4 ? 0.05 : 0.0)); },
				[](int k) { return 1.5 + 0.5 * k; });
			shapeOneShot(x, 16);
			break;
		case 25: // Rim shot
			x = drum(random, n, 1700.0, 0.1, 60.0, 0.8, 3500.0, 2500.0, 90.0);
			shapeOneShot(x, 2);
			break;
		case 26: // Bass drum
			x = drum(random, n, 55.0, 2.5, 14.0, 0.15, 2500.0, 3000.0, 150.0);
			shapeOneShot(x, 4);
			break;
		case 27: // Electronic snare
			x = drum(random, n, 220.0, 0.5, 30.0, 1.2, 6000.0, 8000.0, 30.0);
			shapeOneShot(x, 2);
			break;
		case 28: // Pull bass (and its loop: repeated pulls)
			x = pullBass(random, n);
			break;
		case 29: // Acoustic snare (and its loop: a fast roll)
			x = drum(random, n, 200.0, 0.4, 40.0, 1.5, 5000.0, 7000.0, 45.0);
			shapeOneShot(x, 3);
			break;
		case 30: // Hi-hat
			x = metal(random, n, 3100.0, 1.0, 12.0, 0.2);
			shapeOneShot(x, 3);
			break;
		default: x.assign(n, 0.0); break;
		}

		// Regions that carry pitched loops keep below 6 kHz at their root, so that they can be played
		// two octaves up without folding back.
		switch (r + 1)
		{
		case 2:
		case 3:
		case 4:
		case 12: bandLimit(x, 4800.0, 6000.0); break;
		case 7: // one-shots: band-limited first, then shaped, so no edge is smeared round the region
			bandLimit(x, 4800.0, 6000.0);
			shapeOneShot(x, 40, 0.4);
			break;
		case 28:
			bandLimit(x, 4800.0, 6000.0);
			shapeOneShot(x, 24, 0.6);
			break;
		default: break;
		}

		// One-shots also played as or within loops ("w256a", "w249L5", "w246L2", "w242") whose mean
		// would be an offset there: the piano noise (its resonator passes the lowest frequencies), the
		// bass drum, the electronic snare and the pulled bass (their tones start at zero phase and
		// decay, so the first half cycle outweighs the rest), the shakuhachi attack (its chiff).
		switch (r + 1)
		{
		case 18:
		case 23:
		case 26:
		case 27:
		case 28: removeMean(x); break;
		default: break;
		}
		return x;
	}
}
