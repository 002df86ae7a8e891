// The sound families of the factory singles. Each family is a handful of voicings (templates); every
// instance takes the next waveforms of the family's pools and varies tuning, envelopes and depths a little.
// Waveform numbers are written as the display names count them (1..256).

#include "design.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace bankgen
{
	namespace
	{
		// Lists first..last with both ends included, so span(14, 39) holds 26 numbers; when first
		// is greater than last the list is empty.
		std::vector<int> span(int first, int last)
		{
			std::vector<int> v;
			for (int i = first; i <= last; ++i)
				v.push_back(i);
			return v;
		}

		// Takes the first list by value, so the caller's list is left alone, and appends the
		// second after it; the result keeps a's numbers in front of b's.
		std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
		{
			a.insert(a.end(), b.begin(), b.end());
			return a;
		}
	}

	// Holds all the state a Designer keeps between calls of make: the waveform pools, the naming
	// counters, the names already given and the record of used waveforms. Because all of it
	// persists, both the sound and the name of a single depend on every single the same Designer
	// made before it, in any family.
	struct Designer::Impl
	{
		// --- waveform pools
		Pool padMain{join(span(14, 39), {73, 44, 185, 204, 75, 144, 145, 186, 146, 187, 188, 189, 190})};
		Pool padLayer{join({235, 238}, span(243, 250))};
		// The sines pool is drawn by pad, choir, piano, epiano, mallet, bell, drum and lead
		// voicings. Which sine a single gets therefore depends on the order of make calls across
		// all of those families.
		Pool sines{span(1, 13)};
		Pool stringMain{{42, 43, 85, 84, 149, 44, 235}};
		// All four numbers fall in 205..234, which isLooped reports as play-once; each use gives
		// them sustain 0 as a short bow attack ahead of the sustained sources.
		Pool stringAttack{{222, 221, 224, 223}};
		Pool choirMain{{131, 132, 238}};
		Pool pianoMain{{45, 86, 87, 88, 89, 90, 91, 92, 150, 151, 46, 93}};
		// 256 lies outside isLooped's play-once ranges while the other three lie inside; every
		// hammer source is given sustain 0, so it fades either way.
		Pool pianoHammer{{227, 225, 256, 226}};
		Pool epMain{{47, 48, 49, 94, 95, 96, 152, 153, 154, 155}};
		Pool epTine{{67, 166, 167, 168}};
		Pool clavMain{{50, 97, 156, 191, 98, 157, 158}};
		Pool malletMain{{51, 99, 159, 69, 203, 172, 173, 66, 164, 165, 178, 179, 180, 129, 130, 182, 71, 127, 128, 181}};
		Pool bellMain{{121, 122, 123, 169, 170, 171}};
		Pool organMain{{72, 135, 136, 137, 138, 141, 139, 140, 183, 184, 133, 134}};
		Pool brassMain{{41, 76, 77, 78, 79, 80, 81, 147, 148, 82, 83}};
		Pool saws{span(14, 32)};
		Pool windMain{{63, 64, 116, 117, 118, 119, 120, 65, 115, 198, 199, 236, 237}};
		// Each chiff source gets sustain 0 and noVibrato, so it is only heard as the start of the
		// note.
		Pool windChiff{{229, 231, 239, 230, 232}};
		// Holds the looped guitar waveforms followed by the play-once ones 214..218; guitar()
		// checks isLooped on what it draws here to decide whether it also needs a body waveform.
		Pool guitarMain{{52, 100, 53, 54, 101, 102, 103, 214, 215, 216, 217, 218, 241}};
		// Exactly the looped entries of guitarMain, so a body drawn from here keeps sounding while
		// a key is held.
		Pool guitarBody{{52, 100, 53, 54, 101, 102, 103, 241}};
		Pool pluckMain{{68, 174, 200, 124, 175, 201, 125, 176, 177, 202}};
		Pool bassMain{{55, 56, 104, 57, 59, 160, 161, 162, 192, 193, 58, 163, 194, 195, 60, 107, 196, 197, 61, 62, 111,
			112, 105, 106, 108, 109, 110, 113, 114, 242}};
		// All three numbers are play-once, and bass() uses them only at sustain 0 as the note's
		// attack.
		Pool bassAttack{{220, 219, 209}};
		Pool leadMain{{74, 142, 143, 14, 33, 15, 34, 16, 35, 36, 37, 39, 38, 185, 189, 204}};
		Pool drumPiece{{205, 206, 207, 208, 209, 210, 211, 212, 213, 70, 126, 251, 252, 254, 234}};
		Pool fxMain{{40, 239, 243, 244, 245, 246, 247, 248, 249, 250, 254, 255, 256, 13}};
		// All four numbers are play-once (234 and 251..253), which is why fx case 0 gives them a
		// slow envelope of their own.
		Pool fxShot{{234, 251, 252, 253}};

		// --- names: stems per family; repeats get a number
		std::map<Family, std::vector<const char*>> stems{
			{Family::Pad, {"Velvet Sky", "Dusk Glow", "Nimbus", "Amber Haze", "Slow Tide", "Soft Dune", "Ember Pad",
				"Moss Pad", "Halo Drift", "Quiet Arc", "Lumen Pad", "Fog Bank", "Silk Cloud", "Warm Vault",
				"Still Lake", "Cirrus", "Low Dawn", "Polar Mist", "Tea Light", "Harbor Pad"}},
			{Family::Strings, {"Gut Bows", "Long Bows", "Hall Bows", "Cello Room", "Silk Bows", "Tutti Sect",
				"Viola Haze", "Rosin Line", "Bow Swell", "Arco Glow", "Wide Bows", "Soft Tutti", "Low Arco",
				"High Arco", "Bow Velvet", "Nave Bows"}},
			{Family::Choir, {"Airy Vox", "Hush Choir", "Vowel Oo", "Vowel Ee", "Monk Hum", "Chapel Vox", "Breath Vox",
				"Alto Mist", "Hum Field", "Vox Drift", "Night Vox", "Open Oh"}},
			{Family::Piano, {"Oak Grand", "Brite Keys", "Felt Piano", "Hall Grand", "Upright 88", "Parlor",
				"Studio Pno", "Hammer Key", "Dark Grand", "Rag Piano", "Salon Keys", "Stage Pno"}},
			{Family::EPiano, {"Tine Glass", "Soft Tines", "Reed Keys", "Suitcase", "Chorus EP", "Bell Tines",
				"Mellow EP", "Warm Reeds", "Tine Mist", "Crystal EP", "Smoky EP", "Velvet EP"}},
			{Family::Clav, {"Funk Clav", "Wah Keys", "Pluck Clav", "Harpsi", "Baroque", "Court Keys", "Quill Keys",
				"Jangle", "Snap Clav", "Rubber Clv"}},
			{Family::Mallet, {"Vibe Room", "Marimbula", "Xylo Pop", "Glock Star", "Thumb Keys", "Steel Pan",
				"Log Talk", "Wood Keys", "Bamboo", "Toy Mallet", "Pan Island", "Soft Malet"}},
			{Family::Bell, {"Temple", "Glass Bell", "Bell Tower", "Tube Chime", "Gamelan", "Ring Bell", "Chime Tree",
				"Ice Bells", "Gong Mist", "Brass Bell", "Star Chime", "Prayer"}},
			{Family::Organ, {"Drawbar 8", "Perc Organ", "Bar Organ", "Sine Organ", "Chapel Org", "Reed Organ"}},
			{Family::Brass, {"Synbrass", "Brass Pad", "Fanfare", "Poly Brass", "Saw Brass", "Stab Brass"}},
			{Family::Wind, {"Wood Flute", "Pan Pipes", "Clarinet", "Oboe Solo", "Shaku", "Blues Harp", "Reed Duo",
				"Breathy", "Bamboo Fl", "Ocarina", "Piccolo", "Alto Fl"}},
			{Family::Guitar, {"Fuzz Lead", "Power Gtr", "Slide Gtr", "Twang", "Crunch Ld"}},
			{Family::Pluck, {"Harp Glide", "Koto Yard", "Sitar Drn", "Pizz Sect", "Zither", "Dulcimer", "Lute",
				"Shamisen", "Oud Lines", "Bouzouki", "Guzheng", "Tanpura"}},
			{Family::Bass, {"Mono Bass", "Acid Line", "Rubber Bs", "Growl Bs", "Sub Bass", "Deep Thump", "Funk Bass",
				"Saw Bass"}},
			{Family::Lead, {"Solo Saw", "Square Ld", "Whistle", "Sync Lead", "Mono Lead", "Brassy Ld", "Soft Lead",
				"Chiptune", "Fifth Lead", "Portal", "Sine Ld", "Wire Lead"}},
			{Family::Drum, {"Kit Hit", "Tom Set", "Brush Loop", "Big Hit", "Perc Keys", "Snare Roll", "Groove Box",
				"Full Kit"}},
			{Family::Fx, {"Wind Howl", "Robots", "Sci Lab", "Ghost Ring", "Glitch", "Storm", "Sonar", "Laser",
				"Static", "Swarm", "Space Door", "Alarm", "Rain Stick", "Metal Box", "Time Warp", "Drip Cave"}},
		};
		// Instrument names by waveform: a single built on one of these is named after it.
		struct NameGroup
		{
			// The waveform numbers that share the stems below, written as display numbers like
			// nameWave.
			std::vector<int> waves;
			// Stems handed out in turn to singles named after any waveform in this group.
			std::vector<const char*> stems;
		};
		// nameFor stops looking once it has a stem, so if a waveform number were listed in two
		// groups, the earlier group would win.
		const std::vector<NameGroup> waveNames{
			{{63}, {"Wood Flute", "Alto Fl"}}, {{64, 237}, {"Pan Pipes", "Pan Breath"}}, {{116, 117}, {"Clarinet", "Clari Soft"}},
			{{118, 119}, {"Oboe Solo", "Oboe Reed"}}, {{120, 236}, {"Shaku", "Shaku Air", "Bamboo Fl"}},
			{{65, 115, 198, 199}, {"Blues Harp", "Mouth Harp", "Harmonica"}},
			{{55, 56, 104}, {"Upright Bs", "Wood Bass"}}, {{57, 59, 160, 161, 162, 192, 193}, {"Digi Bass", "Chip Bass"}},
			{{58, 163, 194, 195}, {"Picked Bs", "Plectrum"}}, {{60, 107, 196, 197}, {"Round Bs", "Fingered"}},
			{{61, 62, 111, 112}, {"Fretless", "Mwah Bass"}}, {{105, 106, 242}, {"Pull Bass", "Pop Pull"}},
			{{108, 109, 110}, {"Slap Pop", "Thumb Slap"}}, {{113, 114}, {"Synth Bs", "Seq Bass"}},
			{{52, 100, 216}, {"Nylon Str", "Classic Gt"}}, {{53, 54, 101, 217}, {"Steel Str", "Folk Gtr"}},
			{{102, 103, 214}, {"Clean Gtr", "Bright Gtr"}}, {{215}, {"Mute Gtr", "Palm Mute"}}, {{218}, {"Harmonics"}},
			{{241}, {"Gtr Loop", "Strum Bed"}},
			{{68, 174, 200}, {"Harp Glide", "Lyre"}}, {{124, 175, 201}, {"Koto Yard", "Zither"}},
			{{125, 176, 177, 202}, {"Sitar Drn", "Tanpura", "Oud Lines"}},
			{{51, 99, 159}, {"Vibe Room", "Soft Malet"}}, {{69, 203}, {"Marimbula", "Wood Keys"}},
			{{172, 173}, {"Xylo Pop", "Bamboo"}}, {{66, 164, 165}, {"Glock Star", "Toy Mallet"}},
			{{178, 179, 180}, {"Thumb Keys", "Kalim Drop"}}, {{129, 130, 182}, {"Steel Pan", "Pan Island"}},
			{{71, 127, 128, 181}, {"Log Talk", "Slit Drum"}},
			{{41, 76, 77}, {"Soft Horns", "Horn Call"}}, {{78, 79, 80, 81, 147, 148}, {"Horn Sect", "Big Band", "Brass Hit"}},
			{{82, 83, 228}, {"Bright Tpt", "Muted Tpt", "Flugel"}},
			{{72, 135}, {"Jazz Org", "Tonewheel"}}, {{136, 141}, {"Rock Organ", "Click Org"}}, {{137, 138}, {"Gospel Org", "Full Stops"}},
			{{139, 140, 183, 184}, {"Church Org", "Pipe Loft", "Nave Pipes"}}, {{133, 134}, {"Musette", "Squeeze"}},
			{{50, 97, 156, 191}, {"Funk Clav", "Snap Clav", "Wah Keys"}}, {{98, 157, 158}, {"Harpsi", "Baroque", "Quill Keys"}},
			{{205}, {"Kick Room", "Deep Kick"}}, {{206}, {"Snare Crk", "Wood Snare"}}, {{207}, {"Tight Snr"}}, {{208}, {"E Snare"}},
			{{209}, {"Rim Click", "Side Stick"}}, {{210, 252}, {"Tom Roll", "Floor Tom"}}, {{70, 126}, {"E Tom", "Disco Tom"}},
			{{211, 254}, {"Hat Tick", "Open Hat"}}, {{212, 255}, {"Crash Cym", "Crash Wash"}}, {{213}, {"Ride Bell", "Ride Ping"}},
			{{251}, {"Rev Snare"}}, {{234}, {"Clap Noise", "Noise Hit"}},
		};
		// Keyed by the address of a group inside waveNames; this works because waveNames is const
		// and never resized. For wave 63 the first two singles get "Wood Flute" and "Alto Fl", and
		// the third gets "Wood Flute" again, which nameFor then turns into "Wood Flu 2".
		std::map<const NameGroup*, unsigned> groupUses;
		// make resets this to 0 before each voicing. The voicings that set it choose a waveform
		// name; pad, strings, choir, piano, epiano, bell, lead and fx never touch it, so they
		// always take family names.
		int nameWave = 0;	// the waveform the current single is named after, 0 for a family name

		// How many singles each family has had; the map default of 0 makes the first instance v =
		// 0, and make raises it only after the single is built and named.
		std::map<Family, unsigned> instances;
		// A separate counter from instances: it moves only when the family's stem list is used, so
		// the family stems are dealt in order to the singles not named after a waveform.
		std::map<Family, unsigned> familyNames;
		// Shared by all families, so a stem found under two families (such as "Harp Glide" as both
		// a Pluck stem and a wave name) still gets a numbered second copy.
		std::set<std::string> usedNames;
		// Indexed by the preset's wave field, 0..255, which is one less than the display number;
		// unusedWaves adds the 1 back.
		bool usedWave[256] = {};

		// Picks a stem, then numbers it until the name is unused and records it. It must run after
		// the voicing, because the voicing is what sets nameWave.
		std::string nameFor(Family family)
		{
			std::string stem;
			// Scans every group, but only the first match takes a stem and advances its group's
			// counter; any later match is skipped by the empty check.
			for (const auto& group : waveNames)
				for (int w : group.waves)
					if (w == nameWave && stem.empty())
						stem = group.stems[groupUses[&group]++ % group.stems.size()];
			// Reached when nameWave is 0 or no group lists it; the family's list is then walked in
			// turn.
			if (stem.empty())
			{
				const auto& list = stems[family];
				stem = list[familyNames[family]++ % list.size()];
			}
			std::string name = stem;
			// Rebuilds the name from the stem on every pass, so only the number changes: a used
			// "Nimbus" becomes "Nimbus 2", and if that is taken too, "Nimbus 3".
			for (int k = 2; usedNames.count(name); ++k)
			{
				// "Stem 2"; else the stem closed up ("DigiBass 2"); else cut short ("Bell Tow 2")
				const std::string suffix = " " + std::to_string(k);
				std::string closed;
				for (char c : stem)
					if (c != ' ')
						closed += c;
				// With a two-character suffix and a ten-character limit: "Tea Light" is 9+2 = 11,
				// too long, but closed up it is "TeaLight" at 8+2 = 10, giving "TeaLight 2".
				if (stem.size() + suffix.size() <= 10)
					name = stem;
				else if (closed.size() + suffix.size() <= 10)
					name = closed;
				else
				{
					// "Bell Tower" closed up is still 9+2 = 11, so it is cut to 10-2 = 8
					// characters, "Bell Tow", which gives "Bell Tow 2".
					name = stem.substr(0, 10 - suffix.size());
					// A cut that ends on a blank would otherwise leave two blanks before the
					// number; with " 10", "Breath Vox" cuts to "Breath " and becomes "Breath 10".
					while (!name.empty() && name.back() == ' ')
						name.pop_back();
				}
				name += suffix;
			}
			// Recorded before returning, so every later call, in any family, sees this name as
			// taken.
			usedNames.insert(name);
			return name;
		}

		// Each voicing gets the shared Rng and the family's instance number v and picks a voicing
		// from v modulo its number of voicings, so successive singles of a family go through the
		// voicings in turn.
		Patch pad(Rng& r, unsigned v);
		Patch strings(Rng& r, unsigned v);
		Patch choir(Rng& r, unsigned v);
		Patch piano(Rng& r, unsigned v);
		Patch epiano(Rng& r, unsigned v);
		Patch clav(Rng& r, unsigned v);
		Patch mallet(Rng& r, unsigned v);
		Patch bell(Rng& r, unsigned v);
		Patch organ(Rng& r, unsigned v);
		Patch brass(Rng& r, unsigned v);
		Patch wind(Rng& r, unsigned v);
		Patch guitar(Rng& r, unsigned v);
		Patch pluck(Rng& r, unsigned v);
		Patch bass(Rng& r, unsigned v);
		Patch lead(Rng& r, unsigned v);
		Patch drum(Rng& r, unsigned v);
		Patch fx(Rng& r, unsigned v);
	};

	// ---------------------------------------------------------------- sustained families

	Patch Designer::Impl::pad(Rng& r, unsigned v)
	{
		// Drawn before the switch, so every pad voicing draws one padMain waveform even before any
		// extra draws in its case.
		const int w = padMain.take();
		// S1 and S2 are tuned d steps apart in opposite directions; with d = 3 they sit at -3 and
		// +3, six steps apart.
		const int d = r.range(2, 5);	// detune in fine steps
		const int a = r.range(32, 42), s = r.range(80, 92), rel = r.range(48, 60);
		Patch p;
		p.vibrato(r.range(2, 5), r.range(20, 32)).volume(r.range(78, 90)).pressure(0, r.range(5, 12));
		// v = 0, 4, 8 take case 0, v = 1, 5 take case 1, and so on.
		switch (v % 4)
		{
		case 0:
			p.two(Src(w).fine(-d).env(a, 55, s, rel).vel(1, 15), Src(padMain.take()).fine(d).env(a + 3, 55, s, rel).vel(1, 15));
			break;
		case 1:
			// S1 and S2 play the same waveform detuned against each other, S3 adds a softer second
			// pad waveform an octave up that falls with key, and S4 adds a layer waveform with a
			// slower attack.
			p.four(Src(w).fine(-d).env(a, 55, s, rel).vel(1, 15), Src(w).fine(d).env(a, 55, s, rel).vel(1, 15),
				Src(padMain.take()).semi(12).level(72).env(a + 6, 60, s - 10, rel).keyLevel(-10),
				Src(padLayer.take()).level(76).env(a + 8, 60, s, rel + 5).vel(5, 20));
			break;
		case 2:
			p.two(Src(padLayer.take()).level(82).env(a + 4, 60, s, rel).vel(5, 20), Src(w).fine(d).env(a, 55, s, rel).vel(1, 15));
			break;
		default:
			// The octave sine in S3 starts after a random delay of 20..35 with a slower attack,
			// and S4's level drops as pressure rises.
			p.four(Src(w).fine(-d).env(a, 55, s, rel).vel(1, 15), Src(padMain.take()).fine(d).env(a, 55, s, rel).vel(1, 15),
				Src(sines.take()).semi(12).level(65).delay(r.range(20, 35)).env(a + 10, 60, s, rel),
				Src(padLayer.take()).level(70).env(a + 5, 60, s, rel).pressLevel(-25));
			break;
		}
		return p;
	}

	Patch Designer::Impl::strings(Rng& r, unsigned v)
	{
		// Strings never set nameWave, so they always take Strings stems.
		const int w = stringMain.take();
		const int a = r.range(28, 40), rel = r.range(42, 52);
		Patch p;
		p.vibrato(r.range(4, 7), r.range(26, 34)).pressure(0, r.range(8, 15)).volume(r.range(80, 92));
		switch (v % 4)
		{
		case 0:
			p.two(Src(w).fine(-2).env(a, 55, 90, rel).vel(1, 20), Src(stringMain.take()).fine(3).env(a + 2, 55, 88, rel).vel(1, 20));
			break;
		case 1:
			// S1 is a play-once bow attack at sustain 0; S2..S4 carry the sustained tone, with S3
			// an octave down.
			p.four(Src(stringAttack.take()).level(72).env(0, 30, 0, 20).vel(2, 40),
				Src(w).env(a - 6, 55, 90, rel).vel(1, 20),
				Src(stringMain.take()).semi(-12).level(74).env(a, 55, 85, rel),
				Src(saws.take()).fine(4).level(66).env(a + 4, 55, 80, rel).keyLevel(-10));
			break;
		case 2:
			p.two(Src(saws.take()).fine(-4).level(78).env(a + 4, 60, 85, rel).vel(1, 20), Src(w).fine(2).env(a, 55, 90, rel).vel(1, 20));
			break;
		default:
			// a solo line: vibrato fades in behind a silent auto bend
			p.two(Src(w).env(a - 10, 55, 92, rel - 8).vel(2, 30).pressureBend(), Src(stringAttack.take()).level(60).env(0, 28, 0, 20).noVibrato())
				.autoBend(0, 45).vibrato(r.range(7, 9), 30).poly(2).pressure(2, 10);
			break;
		}
		return p;
	}

	Patch Designer::Impl::choir(Rng& r, unsigned v)
	{
		// Two of the three voicings draw a second choirMain waveform, so the pool moves one or two
		// places per choir single.
		const int w = choirMain.take();
		const int a = r.range(30, 42);
		Patch p;
		p.vibrato(r.range(4, 6), r.range(24, 30)).volume(r.range(82, 92));
		switch (v % 3)
		{
		case 0:
			p.two(Src(w).fine(-3).env(a, 60, 90, 50).vel(1, 15), Src(choirMain.take()).fine(4).env(a + 3, 60, 88, 50).vel(1, 15));
			break;
		case 1:
			// S4 uses waveform 233, a play-once number, at sustain 0, so it adds only to the
			// onset.
			p.four(Src(w).env(a, 60, 90, 50).vel(1, 15), Src(w).semi(12).fine(3).level(70).env(a + 4, 60, 85, 50),
				Src(sines.take()).level(70).env(a + 8, 60, 90, 55), Src(233).fine(-4).level(78).env(a, 60, 0, 50));
			break;
		default:
			// S2 is waveform 239 at level 40 with its own envelope and no vibrato, laid quietly
			// under the voice.
			p.two(Src(w).env(a, 60, 90, 50).vel(1, 15), Src(239).level(40).env(a, 40, 30, 40).noVibrato());
			break;
		}
		return p;
	}

	Patch Designer::Impl::organ(Rng& r, unsigned v)
	{
		Patch p;
		// Organ sets nameWave only in cases 1..3; case 0, built from sines, keeps a family name.
		p.volume(r.range(78, 88));
		switch (v % 4)
		{
		case 0:
		{
			// drawbars built from harmonics, with a percussive upper partial
			static const int upper[] = {4, 6, 8, 10, 12, 5, 7, 9, 11};
			// Case 0 only runs for v = 0, 4, 8, ..., so v / 4 counts these instances and walks
			// upper in order: v = 8 gives upper[2] = 8, meaning waveform 8 as the short upper
			// partial with sustain 0.
			p.four(Src(1).env(0, 50, 100, 12).level(90), Src(2).env(0, 50, 100, 12).level(80),
				Src(3).env(0, 50, 100, 12).level(r.range(66, 76)),
				Src(upper[v / 4 % 9]).env(0, 30, 0, 12).level(75).vel(0, 20)).vibrato(2, 60);
			break;
		}
		case 1:
			// Named after its first waveform; the second organMain draw is detuned by 2 and played
			// softer.
			nameWave = organMain.take();
			p.two(Src(nameWave).env(0, 50, 100, 14), Src(organMain.take()).fine(2).level(80).env(0, 50, 100, 14))
				.vibrato(3, 70).wheelSpeed();
			break;
		case 2:
			nameWave = organMain.take();
			// Three organ draws plus one sine: an octave-up S2, an octave-down sine and S4 a
			// further 19 semitones up.
			p.four(Src(nameWave).env(6, 50, 100, 35), Src(organMain.take()).semi(12).level(70).env(8, 50, 100, 35),
				Src(sines.take()).semi(-12).level(75).env(10, 50, 100, 40), Src(organMain.take()).semi(19).level(62).env(8, 50, 100, 35))
				.vibrato(0, 30);
			break;
		default:
		{
			// One waveform in both sources, detuned by -6 and +6.
			const int w = organMain.take();
			nameWave = w;
			p.two(Src(w).fine(-6).env(4, 50, 100, 18), Src(w).fine(6).env(4, 50, 100, 18)).vibrato(3, 40);
			break;
		}
		}
		return p;
	}

	Patch Designer::Impl::brass(Rng& r, unsigned v)
	{
		const int w = brassMain.take();
		// Case 1 builds its tone from two saws, with w only as S3, so it keeps a family name; the
		// other cases are named after w.
		nameWave = v % 3 == 1 ? 0 : w;
		const int a = r.range(14, 24);
		Patch p;
		p.volume(r.range(82, 94)).autoBend(-r.range(10, 14), r.range(8, 14), 20).vibrato(r.range(4, 6), 30);
		switch (v % 3)
		{
		case 0:
			// Only S1 has velTime(-10); S2 comes from a second brassMain draw detuned the other
			// way.
			p.two(Src(w).fine(-3).env(a, 50, 80, 25).vel(2, 35).velTime(-10), Src(brassMain.take()).fine(3).env(a, 50, 78, 25).vel(2, 35));
			break;
		case 1:
			// S4 is waveform 228, which is play-once, set at sustain 0 to add a short edge to each
			// note.
			p.four(Src(saws.take()).fine(-5).env(a + 4, 45, 70, 25).vel(2, 35), Src(saws.take()).fine(5).env(a + 4, 45, 70, 25).vel(2, 35),
				Src(w).level(75).env(a, 50, 80, 25).vel(3, 40), Src(228).level(70).env(a, 45, 0, 25).vel(3, 40));
			break;
		default:
			// Both sources play w; the second is softer and less sustained, and S1 bends with
			// pressure.
			p.two(Src(w).env(a - 6, 50, 85, 22).vel(2, 30).pressureBend(), Src(w).fine(2).level(64).env(a, 50, 70, 22))
				.poly(2).pressure(3, 12);
			break;
		}
		return p;
	}

	Patch Designer::Impl::wind(Rng& r, unsigned v)
	{
		const int w = windMain.take();
		// Wind is always named after its main waveform.
		nameWave = w;
		const int a = r.range(10, 20);
		Patch p;
		p.volume(r.range(82, 94)).autoBend(0, r.range(30, 45)).vibrato(r.range(5, 8), r.range(28, 34)).pressure(0, 12);
		switch (v % 3)
		{
		case 0:
			// S2 is a chiff from windChiff with sustain 0, heard only at the start.
			p.two(Src(w).env(a, 50, 90, 25).vel(1, 25), Src(windChiff.take()).level(58).env(0, 24, 0, 15).noVibrato());
			break;
		case 1:
			p.two(Src(w).env(a, 50, 90, 25).vel(1, 25), Src(windMain.take()).semi(12).level(70).env(a + 4, 50, 85, 25));
			break;
		default:
			// S2 plays the same waveform detuned by 4 and softer under S1.
			p.two(Src(w).env(a, 50, 92, 22).vel(2, 30).pressureBend(), Src(w).fine(4).level(60).env(a, 50, 80, 22)).poly(2);
			break;
		}
		return p;
	}

	Patch Designer::Impl::lead(Rng& r, unsigned v)
	{
		// Lead never sets nameWave, so it always takes Lead stems.
		const int w = leadMain.take();
		Patch p;
		p.volume(r.range(80, 92)).poly(2).vibrato(r.range(6, 9), r.range(32, 40)).autoBend(0, r.range(25, 35)).pressure(4, 12);
		switch (v % 3)
		{
		case 0:
			// S1 is detuned downward by a random 3..7 and S2 upward by a fixed 5.
			p.two(Src(w).fine(-r.range(3, 7)).env(2, 50, 85, 20).vel(1, 20), Src(leadMain.take()).fine(5).env(2, 50, 85, 20).vel(1, 20));
			break;
		case 1:
			// S2 is a second lead waveform a fifth (7 semitones) above S1.
			p.two(Src(w).env(2, 50, 85, 20).vel(1, 20), Src(leadMain.take()).semi(7).level(70).env(4, 50, 80, 20));
			break;
		default:
			// the sine modulates the saw for a wiry edge; it sounds softly itself too
			p.two(Src(sines.take()).semi(12).level(60).env(0, 50, 80, 20), Src(saws.take()).env(2, 50, 85, 20).vel(1, 20)).am12(1);
			break;
		}
		return p;
	}

	// ---------------------------------------------------------------- decaying families

	Patch Designer::Impl::piano(Rng& r, unsigned v)
	{
		// Piano never sets nameWave, so piano singles take family stems.
		const int w = pianoMain.take();
		const int dec = r.range(62, 70), rel = r.range(30, 38);
		Patch p;
		// The common vibrato depth is set to 0 and every source also carries noVibrato.
		p.volume(r.range(84, 96)).keyCurve(0).vibrato(0, 30);
		switch (v % 4)
		{
		case 0:
			// Only S2's hammer rises with key, through keyLevel(10).
			p.two(Src(w).env(0, dec, r.range(0, 8), rel).vel(1, 35).noVibrato(),
				Src(pianoHammer.take()).level(70).env(0, 30, 0, 20).vel(3, 50).keyLevel(10).noVibrato());
			break;
		case 1:
			// S1 and S2 share w, detuned by ±2 with decays two steps apart; S3 is a hammer and S4
			// a faint octave sine.
			p.four(Src(w).fine(-2).env(0, dec, 4, rel).vel(1, 35).noVibrato(), Src(w).fine(2).env(0, dec - 2, 4, rel).vel(1, 35).noVibrato(),
				Src(pianoHammer.take()).level(66).env(0, 30, 0, 20).vel(3, 50).noVibrato(),
				Src(sines.take()).semi(12).level(55).env(0, 45, 0, 25).vel(4, 40).noVibrato());
			break;
		case 2:
			p.two(Src(w).env(0, dec, 5, rel).vel(1, 30).noVibrato(), Src(pianoMain.take()).level(80).env(0, dec - 4, 0, rel).vel(3, 45).noVibrato());
			break;
		default:
			// Both sources are w detuned by -6 and +6, with sustain 0 so the note dies away even
			// while held.
			p.two(Src(w).fine(-6).env(0, dec - 4, 0, rel).vel(1, 30).noVibrato(), Src(w).fine(6).env(0, dec - 4, 0, rel).vel(1, 30).noVibrato());
			break;
		}
		return p;
	}

	Patch Designer::Impl::epiano(Rng& r, unsigned v)
	{
		const int w = epMain.take();
		const int dec = r.range(60, 68);
		Patch p;
		p.volume(r.range(84, 94)).vibrato(r.range(2, 4), r.range(18, 24));
		switch (v % 3)
		{
		case 0:
			// The tine in S2 decays faster (40) than the body in S1, which uses a random decay of
			// 60..68.
			p.two(Src(w).env(0, dec, 20, 40).vel(1, 30), Src(epTine.take()).level(72).env(0, 40, 8, 30).vel(2, 45));
			break;
		// mute(2) silences the sine in S3 while am34 lets it modulate S4. noteUse still counts the
		// sine's waveform, because it is the S3/S4 modulator.
		case 1:
			// a sine rings the tine for a bell-like top
			p.four(Src(w).fine(-2).env(0, dec, 18, 40).vel(1, 30), Src(epMain.take()).fine(3).level(82).env(0, dec, 18, 40).vel(1, 30),
				Src(sines.take()).semi(12).env(0, 50, 100, 30), Src(epTine.take()).level(66).env(0, 38, 0, 30).vel(3, 45))
				.mute(2).am34(1);
			break;
		default:
			p.two(Src(w).fine(-4).env(0, dec, 25, 40).vel(1, 30), Src(epMain.take()).fine(4).env(0, dec, 25, 40).vel(1, 30));
			break;
		}
		return p;
	}

	Patch Designer::Impl::clav(Rng& r, unsigned v)
	{
		const int w = clavMain.take();
		nameWave = w;
		Patch p;
		p.volume(r.range(82, 92)).vibrato(0, 30);
		// The even voicing doubles w an octave up; the odd one adds a short source whose waveform
		// is a random number 33..37 taken straight from Rng, so no pool moves for it.
		if (v % 2 == 0)
			p.two(Src(w).env(0, r.range(46, 54), r.range(8, 16), 15).vel(0, 30).noVibrato(),
				Src(w).semi(12).level(68).env(0, 40, 5, 12).vel(3, 40).noVibrato());
		else
			p.two(Src(w).env(0, r.range(48, 56), 12, 15).vel(1, 30).noVibrato(),
				Src(r.range(33, 37)).level(62).env(0, 30, 0, 10).vel(4, 50).noVibrato());
		return p;
	}

	Patch Designer::Impl::mallet(Rng& r, unsigned v)
	{
		const int w = malletMain.take();
		nameWave = w;
		const int dec = r.range(52, 62);
		Patch p;
		p.volume(r.range(84, 96)).vibrato(0, 30);
		// Even instances draw a second mallet waveform an octave up; odd ones add a sustained sine
		// from the shared sines pool instead.
		if (v % 2 == 0)
			p.two(Src(w).env(0, dec, 0, 30).vel(1, 30).noVibrato(), Src(malletMain.take()).semi(12).level(62).env(0, dec - 8, 0, 25).vel(3, 40).noVibrato());
		else
			p.two(Src(w).env(0, dec, 0, 30).vel(1, 30).noVibrato(), Src(sines.take()).level(64).env(2, dec + 4, 10, 35).noVibrato());
		return p;
	}

	Patch Designer::Impl::bell(Rng& r, unsigned v)
	{
		const int dec = r.range(66, 74);
		// Bells pick the voicing from v % 3 and the interval from v % 6, so the pairing repeats
		// every six bells: v = 0 gives case 0 at 19 semitones, and v = 3 gives case 0 again at 31.
		static const int ratios[] = {19, 24, 28, 31, 15, 12};
		const int ratio = ratios[v % 6];
		Patch p;
		p.volume(r.range(80, 92)).vibrato(0, 30);
		switch (v % 3)
		{
		case 0:
			p.two(Src(bellMain.take()).env(0, dec, 0, 60).vel(1, 25).noVibrato(),
				Src(sines.take()).semi(ratio).level(64).env(0, dec - 10, 0, 45).vel(3, 40).noVibrato());
			break;
		// S1 is muted but still counted as used by noteUse because it modulates S2; S2 is waveform
		// 1, and S3 and S4 add a bell waveform and an octave sine.
		case 1:
			// ring modulation of two sines: S1 only modulates, S2 carries the sound
			p.four(Src(sines.take()).semi(ratio).fine(r.range(-6, 6)).env(0, 50, 100, 50).noVibrato(),
				Src(1).env(0, dec, 0, 55).vel(1, 25).noVibrato(), Src(bellMain.take()).level(74).env(0, dec - 4, 0, 55).noVibrato(),
				Src(sines.take()).semi(12).level(60).env(0, dec - 12, 0, 40).noVibrato())
				.mute(0).am12(1);
			break;
		default:
			p.four(Src(bellMain.take()).env(0, dec, 0, 60).vel(1, 25).noVibrato(),
				Src(bellMain.take()).semi(12).fine(3).level(70).env(0, dec - 6, 0, 50).noVibrato(),
				Src(sines.take()).semi(ratio).level(58).env(0, dec - 14, 0, 40).noVibrato(),
				Src(sines.take()).level(62).env(8, dec, 20, 60).noVibrato());
			break;
		}
		return p;
	}

	Patch Designer::Impl::guitar(Rng& r, unsigned v)
	{
		const int w = guitarMain.take();
		// When w plays once (214..218), a looped body comes from guitarBody; otherwise w is its
		// own body and guitarBody is not drawn here.
		const int body = isLooped(w) ? w : guitarBody.take();
		const int dec = r.range(58, 66);
		// Case 2 builds a sustained lead from the body, so it keeps a family name; the other cases
		// are named after w.
		nameWave = v % 3 == 2 ? 0 : w;
		Patch p;
		p.volume(r.range(84, 94)).vibrato(r.range(3, 5), 32);
		switch (v % 3)
		{
		case 0:
			p.two(Src(w).env(0, dec, r.range(0, 6), 25).vel(1, 35), Src(body).fine(3).level(72).env(0, dec - 4, 0, 25).vel(1, 35));
			break;
		case 1:
			// Case 1 makes a further guitarBody draw for S3, on top of any draw made for body.
			p.four(Src(w).env(0, dec, 0, 25).vel(1, 35), Src(body).semi(12).level(62).env(0, dec - 6, 0, 22),
				Src(guitarBody.take()).fine(-3).level(78).env(0, dec, 0, 25).vel(1, 35), Src(body).semi(12).fine(3).level(58).env(0, dec - 6, 0, 22));
			break;
		default:
			// S2 always plays a play-once waveform: 253 when w is looped, otherwise w itself.
			p.two(Src(body).env(0, 50, 70, 20).vel(2, 25).pressureBend(), Src(isLooped(w) ? 253 : w).level(60).env(0, 45, 40, 20))
				.poly(2).bendRange(5).pressure(3, 10).autoBend(0, 30);
			break;
		}
		return p;
	}

	Patch Designer::Impl::pluck(Rng& r, unsigned v)
	{
		const int w = pluckMain.take();
		nameWave = w;
		const int dec = r.range(56, 66);
		Patch p;
		p.volume(r.range(84, 94)).vibrato(r.range(2, 4), 30);
		if (v % 2 == 0)
			p.two(Src(w).env(0, dec, 0, 30).vel(1, 30), Src(pluckMain.take()).semi(12).level(60).env(0, dec - 8, 0, 25));
		else
			p.two(Src(w).env(0, dec, 10, 35).vel(1, 30), Src(w).fine(5).level(72).env(0, dec, 10, 35))
				.autoBend(r.range(3, 6), r.range(10, 16));
		return p;
	}

	Patch Designer::Impl::bass(Rng& r, unsigned v)
	{
		const int w = v % 3 == 1 ? 0 : bassMain.take();	// the synth voicing needs no bass waveform
		// For the synth voicing w is 0, which no group lists, so that single takes a Bass stem,
		// and bassMain is not drawn for it.
		nameWave = w;
		const int dec = r.range(54, 62);
		Patch p;
		p.volume(r.range(86, 97)).vibrato(0, 30);
		switch (v % 3)
		{
		case 0:
			// S2 is waveform 1 an octave down, held at sustain 80 under the decaying S1.
			p.two(Src(w).semi(-12).env(0, dec, r.range(10, 25), 15).vel(1, 30).noVibrato(),
				Src(1).semi(-12).level(72).env(0, 50, 80, 15).noVibrato());
			break;
		case 1:
			// Both sources drop an octave; S2's waveform is a random 33..37 from Rng, so only saws
			// moves.
			p.two(Src(saws.take()).semi(-12).env(0, 40, 50, 12).vel(1, 25), Src(r.range(33, 37)).semi(-12).fine(4).level(76).env(0, 36, 40, 12))
				.poly(2).autoBend(-r.range(8, 12), 6);
			break;
		default:
			p.two(Src(w).semi(-12).env(0, dec, 15, 15).vel(1, 35).noVibrato(),
				Src(bassAttack.take()).semi(-12).level(62).env(0, 28, 0, 10).vel(3, 50).noVibrato());
			break;
		}
		return p;
	}

	// ---------------------------------------------------------------- percussion and effects

	Patch Designer::Impl::drum(Rng& r, unsigned v)
	{
		const int w = drumPiece.take();
		// These pieces count as low, so case 0 gives them a pitched sine tail at key 58..64
		// instead of a noise tail at 84.
		const bool low = w == 205 || w == 210 || w == 70 || w == 126 || w == 252;
		// Only case 0 is named after its piece; the kit, tuned and noise voicings take Drum stems.
		nameWave = v % 4 == 0 ? w : 0;
		Patch p;
		p.volume(r.range(88, 97)).vibrato(0, 30).bendRange(2);
		switch (v % 4)
		{
		case 0:
		{
			// The tail picks waveform 239 or 240 with even odds through chance(50).
			const Src tail = low ? Src(1).fixedPitch(r.range(58, 64)).level(72).env(0, 38, 0, 25)
								 : Src(r.chance(50) ? 239 : 240).fixedPitch(84).level(72).env(0, 40, 0, 30);
			p.two(Src(w).fixedPitch(84 + r.range(-3, 3)).env(0, r.range(37, 42), 0, 30).vel(1, 40).noVibrato(), Src(tail).noVibrato());
			break;
		}
		// Waveforms 205 and 255 are fixed, whatever w is, so w may also be 205; only the hat is
		// chosen between 211 and 254 by chance.
		case 1:
			// a whole kit struck at once, the cymbal wash ringing on
			p.four(Src(205).fixedPitch(84).level(96).env(0, 38, 0, 30).noVibrato(),
				Src(w).fixedPitch(84).level(82).env(0, 38, 0, 30).vel(1, 30).noVibrato(),
				Src(r.chance(50) ? 211 : 254).fixedPitch(84).level(66).env(0, 34, 0, 20).noVibrato(),
				Src(255).fixedPitch(84).level(72).env(0, 50, 0, 40).noVibrato());
			break;
		// Unlike the other drum voicings, no source has a fixed pitch here, so the piece follows
		// the keyboard.
		case 2:
			// tuned along the keyboard, with a sine for the pitch
			p.two(Src(w).env(0, 40, 0, 30).vel(1, 35).noVibrato(), Src(sines.take()).level(70).env(0, 40, 0, 25).noVibrato());
			break;
		default:
			// S1 is waveform 240 held at sustain 75 under the piece, which has sustain 0.
			p.two(Src(240).fixedPitch(84).env(0, 50, 75, 30).vel(1, 25).noVibrato(),
				Src(w).fixedPitch(84).level(70).env(0, 38, 0, 30).noVibrato());
			break;
		}
		return p;
	}

	Patch Designer::Impl::fx(Rng& r, unsigned v)
	{
		const int w = fxMain.take();
		Patch p;
		p.volume(r.range(80, 92));
		switch (v % 4)
		{
		case 0:
			// Both sources start after delays of 20 and 30 with slow envelopes; S2 is a play-once
			// shot an octave down.
			p.two(Src(w).env(20, 60, 70, 60).vel(1, 20), Src(fxShot.take()).semi(-12).level(70).env(30, 60, 60, 60))
				.autoBend(r.range(30, 50), r.range(55, 70)).vibrato(10, 10, 1);
			break;
		case 1:
			// S1 is a random sine 1..13 raised 19..31 semitones; it is muted but modulates S2
			// through am12(2), and noteUse records it.
			p.two(Src(r.range(1, 13)).semi(r.range(19, 31)).env(0, 50, 100, 40), Src(w).env(0, 60, 60, 45).vel(1, 20))
				.mute(0).am12(2).vibrato(12, 60, 2);
			break;
		case 2:
			// Two more fxMain draws go into S2 and S3, so this voicing moves fxMain by three in
			// all.
			p.four(Src(w).fine(-8).env(25, 60, 80, 70), Src(fxMain.take()).fine(8).env(25, 60, 80, 70),
				Src(fxMain.take()).semi(12).level(60).delay(30).env(30, 60, 70, 70),
				Src(40).semi(-12).level(50).env(10, 50, 50, 60).noVibrato())
				.vibrato(r.range(15, 25), r.range(5, 15), 3);
			break;
		default:
			// The key-to-pitch amount for S1 is random in -20..20.
			p.two(Src(w).env(0, 55, 50, 50).vel(1, 20).keyFreq(r.range(-20, 20)), Src(13).semi(12).level(62).env(0, 40, 20, 40))
				.vibrato(8, 80, 1).wheelSpeed();
			break;
		}
		return p;
	}

	// ---------------------------------------------------------------- designer

	Designer::Designer() : m_impl(new Impl) {}
	// The Designer owns its Impl: it is created in the constructor and deleted here.
	Designer::~Designer() { delete m_impl; }

	// Makes the next single of a family: it builds the voicing for instance v, names it, copies in
	// the name, advances the instance count and records its waveforms.
	k1lib::SinglePreset Designer::make(Family family, Rng& rng)
	{
		Impl& d = *m_impl;
		// Read before the voicing runs and stored back as v + 1 only at the end.
		const unsigned v = d.instances[family];
		// Cleared so a voicing that does not set nameWave is not named after the previous single's
		// waveform.
		d.nameWave = 0;
		Patch p;
		switch (family)
		{
		case Family::Pad: p = d.pad(rng, v); break;
		case Family::Strings: p = d.strings(rng, v); break;
		case Family::Choir: p = d.choir(rng, v); break;
		case Family::Piano: p = d.piano(rng, v); break;
		case Family::EPiano: p = d.epiano(rng, v); break;
		case Family::Clav: p = d.clav(rng, v); break;
		case Family::Mallet: p = d.mallet(rng, v); break;
		case Family::Bell: p = d.bell(rng, v); break;
		case Family::Organ: p = d.organ(rng, v); break;
		case Family::Brass: p = d.brass(rng, v); break;
		case Family::Wind: p = d.wind(rng, v); break;
		case Family::Guitar: p = d.guitar(rng, v); break;
		case Family::Pluck: p = d.pluck(rng, v); break;
		case Family::Bass: p = d.bass(rng, v); break;
		case Family::Lead: p = d.lead(rng, v); break;
		case Family::Drum: p = d.drum(rng, v); break;
		default: p = d.fx(rng, v); break;
		}
		// Called after the voicing because nameFor reads the nameWave that the voicing just set.
		const std::string name = d.nameFor(family);
		k1lib::SinglePreset single = p.get();
		// Zeroes the whole field first, so every byte after the name is 0; the name itself is
		// copied without a terminator.
		std::memset(single.name, 0, sizeof(single.name));
		std::memcpy(single.name, name.data(), name.size());
		d.instances[family] = v + 1;
		// Runs on the finished preset, so the waveforms it records are the ones actually stored in
		// it.
		noteUse(single);
		return single;
	}

	// Marks the waveform of each source in use: the first two, or all four when sourceMode is set.
	void Designer::noteUse(const k1lib::SinglePreset& single)
	{
		const int count = single.sourceMode ? 4 : 2;
		for (int i = 0; i < count; ++i)
		{
			// S1 and S3 are the modulators of their pairs when amplitude modulation is on; their
			// waveform shapes the sound even while they are muted.
			const bool modulator = (i == 0 && single.ampModS1S2) || (i == 2 && single.ampModS3S4);
			// A muted source counts only when it is such a modulator.
			if (!single.sourceMute[i] || modulator)
				m_impl->usedWave[single.sources[i].wave] = true;
		}
	}

	// Returns display numbers (wave field + 1) in rising order; if only wave field 0 has been
	// used, the list starts at 2.
	std::vector<int> Designer::unusedWaves() const
	{
		std::vector<int> unused;
		for (int i = 0; i < 256; ++i)
			if (!m_impl->usedWave[i])
				unused.push_back(i + 1);
		return unused;
	}
}
