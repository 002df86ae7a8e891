/*
 * Parses the bank description text into banks of singles, one line at a time, through Reader.
 * Reader keeps the bank list, whose last bank receives each new single, along with a map of
 * presets and the current line number used in messages. Text after '#' is a comment and becomes
 * the single's words. A line starting "preset NAME =" defines tokens that can be used later as
 * @NAME, "bank ID Title | theme" starts a bank, and every other line is a single. Errors are
 * collected with file and line and parsing continues; parseDescription succeeds only when it added
 * no errors.
 */
#include "description.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace bankgen
{
	namespace
	{
		// Signed parameters are stored as 50 plus the value, so -50..50 becomes 0..100.
		constexpr int Center = 50; // stored value of a signed zero

		std::string trim(const std::string& s)
		{
			const size_t a = s.find_first_not_of(" \t\r");
			if (a == std::string::npos)
				return {};
			const size_t b = s.find_last_not_of(" \t\r");
			return s.substr(a, b - a + 1);
		}

		// getline drops a final empty field, so a trailing separator adds one back: "a|" gives
		// {"a", ""}. An empty string gives no parts.
		std::vector<std::string> split(const std::string& s, char sep)
		{
			std::vector<std::string> parts;
			std::string part;
			std::istringstream in(s);
			while (std::getline(in, part, sep))
				parts.push_back(trim(part));
			if (!s.empty() && s.back() == sep)
				parts.emplace_back();
			return parts;
		}

		std::vector<std::string> words(const std::string& s)
		{
			std::vector<std::string> list;
			std::istringstream in(s);
			std::string w;
			while (in >> w)
				list.push_back(w);
			return list;
		}

		// A whole decimal number with an optional sign.
		bool toInt(const std::string& s, int& value)
		{
			// strtol must consume the whole string, and the value must lie within ±1000. "+7"
			// passes, while "7x" and "" fail.
			if (s.empty())
				return false;
			char* end = nullptr;
			const long v = std::strtol(s.c_str(), &end, 10);
			if (*end != '\0' || v < -1000 || v > 1000)
				return false;
			value = static_cast<int>(v);
			return true;
		}

		// For example, "1,,2" fails because the empty middle part is not a number.
		bool toInts(const std::string& s, std::vector<int>& values, size_t minCount, size_t maxCount)
		{
			values.clear();
			for (const auto& part : split(s, ','))
			{
				int v;
				if (!toInt(part, v))
					return false;
				values.push_back(v);
			}
			return values.size() >= minCount && values.size() <= maxCount;
		}

		bool inRange(int v, int lo, int hi)
		{
			return v >= lo && v <= hi;
		}

		// These are the values a source keeps when its tokens do not set them. Coarse 84 is the
		// base that the +n and -n tokens offset.
		k1lib::SingleSource defaultSource()
		{
			k1lib::SingleSource s;
			s.wave = 0;
			s.coarse = 84;
			s.fine = Center;
			s.keyTrack = true;
			s.vibABend = true;
			s.pressureToFreq = false;
			s.velCurve = 0;
			s.envLevel = 100;
			s.envDelay = 0;
			s.envAttack = 0;
			s.envDecay = 50;
			s.envSustain = 80;
			s.envRelease = 30;
			s.levelModVel = Center;
			s.levelModPressure = Center;
			s.levelModKeyScale = Center;
			s.timeModVel = Center;
			s.timeModKeyScale = Center;
			s.freqKeyScaleToFreq = Center;
			return s;
		}

		k1lib::SinglePreset defaultSingle()
		{
			k1lib::SinglePreset p;
			p.volume = 80;
			p.polyMode = 0;
			p.sourceMode = 0;
			p.ampModS1S2 = 0;
			p.ampModS3S4 = 0;
			p.pressureToFreq = Center;
			p.vibratoDepth = Center;
			p.pressureToVibrato = Center;
			p.pitchBendDepth = 2;
			p.lfoSpeed = 30;
			p.lfoShape = 0;
			p.keyScaleCurve = 0;
			p.vibWheelMode = 0;
			p.autoBendDepth = Center;
			p.autoBendTime = 0;
			p.velToDepth = Center;
			p.autoBendKeyScaleToTime = Center;
			return p;
		}

		class Reader
		{
		public:
			Reader(std::vector<DescribedBank>& banks, std::vector<std::string>& errors, const std::string& file)
				: m_banks(banks)
				, m_errors(errors)
				, m_file(file)
			{
			}

			// The prefix tests include the trailing space, so a bare "bank" or a name such as
			// "presetX" is read as a single.
			void line(const std::string& raw, int number)
			{
				m_line = number;
				std::string text = raw;
				std::string comment;
				const size_t hash = text.find('#');
				if (hash != std::string::npos)
				{
					comment = trim(text.substr(hash + 1));
					text = text.substr(0, hash);
				}
				text = trim(text);
				if (text.empty())
					return;
				if (text.compare(0, 7, "preset ") == 0)
					preset(text.substr(7));
				else if (text.compare(0, 5, "bank ") == 0)
					bank(text.substr(5));
				else
					single(text, comment);
			}

		private:
			void error(const std::string& message) { m_errors.push_back(m_file + ":" + std::to_string(m_line) + ": " + message); }

			// Tokens are expanded when the preset is defined. A preset can therefore use presets
			// defined above it but not those below, and redefining one is an error.
			void preset(const std::string& text)
			{
				const size_t eq = text.find('=');
				const std::string name = eq == std::string::npos ? std::string() : trim(text.substr(0, eq));
				if (name.empty() || name.find(' ') != std::string::npos)
					return error("a preset needs a one-word name and '='");
				if (m_presets.count(name))
					return error("preset @" + name + " is defined twice");
				std::vector<std::string> tokens;
				if (!expand(words(text.substr(eq + 1)), tokens))
					return;
				m_presets[name] = tokens;
			}

			// Exactly one '|' is required. The id is the first word, and the title is everything
			// after it up to the '|'.
			void bank(const std::string& text)
			{
				const auto parts = split(text, '|');
				const auto head = words(parts[0]);
				if (head.size() < 2 || parts.size() != 2)
					return error("a bank line is: bank ID Title | theme");
				DescribedBank b;
				b.id = head[0];
				b.title = trim(parts[0].substr(parts[0].find(head[0]) + head[0].size()));
				b.theme = parts[1];
				m_banks.push_back(b);
			}

			// Replaces every @preset by its tokens.
			bool expand(const std::vector<std::string>& in, std::vector<std::string>& out)
			{
				for (const auto& t : in)
				{
					if (t[0] != '@')
					{
						out.push_back(t);
						continue;
					}
					const auto it = m_presets.find(t.substr(1));
					if (it == m_presets.end())
					{
						error("unknown preset " + t);
						return false;
					}
					out.insert(out.end(), it->second.begin(), it->second.end());
				}
				return true;
			}

			// A missing name, bad name length or wrong group count stops the single from being
			// added. Bad tokens, a missing waveform and missing words are reported, but the single
			// is still added with its other values.
			void single(const std::string& text, const std::string& comment)
			{
				if (m_banks.empty())
					return error("a single before the first bank line");
				const size_t colon = text.find(':');
				if (colon == std::string::npos)
					return error("a single is: NAME : COMMON | S1 | S2 [| S3 | S4]");
				const std::string name = trim(text.substr(0, colon));
				const auto groups = split(text.substr(colon + 1), '|');

				DescribedSingle d;
				d.line = m_line;
				d.words = comment;
				k1lib::SinglePreset& p = d.single;
				p = defaultSingle();
				if (name.empty() || name.size() > 10)
					return error("the name \"" + name + "\" must have 1 to 10 characters");
				// strncpy pads a shorter name with NULs up to 10. A 10-character name leaves no
				// terminator.
				std::strncpy(p.name, name.c_str(), 10);
				if (groups.size() != 3 && groups.size() != 5)
					return error("\"" + name + "\" needs two or four source groups");
				if (comment.empty())
					error("\"" + name + "\" has no words on its sound after '#'");

				const bool four = groups.size() == 5;
				p.sourceMode = four ? 1 : 0;
				std::vector<std::string> tokens;
				if (!expand(words(groups[0]), tokens))
					return;
				for (const auto& t : tokens)
					if (!commonToken(p, t))
						error("\"" + name + "\": unknown or out-of-range common token '" + t + "'");

				for (size_t g = 1; g < groups.size(); ++g)
				{
					// Group 1 after the colon is S1, so the source index is g - 1.
					const int index = static_cast<int>(g) - 1;
					k1lib::SingleSource s = defaultSource();
					bool hasWave = false, muted = false;
					tokens.clear();
					if (!expand(words(groups[g]), tokens))
						return;
					for (const auto& t : tokens)
						if (!sourceToken(s, t, hasWave, muted))
							error("\"" + name + "\" S" + std::to_string(g) + ": unknown or out-of-range token '" + t + "'");
					if (!hasWave)
						error("\"" + name + "\" S" + std::to_string(g) + ": no waveform");
					p.sources[index] = s;
					p.sourceMute[index] = muted;
				}
				if (!four)
				{
					// S3 and S4 stay a quiet octave layer for whoever switches the single to four sources.
					p.sources[2] = p.sources[0];
					p.sources[3] = p.sources[1];
					// For example, coarse 84 becomes 96, one octave up, capped at 127, and an
					// envelope level of 100 becomes 60.
					p.sources[2].coarse = std::min(127, p.sources[2].coarse + 12);
					p.sources[2].envLevel = std::min(p.sources[2].envLevel, 60);
					p.sources[3].envLevel = std::min(p.sources[3].envLevel, 60);
				}
				m_banks.back().singles.push_back(d);
			}

			// A token is either a bare word or key=arg. Unknown or out-of-range tokens return
			// false, and a failing vib or ab token may already have stored some of its values.
			bool commonToken(k1lib::SinglePreset& p, const std::string& t)
			{
				std::vector<int> v;
				int n;
				const size_t eq = t.find('=');
				const std::string key = eq == std::string::npos ? t : t.substr(0, eq);
				const std::string arg = eq == std::string::npos ? std::string() : t.substr(eq + 1);
				auto offset = [](int depth) { return static_cast<uint8_t>(Center + depth); };

				if (t == "poly1" || t == "poly2" || t == "solo")
					p.polyMode = t == "poly1" ? 0 : (t == "poly2" ? 1 : 2);
				else if (t == "am12")
					p.ampModS1S2 = 1;
				else if (t == "am34")
					p.ampModS3S4 = 1;
				else if (t == "wspeed")
					p.vibWheelMode = 1;
				else if (t[0] == 'v' && eq == std::string::npos && toInt(t.substr(1), n) && inRange(n, 0, 99))
					p.volume = static_cast<uint8_t>(n);
				else if (key == "vib")
				{
					// The form is vib=depth,speed[,shape], and the shape defaults to tri (0). For
					// example, "vib=-10,40,sq" stores depth 40, speed 40 and shape 2.
					const auto parts = split(arg, ',');
					int shape = 0;
					if (parts.size() == 3)
					{
						const char* shapes[] = {"tri", "saw", "sq", "rnd"};
						shape = -1;
						for (int i = 0; i < 4; ++i)
							if (parts[2] == shapes[i])
								shape = i;
						if (shape < 0)
							return false;
					}
					if (parts.size() < 2 || parts.size() > 3 || !toInt(parts[0], n) || !inRange(n, -50, 50))
						return false;
					p.vibratoDepth = offset(n);
					if (!toInt(parts[1], n) || !inRange(n, 0, 100))
						return false;
					p.lfoSpeed = static_cast<uint8_t>(n);
					p.lfoShape = shape;
				}
				else if ((key == "pv" || key == "pf") && toInt(arg, n) && inRange(n, -50, 50))
					(key == "pv" ? p.pressureToVibrato : p.pressureToFreq) = offset(n);
				else if (key == "bend" && toInt(arg, n) && inRange(n, 0, 12))
					p.pitchBendDepth = n;
				else if (key == "ks" && toInt(arg, n) && inRange(n, 1, 5))
					p.keyScaleCurve = n - 1;
				else if (key == "ab" && toInts(arg, v, 2, 4) && inRange(v[0], -50, 50) && inRange(v[1], 0, 100))
				{
					// The form is ab=depth,time[,vel[,keytime]]. Missing values become 0, which is
					// stored as 50.
					v.resize(4, 0);
					if (!inRange(v[2], -50, 50) || !inRange(v[3], -50, 50))
						return false;
					p.autoBendDepth = offset(v[0]);
					p.autoBendTime = static_cast<uint8_t>(v[1]);
					p.velToDepth = offset(v[2]);
					p.autoBendKeyScaleToTime = offset(v[3]);
				}
				else
					return false;
				return true;
			}

			// hasWave and muted are set for the caller, which needs them per source group.
			static bool sourceToken(k1lib::SingleSource& s, const std::string& t, bool& hasWave, bool& muted)
			{
				std::vector<int> v;
				int n;
				const size_t eq = t.find('=');
				const std::string key = eq == std::string::npos ? t : t.substr(0, eq);
				const std::string arg = eq == std::string::npos ? std::string() : t.substr(eq + 1);
				// The result of depth is returned directly, so an out-of-range depth token fails
				// the whole token.
				auto depth = [&](int& field)
				{
					if (!toInt(arg, n) || !inRange(n, -50, 50))
						return false;
					field = Center + n;
					return true;
				};

				if (t == "novib")
					s.vibABend = false;
				else if (t == "pb")
					s.pressureToFreq = true;
				else if (t == "mute")
					muted = true;
				else if (eq == std::string::npos && t[0] == 'w' && toInt(t.substr(1), n) && inRange(n, 1, 256))
				{
					s.wave = static_cast<uint8_t>(n - 1);
					hasWave = true;
				}
				else if (eq == std::string::npos && (t[0] == '+' || t[0] == '-') && toInt(t, n) && inRange(84 + n, 0, 127))
					s.coarse = 84 + n;
				else if (eq == std::string::npos && t[0] == 'f' && t.size() > 1 && (t[1] == '+' || t[1] == '-') && toInt(t.substr(1), n) &&
					inRange(n, -50, 50))
					s.fine = Center + n;
				else if (eq == std::string::npos && t[0] == 'L' && toInt(t.substr(1), n) && inRange(n, 0, 100))
					s.envLevel = n;
				else if (key == "fix" && toInt(arg, n) && inRange(n + 24, 0, 127))
				{
					s.keyTrack = false;
					s.coarse = n + 24;
				}
				else if (key == "e" && toInts(arg, v, 4, 4) && std::all_of(v.begin(), v.end(), [](int x) { return inRange(x, 0, 100); }))
				{
					s.envAttack = v[0];
					s.envDecay = v[1];
					s.envSustain = v[2];
					s.envRelease = v[3];
				}
				else if (key == "dl" && toInt(arg, n) && inRange(n, 0, 100))
					s.envDelay = n;
				else if (key == "vc" && toInt(arg, n) && inRange(n, 1, 8))
					s.velCurve = n - 1;
				else if (key == "vl")
					return depth(s.levelModVel);
				else if (key == "vt")
					return depth(s.timeModVel);
				else if (key == "kl")
					return depth(s.levelModKeyScale);
				else if (key == "kt")
					return depth(s.timeModKeyScale);
				else if (key == "kf")
					return depth(s.freqKeyScaleToFreq);
				else if (key == "pl")
					return depth(s.levelModPressure);
				else
					return false;
				return true;
			}

			// References to the caller's vectors, so banks and errors appear there as lines are
			// read.
			std::vector<DescribedBank>& m_banks;
			std::vector<std::string>& m_errors;
			std::string m_file;
			int m_line = 0;
			std::map<std::string, std::vector<std::string>> m_presets;
		};
	}

	bool parseDescription(
		std::vector<DescribedBank>& banks, std::vector<std::string>& errors, const std::string& text, const std::string& fileName)
	{
		// Banks are replaced but errors are appended. Success therefore means that no new error
		// was added, even if errors already held some.
		banks.clear();
		const size_t before = errors.size();
		Reader reader(banks, errors, fileName);
		std::istringstream in(text);
		std::string line;
		int number = 0;
		// Lines are numbered from 1 for the messages.
		while (std::getline(in, line))
			reader.line(line, ++number);
		return errors.size() == before;
	}

	bool readDescription(std::vector<DescribedBank>& banks, std::vector<std::string>& errors, const std::string& path)
	{
		// In binary mode a '\r' at line ends is kept, and trim removes it later.
		std::ifstream in(path, std::ios::binary);
		if (!in)
		{
			errors.push_back(path + ": cannot read the file");
			return false;
		}
		std::ostringstream text;
		text << in.rdbuf();
		return parseDescription(banks, errors, text.str(), path);
	}
}
