// contentreport: renders the factory programs and the wave ROM's waveforms through the plug-in
// facade and holds them to the content limits. See --help.
#include "analysis.h"
#include "bankgen/description.h"
#include "render.h"
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace contentreport;

namespace
{
	// The help text states every figure and its limit. The limit strings in the summary rows and
	// the constants behind each pass or fail are kept separately, so a changed limit must be
	// changed in all three places.
	const char* const Help = "usage: contentreport [--summary | --failures] [--waves-only] [--programs FROM-TO] [--tsv FILE] [--quiet]\n"
							 "                     [--description FILE] [--cache FILE]\n"
							 "\n"
							 "Renders every factory program (or FROM..TO, inclusive) and every waveform of the wave ROM through\n"
							 "the plug-in facade at 44,100 Hz, prints the figures below per program and per waveform and a summary\n"
							 "table, and exits 1 when anything is outside its limit (0 when all is within, 2 on a usage error).\n"
							 "\n"
							 "Options:\n"
							 "  --summary     print only the summary table\n"
							 "  --failures    print per-program and per-waveform lines only for those outside a limit\n"
							 "  --waves-only  measure only the waveforms and hold only the waveform limits\n"
							 "  --programs A-B  measure programs A..B (0..767); whole-bank limits then apply to that range\n"
							 "  --tsv FILE    also write one line per program, tab separated, with a header line; its last\n"
							 "                column is middle C's envelope: 100 ms frame levels in dB re the loudest\n"
							 "  --quiet       no progress lines on standard error\n"
							 "  --description FILE  measure the singles of a bank description (tools/bankgen/factory.txt or a\n"
							 "                draft of it) in place of the built-in factory programs, without rebuilding\n"
							 "  --cache FILE  keep the figures of every measured single in FILE and take them from there for\n"
							 "                singles measured before (same record apart from the name), so a run after a few\n"
							 "                edits renders only what changed. For voicing only: delete the file when the\n"
							 "                engine or the wave ROM changes\n"
							 "  --probe W K   diagnosis: play waveform W (1..256) alone at key K and list its harmonics and its\n"
							 "                strongest inharmonic components; nothing else is measured\n"
							 "\n"
							 "Program figures (velocity 100 throughout; every note starts from silence):\n"
							 "  chord      peak in dBFS of C4 E4 G4 C5 held 2 s and released for 1 s. Limit: below -1 dBFS.\n"
							 "  level      middle C held 1.5 s, released for 0.7 s. A program is 'decaying' when the RMS of the\n"
							 "             last 100 ms of the hold is more than 20 dB below its loudest 100 ms, else 'sustained'.\n"
							 "             A sustained program's level is its RMS over the hold, a decaying program's its peak\n"
							 "             over the whole note. Limit: in each class, at least 90 % of the programs lie within\n"
							 "             +-6 dB of the class median.\n"
							 "  dc         the larger of two: |mean| of either channel over the hold of middle C (from 50 ms), and\n"
							 "             over a phrase of 6.5 s from silence: keys 48 52 55 60 64 67 72 76 79 84, each held 0.3 s\n"
							 "             and 0.35 s apart, then C3 C4 E4 G4 held 1.2 s and released for the rest. Limit: <= 1e-3.\n"
							 "  keys       each key 36..96 alone, held 0.3 s: silent when its RMS is below -70 dBFS, vanishing\n"
							 "             when more than 30 dB below the median of the program's keys. Limit: none of either.\n"
							 "  neighbour  distance in dB to the most similar other program: the RMS difference of a fingerprint\n"
							 "             of keys 48, 60 and 72, each held 1.5 s and released 0.7 s: the third-octave band\n"
							 "             levels (50 Hz..16 kHz, re the note's total, Hann-windowed 8192-point spectra over the\n"
							 "             hold), the levels of consecutive 100 ms frames (re the note's loudest), and the held\n"
							 "             levels of keys 48 and 72 re key 60; every level floored at -60 dB. The volume drops out.\n"
							 "             Limit: at least 95 % of the programs further than 3 dB from their nearest neighbour.\n"
							 "  identical  programs whose records are equal apart from name and volume. Limit: none.\n"
							 "  names      at most 10 characters, unique (ignoring case and trailing blanks), at most 10 % ending\n"
							 "             in a digit.\n"
							 "\n"
							 "Waveform figures:\n"
							 "  folded     single-cycle waveforms, played alone (one source, full sustain, no vibrato) at keys\n"
							 "             36 47 59 71 83 84 90 96 102 108 120: the energy away from the harmonics of the played\n"
							 "             pitch (16384-point four-term Blackman-Harris spectrum) re the total, in dB. Limits:\n"
							 "             below -40 dB at keys up to 96 and below -30 dB at key 108; a waveform of one\n"
							 "             partial ('Sin ...') below -40 dB at every key up to 108 where it sounds and its\n"
							 "             partial lies below 18 kHz (above, the output converter's transition band at 44,100 Hz\n"
							 "             weakens the partial itself).\n"
							 "  silent     the keys above where a waveform is silent (peak below 1e-4), listed per waveform with\n"
							 "             the keys where it folds (above -40 dB). Limit: never silent at a key where its lowest\n"
							 "             partial (at key 60) is below the engine's Nyquist frequency of 24,960 Hz, except a\n"
							 "             waveform of one partial that would pass Nyquist at or below key 108: it is silent\n"
							 "             from key 84, where one block serves every key up to 127 (the report names the key\n"
							 "             it would fold from).\n"
							 "  level      a waveform of one partial: RMS at every key up to 108 where it sounds and its partial\n"
							 "             lies below 18 kHz, re key 60. Limit: within +-3 dB.\n"
							 "  partials   harmonics within 40 dB of the strongest. A waveform with at least 8 at key 60 is\n"
							 "             bright; at key 96 a bright waveform keeps within 40 dB every one of harmonics 1..8\n"
							 "             that is within 34 dB at key 60 (all 8 for a full spectrum, 4 for an odd-only one).\n"
							 "  one-shot   sampled waveforms that play once: RMS of the last eighth of the data re the loudest\n"
							 "             1024 samples. Limit: -40 dB. Sustains that share their data with a seamless loop\n"
							 "             and reversed waveforms are exempt.\n"
							 "  loop wrap  looping sampled waveforms: the step from the last sample to the first re the largest\n"
							 "             step inside. Limit: 1.\n"
							 "  offset     looping sampled waveforms (alternating ones over both directions): the mean over the\n"
							 "             loop, re full scale. Limit: |offset| <= 1e-3.\n"
							 "  loop fold  pitched loops: share of the data's energy above 6,240 Hz, which passes the engine's\n"
							 "             Nyquist frequency two octaves above the root. Limit: -40 dB.\n";

	// The defaults measure all 768 factory programs, 0..767, with progress lines on standard
	// error.
	struct Options
	{
		bool summaryOnly = false, failuresOnly = false, wavesOnly = false, progress = true;
		unsigned first = 0, last = 767;
		// A probeWave of 0 means no probe. parse stores the waveform number counted from 1, and
		// main turns it into an index. --probe always sets both values, so the default key of 60
		// takes effect only when no probe is asked for.
		int probeWave = 0, probeKey = 60;
		// An empty string means the option was not given.
		std::string tsv, description, cache;
	};

	// Reads the arguments in order, so a later option of the same kind overrides an earlier one.
	// An option that needs a value but comes last fails its value check and falls through to the
	// unknown-option message. It returns false after printing its own message, and main then exits
	// with 2.
	bool parse(Options& o, int argc, char** argv)
	{
		for (int i = 1; i < argc; ++i)
		{
			const std::string a = argv[i];
			if (a == "--summary")
				o.summaryOnly = true;
			else if (a == "--failures")
				o.failuresOnly = true;
			else if (a == "--waves-only")
				o.wavesOnly = true;
			else if (a == "--quiet")
				o.progress = false;
			else if (a == "--probe" && i + 2 < argc)
			{
				// atoi reads a leading number and gives 0 when there is none; the range check
				// below rejects a waveform of 0.
				o.probeWave = std::atoi(argv[i + 1]);
				o.probeKey = std::atoi(argv[i + 2]);
				i += 2;
				if (o.probeWave < 1 || o.probeWave > 256 || o.probeKey < 0 || o.probeKey > 127)
				{
					std::fprintf(stderr, "contentreport: --probe wants a waveform 1..256 and a key 0..127\n");
					return false;
				}
			}
			else if (a == "--tsv" && i + 1 < argc)
				o.tsv = argv[++i];
			else if (a == "--description" && i + 1 < argc)
				o.description = argv[++i];
			else if (a == "--cache" && i + 1 < argc)
				o.cache = argv[++i];
			else if (a == "--programs" && i + 1 < argc)
			{
				unsigned from = 0, to = 0;
				char tail = 0;
				// Exactly two conversions are required: a character after the second number is
				// read into tail and makes the count 3, so "0-127x" is rejected while "0-127" is
				// accepted.
				if (std::sscanf(argv[++i], "%u-%u%c", &from, &to, &tail) != 2 || from > to || to > 767)
				{
					std::fprintf(stderr, "contentreport: --programs wants FROM-TO within 0-767, got %s\n", argv[i]);
					return false;
				}
				// Both ends are inclusive, so a single program is given as A-A.
				o.first = from;
				o.last = to;
			}
			else
			{
				std::fprintf(stderr, "contentreport: unknown option %s (see --help)\n", a.c_str());
				return false;
			}
		}
		return true;
	}

	// The singles to measure: the factory programs o.first..o.last, or those positions of a description.
	bool loadSingles(std::vector<k1lib::SinglePreset>& singles, const Options& o)
	{
		// Without a description, a Renderer is built only to reach the plug-in facade, and the
		// factory singles of the range are read one by one.
		if (o.description.empty())
		{
			contentreport::Renderer renderer;
			for (unsigned p = o.first; p <= o.last; ++p)
				singles.push_back(renderer.plugin().getFactorySingle(p));
			return true;
		}
		std::vector<bankgen::DescribedBank> banks;
		std::vector<std::string> errors;
		// Description errors are printed without a prefix, as readDescription worded them.
		if (!bankgen::readDescription(banks, errors, o.description))
		{
			for (const std::string& e : errors)
				std::fprintf(stderr, "%s\n", e.c_str());
			return false;
		}
		// Banks are flattened in their order in the description, so position p is the p-th single
		// counted across all banks.
		std::vector<k1lib::SinglePreset> all;
		for (const bankgen::DescribedBank& b : banks)
			for (const bankgen::DescribedSingle& d : b.singles)
				all.push_back(d.single);
		// o.last is an index, so the description must hold at least o.last + 1 singles; 768
		// singles satisfy the default 0..767.
		if (all.size() <= o.last)
		{
			std::fprintf(
				stderr, "contentreport: %s describes %zu singles, fewer than the programs asked for\n", o.description.c_str(), all.size());
			return false;
		}
		// The copy covers o.first..o.last inclusive, hence the + 1.
		singles.assign(all.begin() + o.first, all.begin() + o.last + 1);
		return true;
	}

	// The engine writes its diagnosis lines to standard output; the report keeps its own stream.
	FILE* takeOverStandardOutput()
	{
		// Flushing first sends anything already buffered to the real standard output before the
		// stream is redirected.
		std::fflush(stdout);
		// The duplicated descriptor keeps the original destination. stdout is then pointed at
		// /dev/null, so the engine's lines vanish while the report writes to the returned stream.
		const int fd = dup(STDOUT_FILENO);
		FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
		// On either failure the report still gets a stream: the duplicate when it was made, stdout
		// otherwise.
		if (!out || !std::freopen("/dev/null", "w", stdout))
			return out ? out : stdout;
		return out;
	}

	// Collapses runs of consecutive keys into ranges: {36, 37, 38, 40, 45, 46} gives
	// "36-38,40,45-46". Only neighbours that rise by exactly one merge, so the list is read in its
	// given order. An empty list gives an empty string, which callers replace with "-" where
	// needed.
	std::string keyList(const std::vector<int>& keys)
	{
		std::string s;
		for (size_t i = 0; i < keys.size(); ++i)
		{
			size_t j = i;
			while (j + 1 < keys.size() && keys[j + 1] == keys[j] + 1)
				++j;
			s += (s.empty() ? "" : ",") + std::to_string(keys[i]);
			if (j > i)
				s += "-" + std::to_string(keys[j]);
			// i jumps to the end of the run, and the loop's ++i moves past it.
			i = j;
		}
		return s;
	}

	double share(size_t part, size_t whole)
	{
		// An empty class counts as entirely within its limit: with no decaying programs the share
		// is 1, and that row passes.
		return whole ? static_cast<double>(part) / static_cast<double>(whole) : 1.0;
	}

	// ok drops to false at the first counted row that fails and never returns to true; main turns
	// it into the exit status.
	struct Summary
	{
		FILE* out;
		bool ok = true;
		void header() const { std::fprintf(out, "| measure | figure | limit | result |\n|---|---|---|---|\n"); }
		void row(const std::string& measure, const std::string& figure, const std::string& limit, bool pass, bool counted = true)
		{
			// An uncounted row is for information only: it cannot fail the run and shows "-" as
			// its result.
			if (counted)
				ok = ok && pass;
			std::fprintf(
				out, "| %s | %s | %s | %s |\n", measure.c_str(), figure.c_str(), limit.c_str(), counted ? (pass ? "pass" : "FAIL") : "-");
		}
	};

	// Every argument reaches snprintf as a double, so a format string here may use only floating
	// conversions; counts are converted to double and printed with %.0f. Unused arguments are
	// ignored, and text over 255 characters is cut.
	std::string format(const char* f, double a = 0, double b = 0, double c = 0, double d = 0)
	{
		char text[256];
		std::snprintf(text, sizeof text, f, a, b, c, d);
		return text;
	}

	// ---------- programs ----------

	struct ProgramVerdict
	{
		std::vector<std::string> failures;
	};

	// Each program's level is held against the median of its own class, sustained or decaying,
	// over the measured range. The failure texts gathered here feed the listing and the TSV only;
	// the exit status comes from the summary rows.
	std::vector<ProgramVerdict> judgePrograms(const std::vector<ProgramFigures>& programs, double medianSustained, double medianDecaying)
	{
		std::vector<ProgramVerdict> verdicts(programs.size());
		for (size_t i = 0; i < programs.size(); ++i)
		{
			const ProgramFigures& p = programs[i];
			std::vector<std::string>& f = verdicts[i].failures;
			if (p.chordPeakDb >= ChordPeakLimitDb)
				f.push_back(format("chord peak %+.1f dBFS", p.chordPeakDb));
			const double m = p.decaying ? medianDecaying : medianSustained;
			if (std::fabs(p.levelDb() - m) > SpreadDb)
				f.push_back(format("level %+.1f dB off the median", p.levelDb() - m));
			if (p.dc > DcLimit)
				f.push_back(format("dc %.4f", p.dc));
			if (!p.silentKeys.empty())
				f.push_back("silent at keys " + keyList(p.silentKeys));
			if (!p.vanishingKeys.empty())
				f.push_back("vanishes at keys " + keyList(p.vanishingKeys));
			// A distance equal to the limit fails, in keeping with the rule "further than 3 dB".
			if (p.neighbourDb <= NeighbourDb)
				f.push_back(format("%.2f dB from ", p.neighbourDb) + std::to_string(p.neighbour));
			// A negative identicalTo means no other program shares the record.
			if (p.identicalTo >= 0)
				f.push_back("same record as " + std::to_string(p.identicalTo));
			if (p.duplicateName)
				f.push_back("name used twice");
			if (p.numberedName)
				f.push_back("numbered name");
			if (p.emptyName)
				f.push_back("no name");
			if (p.longName)
				f.push_back("name over 10 characters");
		}
		return verdicts;
	}

	void printPrograms(
		FILE* out, const std::vector<ProgramFigures>& programs, const std::vector<ProgramVerdict>& verdicts, bool failuresOnly)
	{
		// The level column prints heldRmsDb whatever the class, while the verdict uses levelDb(),
		// which depends on the class.
		std::fprintf(out, "%-4s %-5s %-9s %-10s %-9s %7s %7s %7s %8s %6s %5s  %s\n", "#", "pos", "bank", "name", "class", "chord", "level",
			"peak", "dc", "nn dB", "nn", "outside the limits");
		for (size_t i = 0; i < programs.size(); ++i)
		{
			const ProgramFigures& p = programs[i];
			// With failuresOnly, programs without a failure are skipped, but the header is still
			// printed.
			if (failuresOnly && verdicts[i].failures.empty())
				continue;
			std::string failures;
			for (const std::string& f : verdicts[i].failures)
				failures += (failures.empty() ? "" : "; ") + f;
			std::fprintf(out, "%-4u %-5s %-9s %-10s %-9s %+7.1f %+7.1f %+7.1f %8.5f %6.2f %5d  %s\n", p.index, p.position.c_str(),
				p.bank.c_str(), p.name.c_str(), p.decaying ? "decaying" : "sustained", p.chordPeakDb, p.heldRmsDb, p.peakDb, p.dc,
				p.neighbourDb, p.neighbour, failures.c_str());
		}
	}

	bool writeTsv(const std::string& path, const std::vector<ProgramFigures>& programs, const std::vector<ProgramVerdict>& verdicts)
	{
		FILE* f = std::fopen(path.c_str(), "w");
		if (!f)
			return false;
		// Failures are joined with "; " and the envelope with commas, so neither clashes with the
		// tab separators; the row format must keep the column order of this header.
		std::fprintf(f,
			"index\tposition\tbank\tname\tclass\tchord_peak_dbfs\theld_rms_dbfs\tpeak_dbfs\tdc\tsilent_keys\t"
			"vanishing_keys\tneighbour_db\tneighbour\tidentical_to\tnumbered_name\tduplicate_name\tfailures\tenvelope_c4_db\n");
		for (size_t i = 0; i < programs.size(); ++i)
		{
			const ProgramFigures& p = programs[i];
			std::string failures;
			for (const std::string& s : verdicts[i].failures)
				failures += (failures.empty() ? "" : "; ") + s;
			std::string envelope;
			for (double level : p.middleCEnvelope())
				envelope += (envelope.empty() ? "" : ",") + format("%.1f", level);
			std::fprintf(f, "%u\t%s\t%s\t%s\t%s\t%.2f\t%.2f\t%.2f\t%.6f\t%s\t%s\t%.3f\t%d\t%d\t%d\t%d\t%s\t%s\n", p.index,
				p.position.c_str(), p.bank.c_str(), p.name.c_str(), p.decaying ? "decaying" : "sustained", p.chordPeakDb, p.heldRmsDb,
				p.peakDb, p.dc, keyList(p.silentKeys).c_str(), keyList(p.vanishingKeys).c_str(), p.neighbourDb, p.neighbour, p.identicalTo,
				p.numberedName ? 1 : 0, p.duplicateName ? 1 : 0, failures.c_str(), envelope.c_str());
		}
		// Only fclose's result is checked, and it also reports a failure to write out the buffered
		// lines.
		return std::fclose(f) == 0;
	}

	void summarisePrograms(Summary& s, const std::vector<ProgramFigures>& programs, double medianSustained, double medianDecaying)
	{
		// Counts the programs against each limit and writes one summary row per limit; every count
		// reaches format as a double.
		const size_t n = programs.size();
		std::vector<double> chord;
		size_t loud = 0, sustained = 0, sustainedIn = 0, decaying = 0, decayingIn = 0, dcOver = 0, silent = 0, vanishing = 0;
		// near1 only feeds the figure text; no limit applies to it.
		size_t far = 0, near1 = 0, identical = 0, duplicate = 0, numbered = 0, badName = 0;
		double dcMax = 0.0;
		std::vector<double> neighbours;
		for (const ProgramFigures& p : programs)
		{
			chord.push_back(p.chordPeakDb);
			loud += p.chordPeakDb >= ChordPeakLimitDb;
			if (p.decaying)
			{
				++decaying;
				decayingIn += std::fabs(p.levelDb() - medianDecaying) <= SpreadDb;
			}
			else
			{
				++sustained;
				sustainedIn += std::fabs(p.levelDb() - medianSustained) <= SpreadDb;
			}
			dcOver += p.dc > DcLimit;
			dcMax = std::max(dcMax, p.dc);
			silent += !p.silentKeys.empty();
			vanishing += !p.vanishingKeys.empty();
			far += p.neighbourDb > NeighbourDb;
			near1 += p.neighbourDb <= 1.0;
			neighbours.push_back(p.neighbourDb);
			identical += p.identicalTo >= 0;
			duplicate += p.duplicateName;
			numbered += p.numberedName;
			badName += p.longName || p.emptyName;
		}
		const double chordMax = chord.empty() ? 0.0 : *std::max_element(chord.begin(), chord.end());
		// Chord peak, DC, silent and vanishing keys, identical records and names must hold for
		// every program, while the level, neighbour and numbered-name rows pass on a share.
		s.row("chord C4 E4 G4 C5 v100, peak",
			format("median %+.1f dBFS, max %+.1f; %.0f programs at or above -1", median(chord), chordMax, loud),
			"below -1 dBFS, every program", loud == 0);
		// The level rows pass on a share of their class: with 90 % required, 45 of 50 sustained
		// programs within +-6 dB pass and 44 do not.
		s.row("middle C held RMS, sustained programs",
			format("%.0f programs, median %+.1f dBFS, %.0f (%.1f %%) within +-6 dB", sustained, medianSustained, sustainedIn,
				100.0 * share(sustainedIn, sustained)),
			">= 90 % within +-6 dB", share(sustainedIn, sustained) >= SpreadShare);
		s.row("middle C peak, decaying programs",
			format("%.0f programs, median %+.1f dBFS, %.0f (%.1f %%) within +-6 dB", decaying, medianDecaying, decayingIn,
				100.0 * share(decayingIn, decaying)),
			">= 90 % within +-6 dB", share(decayingIn, decaying) >= SpreadShare);
		s.row("DC offset", format("max %.4f; %.0f programs above 1e-3", dcMax, dcOver), "<= 1e-3, every program", dcOver == 0);
		s.row("silent keys 36..96", format("%.0f programs", silent), "none", silent == 0);
		s.row("vanishing keys 36..96", format("%.0f programs", vanishing), "none", vanishing == 0);
		s.row("nearest neighbour",
			format("median %.2f dB; %.0f (%.1f %%) further than 3 dB; %.0f within 1 dB", median(neighbours), far, 100.0 * share(far, n),
				near1),
			">= 95 % further than 3 dB", share(far, n) >= NeighbourShare);
		s.row("identical apart from name and volume", format("%.0f programs repeat an earlier record", identical), "none", identical == 0);
		s.row("names", format("%.0f used more than once, %.0f over 10 characters or empty", duplicate, badName), "unique, 1..10 characters",
			duplicate == 0 && badName == 0);
		s.row("names with a number at the end", format("%.0f (%.1f %%)", numbered, 100.0 * share(numbered, n)), "<= 10 %",
			share(numbered, n) <= NumberedShare);
	}

	// ---------- waveforms ----------

	void printWaves(FILE* out, const std::vector<SingleCycleFigures>& cycles, const std::vector<SampledFigures>& sampled, bool failuresOnly)
	{
		// The single-cycle table has one column per measured key. p60/96 pairs the partial count
		// at key 60 with the number of low harmonics still at or above PartialFloorDb at key 96.
		std::fprintf(out, "%-4s %-14s %7s", "wave", "name", "p60/96");
		for (int key : waveKeys())
			std::fprintf(out, " %6s", ("k" + std::to_string(key)).c_str());
		std::fprintf(out, "  keys silent and folding; outside the limits (folded energy in dB by key)\n");
		for (const SingleCycleFigures& w : cycles)
		{
			const std::vector<std::string> f = failures(w);
			if (failuresOnly && f.empty())
				continue;
			unsigned at96 = 0;
			for (double h : w.lowAt96)
				at96 += h >= PartialFloorDb;
			// Waveforms are numbered from 1 here, as in --probe, while index counts from 0.
			std::fprintf(out, "%-4u %-14s %3u/%-3u", w.index + 1, w.name.c_str(), w.partialsAt60, at96);
			for (size_t i = 0; i < w.foldedDb.size(); ++i)
			{
				// A silent key shows "silent" in place of its folded energy.
				if (w.silent[i])
					std::fprintf(out, " %6s", "silent");
				else
					std::fprintf(out, " %6.1f", w.foldedDb[i]);
			}
			std::string keys = "silent " + (w.silentKeys().empty() ? std::string("-") : keyList(w.silentKeys()));
			keys += ", folds " + (w.foldingKeys().empty() ? std::string("-") : keyList(w.foldingKeys()));
			// A one-partial waveform that is quiet in the top block names the key it would fold
			// from, so this exempt silence can be told apart from a failing one.
			if (w.quietInTopBlock())
				keys += format(
					" (quiet from key %.0f: partial %.0f would fold from key %.0f)", TopBlockFirstKey, w.highestPartial, w.foldsFrom());
			std::string text;
			for (const std::string& s : f)
				text += (text.empty() ? "" : "; ") + s;
			std::fprintf(out, "  %s%s%s\n", keys.c_str(), text.empty() ? "" : "; ", text.c_str());
		}
		std::fprintf(out, "\n%-4s %-18s %-13s %8s %8s %8s %8s  %s\n", "wave", "name", "kind", "tail dB", "wrap", "fold dB", "offset",
			"outside the limits");
		for (const SampledFigures& w : sampled)
		{
			// Sampled waveforms carry their own verdict and failure text, read through fails() and
			// failure.
			if (failuresOnly && !w.fails())
				continue;
			std::fprintf(out, "%-4u %-18s %-13s %8.1f %8.2f %8.1f %+8.5f  %s\n", w.index + 1, w.name.c_str(), w.kind.c_str(), w.tailDb,
				w.wrapRatio, w.foldedDb, w.offset, w.failure.c_str());
		}
	}

	void summariseWaves(Summary& s, const std::vector<SingleCycleFigures>& cycles, const std::vector<SampledFigures>& sampled)
	{
		// One folded-energy row per measured key, then rows for silence, one-partial levels and
		// bright waveforms, and four rows for the sampled measures.
		for (size_t i = 0; i < waveKeys().size(); ++i)
		{
			const int key = waveKeys()[i];
			double worst = -200.0;
			std::string worstName;
			size_t over = 0, sinFolds = 0;
			std::vector<double> all;
			// Both minima start at 1 dB, above any negative limit. At a key where no waveform gets
			// a negative limit they stay non-negative, and the row is then printed with "none" and
			// not counted.
			double limit = 1.0, singleLimit = 1.0;
			for (const SingleCycleFigures& w : cycles)
			{
				const double f = w.foldedDb[i];
				all.push_back(f);
				if (f > worst)
				{
					worst = f;
					worstName = w.name;
				}
				// One-partial waveforms and the rest keep separate minimum limits and failure
				// counts, so the row can state both limits.
				const double wLimit = foldLimitDb(w, key);
				double& kindLimit = w.singlePartial ? singleLimit : limit;
				kindLimit = std::min(kindLimit, wLimit);
				(w.singlePartial ? sinFolds : over) += f > wLimit;
			}
			std::string figure = format("median %.1f dB, worst %.1f (", median(all), worst) + worstName + ")";
			if (limit < 0.0)
				figure += format("; %.0f waveforms over", over);
			if (sinFolds)
				figure += format("; %.0f single partials fold", sinFolds);
			std::string limits = limit < 0.0 ? format("below %.0f dB", limit) : std::string("none");
			if (singleLimit < 0.0)
				limits += format("; single partials below %.0f dB", singleLimit);
			s.row("single-cycle folded energy, key " + std::to_string(key), figure, limits, over == 0 && sinFolds == 0,
				limit < 0.0 || singleLimit < 0.0);
		}

		// silence: only where no partial is below Nyquist, or in the top block of a waveform of one
		// partial that would fold below its clean key
		size_t wronglySilent = 0, levelOff = 0, singles = 0;
		// worstLevel keeps the sign of the largest deviation from key 60, so +4.2 dB and -4.2 dB
		// are told apart.
		double worstLevel = 0.0;
		std::string quiet, wrongNames;
		for (const SingleCycleFigures& w : cycles)
		{
			bool wrong = false;
			for (int key : waveKeys())
				wrong = wrong || w.silentWrongly(key);
			wronglySilent += wrong;
			if (wrong)
				wrongNames += (wrongNames.empty() ? "" : ", ") + w.name;
			// Waveforms quiet in the top block are listed for information; their row below is not
			// counted.
			if (w.quietInTopBlock())
				quiet += (quiet.empty() ? "" : ", ") + w.name + format(" (%.0f)", w.foldsFrom());
			if (!w.singlePartial)
				continue;
			++singles;
			bool off = false;
			// levelHeld(i) picks the keys where the level rule applies; a one-partial waveform
			// fails when any of them lies more than SinglePartialLevelDb from its level at key 60.
			for (size_t i = 0; i < waveKeys().size(); ++i)
				if (w.levelHeld(i))
				{
					const double d = w.levelDb[i] - w.levelAt60;
					if (std::fabs(d) > std::fabs(worstLevel))
						worstLevel = d;
					off = off || std::fabs(d) > SinglePartialLevelDb;
				}
			levelOff += off;
		}
		s.row("single-cycle waveforms silent at a key where a partial is below Nyquist",
			format("%.0f waveforms", wronglySilent) + (wrongNames.empty() ? "" : " (" + wrongNames + ")"),
			"none, but one-partial waveforms in the top block that would fold below key 108", wronglySilent == 0);
		s.row("one-partial waveforms quiet from key 84 (key they would fold from)", quiet.empty() ? std::string("none") : quiet, "-", true,
			false);
		s.row("one-partial waveforms: level at keys up to 108 where they sound (partial below 18 kHz), re key 60",
			format("%.0f waveforms, worst %+.1f dB; %.0f outside", singles, worstLevel, levelOff), "within +-3 dB", levelOff == 0);
		// dull counts bright waveforms that lose at key 96 a low harmonic they had at key 60 and
		// decides the row. eight counts those keeping at least BrightPartials at key 96 and only
		// feeds the figure.
		size_t bright = 0, dull = 0, eight = 0;
		for (const SingleCycleFigures& w : cycles)
			if (w.bright)
			{
				++bright;
				dull += w.lost() > 0;
				unsigned at96 = 0;
				for (double h : w.lowAt96)
					at96 += h >= PartialFloorDb;
				eight += at96 >= BrightPartials;
			}
		s.row("bright single-cycle waveforms: partials 1..8 at key 96",
			format("%.0f bright; %.0f keep all 8, %.0f lose one they have at key 60", bright, eight, dull),
			"keep every one of partials 1..8 they have", dull == 0);

		// Writes one row per sampled measure. kind1 and kind2 pick the waveforms by kind, value
		// gives the figure whose largest value is reported as worst, and fails points to the
		// member flag that holds each waveform's verdict. With no matching waveform the count is 0
		// and worst stays at -1e9.
		auto sampledRow = [&](const char* measure, const char* kind1, const char* kind2, const char* limit, auto value, const char* unit,
							  bool SampledFigures::*fails)
		{
			size_t count = 0, failing = 0;
			double worst = -1e9;
			std::string worstName;
			for (const SampledFigures& w : sampled)
				if (w.kind == kind1 || w.kind == kind2)
				{
					++count;
					failing += w.*fails;
					if (value(w) > worst)
					{
						worst = value(w);
						worstName = w.name;
					}
				}
			s.row(measure,
				format("%.0f waveforms, worst %.4g ", count, worst) + unit + " (" + worstName + format("); %.0f outside", failing), limit,
				failing == 0);
		};
		sampledRow(
			"one-shot endings: last eighth re loudest", "one-shot", "", "below -40 dB", [](const SampledFigures& w) { return w.tailDb; },
			"dB", &SampledFigures::tailFails);
		sampledRow(
			"loop wraps: step re the largest inside", "loop", "pitched loop", "<= 1", [](const SampledFigures& w) { return w.wrapRatio; },
			"x", &SampledFigures::wrapFails);
		sampledRow(
			"pitched loops: energy folding two octaves up", "pitched loop", "", "below -40 dB",
			[](const SampledFigures& w) { return w.foldedDb; }, "dB", &SampledFigures::foldFails);
		// The magnitude of the offset is ranked, so a large negative offset is reported as the
		// worst.
		sampledRow(
			"loops: offset (mean over the loop)", "loop", "pitched loop", "<= 1e-3",
			[](const SampledFigures& w) { return std::fabs(w.offset); }, "", &SampledFigures::offsetFails);
	}
}

int main(int argc, char** argv)
{
	// --help anywhere on the line wins, even beside options that parse would reject, and it
	// reaches the real standard output because nothing has been redirected yet.
	for (int i = 1; i < argc; ++i)
		if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
		{
			std::fputs(Help, stdout);
			return 0;
		}
	Options o;
	if (!parse(o, argc, argv))
		return 2;
	// Redirected before anything renders, so the engine's lines from every later step are dropped.
	// All report output goes to out, while errors and progress go to standard error.
	FILE* out = takeOverStandardOutput();
	if (o.probeWave > 0)
	{
		// A probe measures nothing else, applies no limit and always exits 0.
		probeWaveform(out, static_cast<unsigned>(o.probeWave - 1), o.probeKey);
		std::fflush(out);
		return 0;
	}

	Summary summary{out};
	std::vector<ProgramFigures> programs;
	std::vector<ProgramVerdict> verdicts;
	double medianSustained = 0.0, medianDecaying = 0.0;
	if (!o.wavesOnly)
	{
		std::vector<k1lib::SinglePreset> records;
		if (!loadSingles(records, o))
			return 2;
		FigureCache cache;
		// A missing cache file starts an empty cache; an existing file that fails to load stops
		// the run instead of being overwritten.
		if (!o.cache.empty() && access(o.cache.c_str(), F_OK) == 0 && !cache.load(o.cache))
		{
			std::fprintf(stderr, "contentreport: %s is not a figure cache of this report; delete it to start a new one\n", o.cache.c_str());
			return 2;
		}
		programs = measurePrograms(records, o.first, o.progress, o.cache.empty() ? nullptr : &cache);
		// The cache is saved right after measuring, before any limit is judged, so the figures are
		// kept even when the run then fails.
		if (!o.cache.empty() && !cache.save(o.cache))
		{
			std::fprintf(stderr, "contentreport: cannot write %s\n", o.cache.c_str());
			return 2;
		}
		// The programs are compared with each other once the whole range is measured, before the
		// medians and verdicts.
		compareProgramsWithEachOther(programs, records);
		std::vector<double> sustained, decaying;
		for (const ProgramFigures& p : programs)
			(p.decaying ? decaying : sustained).push_back(p.levelDb());
		// Medians are taken per class over the measured range only, so with --programs the level
		// limit compares programs within that range.
		medianSustained = median(sustained);
		medianDecaying = median(decaying);
		verdicts = judgePrograms(programs, medianSustained, medianDecaying);
		if (!o.summaryOnly)
		{
			printPrograms(out, programs, verdicts, o.failuresOnly);
			std::fprintf(out, "\n");
		}
		// The TSV is written even with --summary; a write failure ends the run with 2 before any
		// waveform is measured.
		if (!o.tsv.empty() && !writeTsv(o.tsv, programs, verdicts))
		{
			std::fprintf(stderr, "contentreport: cannot write %s\n", o.tsv.c_str());
			return 2;
		}
	}

	// Waveforms are measured in every run that is not a probe; without --waves-only the program
	// rows join them in the summary.
	const std::vector<SingleCycleFigures> cycles = measureSingleCycles(o.progress);
	const std::vector<SampledFigures> sampled = measureSampled();
	if (!o.summaryOnly)
	{
		printWaves(out, cycles, sampled, o.failuresOnly);
		std::fprintf(out, "\n");
	}

	// The summary table comes last, after the per-program and per-waveform listings.
	summary.header();
	if (!o.wavesOnly)
		summarisePrograms(summary, programs, medianSustained, medianDecaying);
	summariseWaves(summary, cycles, sampled);
	std::fprintf(out, "\n%s\n", summary.ok ? "All within the limits." : "Outside the limits: see the rows marked FAIL.");
	std::fflush(out);
	// Exit 1 means a counted summary row failed; failures listed against single programs do not
	// change the status unless their summary row fails.
	return summary.ok ? 0 : 1;
}
