// demomidi: writes a demonstration Standard MIDI File (format 1, about 27 seconds with the last release) for the
// instrument: a walk through twelve contrasting singles of the internal bank (bank select
// controller 32 and a program change within the bank of 64), with chords, melodies, a bass line,
// drums, pitch bend, the modulation wheel and a tempo change. The output is the same on every run.
//
//   demomidi [OUT.mid]        (default demo.mid)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

	constexpr int kTicksPerQuarter = 480;
	constexpr int kBar = 4 * kTicksPerQuarter;
	constexpr int kChannel = 0;

	struct Event
	{
		uint32_t tick;
		int order; // keeps note-offs before note-ons at the same tick
		std::vector<uint8_t> bytes;
	};

	class Track
	{
	public:
		void add(uint32_t tick, std::vector<uint8_t> bytes, int order = 1) { m_events.push_back({tick, order, std::move(bytes)}); }
		void note(uint32_t tick, uint32_t length, int key, int velocity)
		{
			add(tick, {uint8_t(0x90 | kChannel), uint8_t(key), uint8_t(velocity)});
			add(tick + length, {uint8_t(0x80 | kChannel), uint8_t(key), 64}, 0);
		}
		void controller(uint32_t tick, int number, int value) { add(tick, {uint8_t(0xB0 | kChannel), uint8_t(number), uint8_t(value)}); }
		// Programs 0..767: bank = program / 64 by controller 32, then the program within the bank.
		void program(uint32_t tick, int program)
		{
			controller(tick, 32, program / 64);
			add(tick, {uint8_t(0xC0 | kChannel), uint8_t(program % 64)});
		}
		void pitchBend(uint32_t tick, int value) // -8192..8191
		{
			const int v = std::clamp(value + 8192, 0, 16383);
			add(tick, {uint8_t(0xE0 | kChannel), uint8_t(v & 0x7F), uint8_t(v >> 7)});
		}
		void meta(uint32_t tick, uint8_t type, std::vector<uint8_t> data)
		{
			std::vector<uint8_t> bytes{0xFF, type, uint8_t(data.size())};
			bytes.insert(bytes.end(), data.begin(), data.end());
			add(tick, bytes, -1);
		}
		void tempo(uint32_t tick, double bpm)
		{
			const uint32_t us = uint32_t(60e6 / bpm + 0.5);
			meta(tick, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
		}

		// The MTrk chunk, with running status for channel messages.
		std::vector<uint8_t> chunk()
		{
			std::stable_sort(m_events.begin(), m_events.end(),
				[](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
			std::vector<uint8_t> body;
			uint32_t last = 0;
			uint8_t running = 0;
			for (const Event& e : m_events)
			{
				putVarLen(body, e.tick - last);
				last = e.tick;
				size_t from = 0;
				if (e.bytes[0] < 0xF0)
				{
					if (e.bytes[0] == running)
						from = 1;
					running = e.bytes[0];
				}
				else
				{
					running = 0;
				}
				body.insert(body.end(), e.bytes.begin() + from, e.bytes.end());
			}
			putVarLen(body, 0);
			body.insert(body.end(), {0xFF, 0x2F, 0x00});
			std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
			put32(out, uint32_t(body.size()));
			out.insert(out.end(), body.begin(), body.end());
			return out;
		}

		static void put32(std::vector<uint8_t>& out, uint32_t v)
		{
			for (int s = 24; s >= 0; s -= 8)
				out.push_back(uint8_t(v >> s));
		}

	private:
		static void putVarLen(std::vector<uint8_t>& out, uint32_t v)
		{
			uint8_t bytes[5];
			int n = 0;
			bytes[n++] = v & 0x7F;
			while (v >>= 7)
				bytes[n++] = uint8_t(0x80 | (v & 0x7F));
			while (n)
				out.push_back(bytes[--n]);
		}

		std::vector<Event> m_events;
	};

	void chord(Track& t, uint32_t tick, uint32_t length, std::initializer_list<int> keys, int velocity)
	{
		for (int k : keys)
			t.note(tick, length, k, velocity);
	}

	// A run of melody notes of equal length.
	void melody(Track& t, uint32_t tick, uint32_t step, std::initializer_list<int> keys, int velocity)
	{
		for (int k : keys)
		{
			if (k > 0)
				t.note(tick, step - step / 8, k, velocity);
			tick += step;
		}
	}

} // namespace

int main(int argc, char** argv)
{
	const std::string path = argc > 1 ? argv[1] : "demo.mid";
	if (argc > 2 || path.empty() || path[0] == '-')
	{
		std::fprintf(stderr, "usage: demomidi [OUT.mid]\n");
		return 1;
	}

	Track conductor;
	conductor.meta(0, 0x03, {'Q', '7', 'r', ' ', 'd', 'e', 'm', 'o'});
	conductor.meta(0, 0x58, {4, 2, 24, 8}); // 4/4
	conductor.tempo(0, 120);
	conductor.tempo(6 * kBar, 132); // the second half a little faster

	Track music;
	const uint32_t q = kTicksPerQuarter, e = q / 2, s = q / 4;
	music.controller(0, 7, 100);
	music.controller(0, 1, 0); // modulation wheel
	music.pitchBend(0, 0);

	// A walk through twelve contrasting singles of the internal bank (bank 0), one bar each.
	uint32_t t = 0;

	// 1. Concert: piano chord and a rising melody.
	music.program(t, 1);
	chord(music, t, kBar - e, {48, 55, 64}, 80);
	melody(music, t, e, {72, 74, 76, 79, 76, 74, 72, 0}, 96);
	t += kBar;

	// 2. Drawbars: organ chords with the rotor fast.
	music.program(t, 3);
	chord(music, t, 2 * q - s, {53, 57, 60, 65}, 100);
	chord(music, t + 2 * q, 2 * q - s, {55, 59, 62, 67}, 100);
	t += kBar;

	// 3. Orch Str: a held string chord.
	music.program(t, 4);
	chord(music, t, kBar - s, {45, 52, 60, 64, 69}, 90);
	t += kBar;

	// 4. Brass Ens: stabs and a held note bent up a whole tone.
	music.program(t, 5);
	chord(music, t, e, {53, 57, 60, 65}, 110);
	chord(music, t + e + s, e, {53, 57, 60, 65}, 110);
	music.note(t + 2 * q, 2 * q - s, 70, 100);
	for (int i = 0; i <= 16; ++i)
		music.pitchBend(t + 2 * q + i * (q / 16), i * 4096 / 16);
	music.pitchBend(t + kBar - 1, 0);
	t += kBar;

	// 5. Alto Solo: a saxophone phrase.
	music.program(t, 6);
	melody(music, t, e, {67, 70, 72, 74, 75, 74, 72, 70}, 100);
	t += kBar;

	// 6. Fingered: a bass line.
	music.program(t, 8);
	melody(music, t, e, {36, 36, 43, 46, 48, 46, 43, 41}, 110);
	t += kBar;

	// 7. Big Lead: a long note with the modulation wheel brought in.
	music.program(t, 10);
	music.note(t, q, 72, 110);
	music.note(t + q, 3 * q - s, 79, 110);
	for (int i = 0; i <= 24; ++i)
		music.controller(t + q + i * (2 * q / 24), 1, i * 127 / 24);
	music.controller(t + kBar - 1, 1, 0);
	t += kBar;

	// 8. Tower Bell: three bells.
	music.program(t, 12);
	melody(music, t, q, {72, 67, 60, 0}, 100);
	t += kBar;

	// 9. Choir: a minor chord.
	music.program(t, 14);
	chord(music, t, kBar - s, {50, 57, 62, 65, 69}, 90);
	t += kBar;

	// 10. Acoustic: an arpeggio.
	music.program(t, 15);
	melody(music, t, e, {52, 59, 64, 67, 71, 67, 64, 59}, 96);
	t += kBar;

	// 11. Drum Kit: hits on different keys, each at its own pitch.
	music.program(t, 17);
	melody(music, t, e, {40, 0, 47, 40, 52, 0, 45, 38}, 110);
	t += kBar;

	// 12. Velvet Pad: the closing chord, held.
	music.program(t, 0);
	chord(music, t, 2 * kBar, {36, 48, 55, 64, 67, 72}, 90);

	std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
	Track::put32(file, 6);
	file.insert(file.end(), {0x00, 0x01, 0x00, 0x02, uint8_t(kTicksPerQuarter >> 8), uint8_t(kTicksPerQuarter & 0xFF)});
	for (Track* t : {&conductor, &music})
	{
		const std::vector<uint8_t> c = t->chunk();
		file.insert(file.end(), c.begin(), c.end());
	}

	std::FILE* f = std::fopen(path.c_str(), "wb");
	if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0)
	{
		std::fprintf(stderr, "demomidi: cannot write %s\n", path.c_str());
		return 1;
	}
	std::printf("demomidi: wrote %s (%zu bytes)\n", path.c_str(), file.size());
	return 0;
}
