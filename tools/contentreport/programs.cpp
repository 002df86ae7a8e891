// Per-program measurements: levels, DC, silence by key, and the sound's fingerprint for the
// nearest-neighbour distance.
#include "report.h"

#include "analysis.h"
#include "render.h"
#include "k1lib/patch/sysex.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace contentreport
{
	namespace
	{
		// Hold and release lengths in seconds, handed to Renderer::notes, which rounds each one up
		// to whole 512-frame blocks.
		constexpr double ChordHold = 2.0, ChordRelease = 1.0;
		constexpr double NoteHold = 1.5, NoteRelease = 0.7;
		constexpr double KeyHold = 0.3;
		// frameLevels cuts a take into frames of this length, and half of it (2205 frames) is
		// skipped as settling time before the DC and spectrum averages start.
		constexpr size_t EnvelopeFrame = 4410; // 100 ms
		// The same size goes to averagePowerSpectrum and to thirdOctaveLevels, so the bands are
		// read against the spectrum they were made from.
		constexpr size_t SpectrumSize = 8192;
		constexpr int Velocity = 100;
		// The order matters: measureProgram treats index 1 (key 60) as the reference note, and
		// middleCEnvelope expects the fingerprint blocks to follow this order.
		const int FingerprintKeys[3] = {48, 60, 72};

		// A phrase for the DC offset: a rising line over three octaves, 0.3 s a note, then a chord
		// held 1.2 s and released; 6.5 s in all, so that slow swells and long tails count.
		std::vector<Renderer::PhraseNote> dcPhrase()
		{
			std::vector<Renderer::PhraseNote> notes;
			double t = 0.0;
			// Ten notes 0.35 s apart leave a 0.05 s gap between notes, so the chord starts at 3.5
			// s and ends at 4.7 s, leaving 1.8 s of release inside the 6.5 s.
			for (int key : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84})
			{
				notes.push_back({key, Velocity, t, 0.3});
				t += 0.35;
			}
			for (int key : {48, 60, 64, 67})
				notes.push_back({key, Velocity, t, 1.2});
			return notes;
		}
		constexpr double DcPhraseLength = 6.5;

		// Third-octave spectrum over the hold and the envelope of one note, both relative.
		void addFingerprint(std::vector<double>& features, const Take& take)
		{
			const std::vector<double> x = take.mono();
			// The spectrum averages only from 2205 frames to the end of the hold, which leaves out
			// the attack and the release. The envelope below covers the whole take, release
			// included.
			const std::vector<double> bands =
				thirdOctaveLevels(averagePowerSpectrum(x, EnvelopeFrame / 2, take.holdFrames, SpectrumSize), SpectrumSize);
			features.insert(features.end(), bands.begin(), bands.end());
			const std::vector<double> envelope = frameLevels(x, EnvelopeFrame);
			features.insert(features.end(), envelope.begin(), envelope.end());
		}

		// Silent and vanishing keys from the levels of keys FirstKey..LastKey.
		void classifyKeys(ProgramFigures& f)
		{
			// Both lists are cleared so that classifying figures a second time does not add their
			// keys twice.
			f.silentKeys.clear();
			f.vanishingKeys.clear();
			// The reference is the median over all keys, so a handful of quiet keys cannot lower
			// it. A key below SilentDb is only reported as silent, never also as vanishing.
			// keyRmsDb must hold one level per key from FirstKey to LastKey.
			const double typical = median(f.keyRmsDb);
			for (int key = FirstKey; key <= LastKey; ++key)
			{
				const double level = f.keyRmsDb[static_cast<size_t>(key - FirstKey)];
				if (level < SilentDb)
					f.silentKeys.push_back(key);
				else if (level < typical - VanishDb)
					f.vanishingKeys.push_back(key);
			}
		}

		// Renders the current program and fills in everything but its place and name.
		void measureProgram(Renderer& renderer, ProgramFigures& f)
		{
			const Take chord = renderer.notes({60, 64, 67, 72}, Velocity, ChordHold, ChordRelease);
			f.chordPeakDb = toDb(chord.peak());

			Take takes[3];
			for (int i = 0; i < 3; ++i)
				takes[i] = renderer.notes({FingerprintKeys[i]}, Velocity, NoteHold, NoteRelease);
			const Take& c4 = takes[1];
			const std::vector<double> x = c4.mono();
			const size_t settle = EnvelopeFrame / 2;
			// The held level covers the whole hold, attack included, whereas the DC mean below
			// skips the first settle frames.
			f.heldRmsDb = toDb(rms(x, 0, c4.holdFrames));
			f.peakDb = toDb(c4.peak());
			f.dc = std::max(std::fabs(mean(c4.left, settle, c4.holdFrames)), std::fabs(mean(c4.right, settle, c4.holdFrames)));
			const Take phrase = renderer.phrase(dcPhrase(), DcPhraseLength);
			// dc ends up as the largest absolute channel mean over either the held middle C or the
			// whole phrase.
			f.dc = std::max({f.dc, std::fabs(mean(phrase.left)), std::fabs(mean(phrase.right))});

			// decaying: by the end of the hold the note has fallen 20 dB below its loudest moment
			const std::vector<double> envelope = frameLevels(x, EnvelopeFrame);
			// The last frame lying wholly inside the hold: at 44.1 kHz a 1.5 s hold is 66560
			// frames, 66560 / 4410 = 15, so the result is frame 14. If the hold were shorter than
			// one frame, the subtraction would wrap, and std::min would pick the last frame.
			const size_t lastHeld = c4.holdFrames / EnvelopeFrame - 1;
			// The envelope levels are relative to the loudest frame, so -20 means 20 dB below the
			// peak. A take with no frames counts as decaying.
			f.decaying = envelope.empty() || envelope[std::min(lastHeld, envelope.size() - 1)] < -20.0;

			for (const Take& t : takes)
				addFingerprint(f.features, t);
			// The levels of keys 48 and 72 are stored relative to middle C and clamped to
			// ±FloorDb. The clamp needs FloorDb ≤ 0, or its bounds are reversed.
			for (int i : {0, 2})
			{
				const double relative = toDb(rms(takes[i].mono(), 0, takes[i].holdFrames)) - f.heldRmsDb;
				f.features.push_back(std::clamp(relative, FloorDb, -FloorDb));
			}

			// Levels are appended, so f must start with an empty keyRmsDb. Each key is held 0.3 s
			// with no release, and its RMS covers the whole take.
			for (int key = FirstKey; key <= LastKey; ++key)
			{
				const Take t = renderer.notes({key}, Velocity, KeyHold, 0.0);
				f.keyRmsDb.push_back(toDb(rms(t.mono())));
			}
			classifyKeys(f);
		}

		// Only trailing spaces are stripped; leading spaces stay.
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

	// Program numbers first..first+size-1 map to singles[p - first]. On a cache hit the program is
	// not rendered at all. Progress is printed every 32 programs: with first 0 and 100 singles,
	// the last line reads "programs 96..99 of 100".
	std::vector<ProgramFigures> measurePrograms(
		const std::vector<k1lib::SinglePreset>& singles, unsigned first, bool progress, FigureCache* cache)
	{
		Renderer renderer;
		k1lib::Plugin& plugin = renderer.plugin();
		std::vector<ProgramFigures> programs;
		const unsigned last = first + static_cast<unsigned>(singles.size());
		for (unsigned p = first; p < last; ++p)
		{
			if (progress && (p - first) % 32 == 0)
				std::fprintf(stderr, "programs %u..%u of %u\n", p, std::min(p + 32, last) - 1, last);
			const k1lib::SinglePreset& single = singles[p - first];
			ProgramFigures f;
			// A cache hit copies the stored figures, and the identity fields are overwritten
			// below, so figures cached under another slot still get this program's place and name.
			if (!cache || !cache->find(single, f))
			{
				renderer.select(p);
				// The plugin's slot is overwritten only when the record differs from the factory
				// single already selected there.
				if (!(single == plugin.getFactorySingle(p)))
					renderer.play(single);
				measureProgram(renderer, f);
				if (cache)
					cache->add(single, f);
			}
			f.index = p;
			f.position = plugin.getSingleNumberAsName(p);
			f.bank = plugin.getStorageName(p);
			f.name = single.getName();
			programs.push_back(std::move(f));
		}
		return programs;
	}

	// records must run parallel to programs and hold at least as many entries, because plain[a] is
	// compared on behalf of programs[a].
	void compareProgramsWithEachOther(std::vector<ProgramFigures>& programs, const std::vector<k1lib::SinglePreset>& records)
	{
		const size_t n = programs.size();
		for (size_t a = 0; a < n; ++a)
		{
			ProgramFigures& f = programs[a];
			// Start with a large distance so the first other program always becomes the nearest.
			// With fewer than two programs the distance is reset to 0 and neighbour is left
			// untouched.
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
		// Only earlier programs are checked, so a program points at the first equal record before
		// it, and the first of a group is never marked.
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
			// The length test uses the untrimmed name, trailing spaces included.
			f.longName = f.name.size() > 10;
			f.numberedName = !name.empty() && std::isdigit(static_cast<unsigned char>(name.back()));
			// Names are compared case-insensitively after trimming trailing spaces, so two or more
			// empty names also mark each other as duplicates.
			for (size_t b = 0; b < n; ++b)
				if (a != b && lower(trimmed(programs[b].name)) == lower(name))
					f.duplicateName = true;
		}
	}
	std::vector<double> ProgramFigures::middleCEnvelope() const
	{
		// the fingerprint holds, per key 48, 60, 72: the bands, then the frames; then two key levels
		if (features.size() < 2 + 3 * ThirdOctaveBands)
			return {};
		// The layout is three blocks of (bands + frames) followed by two key levels. For example,
		// with B bands and F frames the size is 3(B+F)+2, so perKey = B+F and the result is the F
		// values that start at perKey + B.
		const size_t perKey = (features.size() - 2) / 3;
		const auto from = features.begin() + static_cast<std::ptrdiff_t>(perKey + ThirdOctaveBands);
		return std::vector<double>(from, from + static_cast<std::ptrdiff_t>(perKey - ThirdOctaveBands));
	}

	// ---- figures measured before ----

	std::string FigureCache::key(const k1lib::SinglePreset& single)
	{
		k1lib::SinglePreset unnamed = single;
		// The name is blanked so that renamed copies share an entry, while volume stays part of
		// the key, unlike the identicalTo comparison. The key is two hex digits per byte of the
		// serialised record.
		std::fill(std::begin(unnamed.name), std::end(unnamed.name), ' ');
		uint8_t record[k1lib::Sysex::SingleRecordSize] = {};
		k1lib::Sysex::writeSingle(record, unnamed);
		std::string hex;
		for (uint8_t b : record)
		{
			char digits[3];
			// The three-byte buffer holds the two digits plus the terminating null.
			std::snprintf(digits, sizeof digits, "%02x", b);
			hex += digits;
		}
		return hex;
	}

	bool FigureCache::find(const k1lib::SinglePreset& single, ProgramFigures& f) const
	{
		const auto it = m_figures.find(key(single));
		if (it == m_figures.end())
			return false;
		f = it->second;
		return true;
	}

	void FigureCache::add(const k1lib::SinglePreset& single, const ProgramFigures& f)
	{
		m_figures[key(single)] = f;
	}

	// One line per record: the record in hex, the class, chord peak, held RMS, peak and DC, then the
	// key levels and the fingerprint, each preceded by its count.
	bool FigureCache::load(const std::string& path)
	{
		// A missing file returns false and leaves the cache as it was. A malformed line also
		// returns false, but the lines read before it stay loaded.
		std::ifstream in(path);
		if (!in)
			return false;
		std::string line;
		while (std::getline(in, line))
		{
			std::istringstream fields(line);
			std::string record;
			ProgramFigures f;
			size_t keys = 0, features = 0;
			// decaying is read as 0 or 1, which is the form save writes for a bool.
			fields >> record >> f.decaying >> f.chordPeakDb >> f.heldRmsDb >> f.peakDb >> f.dc >> keys;
			f.keyRmsDb.resize(keys);
			for (double& v : f.keyRmsDb)
				fields >> v;
			fields >> features;
			f.features.resize(features);
			for (double& v : f.features)
				fields >> v;
			// The silent and vanishing lists are not saved, so they are rebuilt here from the
			// loaded levels.
			if (!fields || keys != static_cast<size_t>(LastKey - FirstKey + 1))
				return false;
			classifyKeys(f);
			m_figures[record] = f;
		}
		return true;
	}

	bool FigureCache::save(const std::string& path) const
	{
		std::ofstream out(path);
		// 17 significant digits let every double read back as exactly the same value.
		out.precision(17);
		for (const auto& [record, f] : m_figures)
		{
			out << record << ' ' << f.decaying << ' ' << f.chordPeakDb << ' ' << f.heldRmsDb << ' ' << f.peakDb << ' ' << f.dc << ' '
				<< f.keyRmsDb.size();
			for (double v : f.keyRmsDb)
				out << ' ' << v;
			out << ' ' << f.features.size();
			for (double v : f.features)
				out << ' ' << v;
			out << '\n';
		}
		// The stream state carries a failure to open or to write back to the caller.
		return static_cast<bool>(out);
	}
}
