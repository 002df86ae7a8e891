// Per-program measurements: levels, DC, silence by key, and the sound's fingerprint for the
// nearest-neighbour distance.
#include "report.h"

#include "analysis.h"
#include "render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace contentreport
{
	namespace
	{
		constexpr double ChordHold = 2.0, ChordRelease = 1.0;
		constexpr double NoteHold = 1.5, NoteRelease = 0.7;
		constexpr double KeyHold = 0.3;
		constexpr size_t EnvelopeFrame = 4410;	// 100 ms
		constexpr size_t SpectrumSize = 8192;
		constexpr int Velocity = 100;
		const int FingerprintKeys[3] = {48, 60, 72};

		// Third-octave spectrum over the hold and the envelope of one note, both relative.
		void addFingerprint(std::vector<double>& features, const Take& take)
		{
			const std::vector<double> x = take.mono();
			const std::vector<double> bands =
				thirdOctaveLevels(averagePowerSpectrum(x, EnvelopeFrame / 2, take.holdFrames, SpectrumSize), SpectrumSize);
			features.insert(features.end(), bands.begin(), bands.end());
			const std::vector<double> envelope = frameLevels(x, EnvelopeFrame);
			features.insert(features.end(), envelope.begin(), envelope.end());
		}

		std::string trimmed(const std::string& s)
		{
			size_t end = s.size();
			while (end > 0 && s[end - 1] == ' ')
				--end;
			return s.substr(0, end);
		}

		std::string lower(std::string s)
		{
			for (char& c : s)
				c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			return s;
		}
	}

	std::vector<ProgramFigures> measurePrograms(unsigned first, unsigned last, bool progress)
	{
		Renderer renderer;
		k1lib::Plugin& plugin = renderer.plugin();
		std::vector<ProgramFigures> programs;
		for (unsigned p = first; p < last; ++p)
		{
			if (progress && (p - first) % 32 == 0)
				std::fprintf(stderr, "programs %u..%u of %u\n", p, std::min(p + 32, last) - 1, last);
			renderer.select(p);
			ProgramFigures f;
			f.index = p;
			f.position = plugin.getSingleNumberAsName(p);
			f.bank = plugin.getStorageName(p);
			f.name = plugin.getFactorySingle(p).getName();

			const Take chord = renderer.notes({60, 64, 67, 72}, Velocity, ChordHold, ChordRelease);
			f.chordPeakDb = toDb(chord.peak());

			Take takes[3];
			for (int i = 0; i < 3; ++i)
				takes[i] = renderer.notes({FingerprintKeys[i]}, Velocity, NoteHold, NoteRelease);
			const Take& c4 = takes[1];
			const std::vector<double> x = c4.mono();
			const size_t settle = EnvelopeFrame / 2;
			f.heldRmsDb = toDb(rms(x, 0, c4.holdFrames));
			f.peakDb = toDb(c4.peak());
			f.dc = std::max(std::fabs(mean(c4.left, settle, c4.holdFrames)), std::fabs(mean(c4.right, settle, c4.holdFrames)));

			// decaying: by the end of the hold the note has fallen 20 dB below its loudest moment
			const std::vector<double> envelope = frameLevels(x, EnvelopeFrame);
			const size_t lastHeld = c4.holdFrames / EnvelopeFrame - 1;
			f.decaying = envelope.empty() || envelope[std::min(lastHeld, envelope.size() - 1)] < -20.0;

			for (const Take& t : takes)
				addFingerprint(f.features, t);
			for (int i : {0, 2})
			{
				const double relative = toDb(rms(takes[i].mono(), 0, takes[i].holdFrames)) - f.heldRmsDb;
				f.features.push_back(std::clamp(relative, FloorDb, -FloorDb));
			}

			for (int key = FirstKey; key <= LastKey; ++key)
			{
				const Take t = renderer.notes({key}, Velocity, KeyHold, 0.0);
				f.keyRmsDb.push_back(toDb(rms(t.mono())));
			}
			const double typical = median(f.keyRmsDb);
			for (int key = FirstKey; key <= LastKey; ++key)
			{
				const double level = f.keyRmsDb[static_cast<size_t>(key - FirstKey)];
				if (level < SilentDb)
					f.silentKeys.push_back(key);
				else if (level < typical - VanishDb)
					f.vanishingKeys.push_back(key);
			}
			programs.push_back(std::move(f));
		}
		return programs;
	}

	void compareProgramsWithEachOther(std::vector<ProgramFigures>& programs, const std::vector<k1lib::SinglePreset>& records)
	{
		const size_t n = programs.size();
		for (size_t a = 0; a < n; ++a)
		{
			ProgramFigures& f = programs[a];
			f.neighbourDb = 1e9;
			for (size_t b = 0; b < n; ++b)
			{
				if (a == b)
					continue;
				const double d = distance(f.features, programs[b].features);
				if (d < f.neighbourDb)
				{
					f.neighbourDb = d;
					f.neighbour = static_cast<int>(programs[b].index);
				}
			}
			if (n < 2)
				f.neighbourDb = 0.0;
		}

		// records equal apart from name and volume
		std::vector<k1lib::SinglePreset> plain(records);
		for (k1lib::SinglePreset& s : plain)
		{
			std::fill(std::begin(s.name), std::end(s.name), 0);
			s.volume = 0;
		}
		for (size_t a = 0; a < n; ++a)
			for (size_t b = 0; b < a; ++b)
				if (plain[a] == plain[b])
				{
					programs[a].identicalTo = static_cast<int>(programs[b].index);
					break;
				}

		for (size_t a = 0; a < n; ++a)
		{
			ProgramFigures& f = programs[a];
			const std::string name = trimmed(f.name);
			f.emptyName = name.empty();
			f.longName = f.name.size() > 10;
			f.numberedName = !name.empty() && std::isdigit(static_cast<unsigned char>(name.back()));
			for (size_t b = 0; b < n; ++b)
				if (a != b && lower(trimmed(programs[b].name)) == lower(name))
					f.duplicateName = true;
		}
	}
}
