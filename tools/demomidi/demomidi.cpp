// demomidi: writes a short demonstration Standard MIDI File (format 1, about 13 seconds) for
// the instrument: three programs from different banks (bank select controller 32 and a
// program change within the bank of 64), chords, a melody, pitch bend, the modulation wheel
// and a tempo change. The output is the same on every run.
//
//   demomidi [OUT.mid]        (default demo.mid)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int kBar = 4 * kTicksPerQuarter;
constexpr int kChannel = 0;

struct Event {
    uint32_t tick;
    int order; // keeps note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

class Track {
public:
    void add(uint32_t tick, std::vector<uint8_t> bytes, int order = 1) { m_events.push_back({tick, order, std::move(bytes)}); }
    void note(uint32_t tick, uint32_t length, int key, int velocity)
    {
        add(tick, {uint8_t(0x90 | kChannel), uint8_t(key), uint8_t(velocity)});
        add(tick + length, {uint8_t(0x80 | kChannel), uint8_t(key), 64}, 0);
    }
    void controller(uint32_t tick, int number, int value)
    {
        add(tick, {uint8_t(0xB0 | kChannel), uint8_t(number), uint8_t(value)});
    }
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
        std::stable_sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<uint8_t> body;
        uint32_t last = 0;
        uint8_t running = 0;
        for (const Event& e : m_events) {
            putVarLen(body, e.tick - last);
            last = e.tick;
            size_t from = 0;
            if (e.bytes[0] < 0xF0) {
                if (e.bytes[0] == running)
                    from = 1;
                running = e.bytes[0];
            } else {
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
    for (int k : keys) {
        if (k > 0)
            t.note(tick, step - step / 8, k, velocity);
        tick += step;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : "demo.mid";
    if (argc > 2 || path.empty() || path[0] == '-') {
        std::fprintf(stderr, "usage: demomidi [OUT.mid]\n");
        return 1;
    }

    Track conductor;
    conductor.meta(0, 0x03, {'Q', '7', 'r', ' ', 'd', 'e', 'm', 'o'});
    conductor.meta(0, 0x58, {4, 2, 24, 8}); // 4/4
    conductor.tempo(0, 120);
    conductor.tempo(4 * kBar, 132); // the last part a little faster

    Track music;
    const uint32_t q = kTicksPerQuarter, e = q / 2;
    // The volume (controller 7) of each part balances the three programs' levels.
    music.controller(0, 7, 70);
    music.controller(0, 1, 0);    // modulation wheel
    music.pitchBend(0, 0);

    // Part 1 (bars 1-2): a piano of the first bank (program 16); chords and a melody.
    music.program(0, 16);
    chord(music, 0, kBar - e, {48, 55, 64}, 80);           // C
    chord(music, kBar, kBar - e, {45, 52, 60}, 80);        // A minor
    melody(music, 0, e, {72, 74, 76, 79, 76, 74, 72, 0}, 96);
    melody(music, kBar, e, {69, 72, 76, 81, 79, 76, 72, 0}, 96);

    // Part 2 (bars 3-4): brass, program 144 (bank 2, program 16); a pitch-bend slide and vibrato.
    const uint32_t p2 = 2 * kBar;
    music.program(p2, 144);
    music.controller(p2, 7, 100);
    chord(music, p2, kBar - e, {41, 53, 57, 60}, 76);      // F
    chord(music, p2 + kBar, kBar - e, {43, 55, 59, 62}, 76); // G
    music.note(p2, 2 * q, 69, 100);
    for (int i = 0; i <= 16; ++i) // bend up a whole tone over a quarter note
        music.pitchBend(p2 + q + i * (q / 16), i * 4096 / 16);
    music.note(p2 + 2 * q, 2 * q, 71, 100);
    music.pitchBend(p2 + 2 * q, 0);
    for (int i = 0; i <= 24; ++i) // modulation wheel up over the next bar
        music.controller(p2 + kBar + i * (kBar / 24), 1, i * 127 / 24);
    melody(music, p2 + kBar, q, {74, 72, 71, 67}, 96);
    music.controller(p2 + 2 * kBar - 1, 1, 0);

    // Part 3 (bars 5-7, faster): a pad, program 192 (bank 3, program 0); chords and a closing run.
    const uint32_t p3 = 4 * kBar;
    music.program(p3, 192);
    music.controller(p3, 7, 30);
    chord(music, p3, 2 * q, {50, 57, 62, 65}, 84);         // D minor
    chord(music, p3 + 2 * q, 2 * q, {43, 55, 62, 65}, 84); // G7
    melody(music, p3, e, {77, 76, 74, 72, 71, 72, 74, 79}, 100);
    chord(music, p3 + kBar, kBar + 2 * q, {36, 48, 55, 64, 67}, 90); // C, held
    melody(music, p3 + kBar, e, {84, 79, 76, 72}, 90);
    music.note(p3 + kBar + 2 * q, 2 * kBar - 2 * q, 72, 90);

    std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
    Track::put32(file, 6);
    file.insert(file.end(), {0x00, 0x01, 0x00, 0x02, uint8_t(kTicksPerQuarter >> 8), uint8_t(kTicksPerQuarter & 0xFF)});
    for (Track* t : {&conductor, &music}) {
        const std::vector<uint8_t> c = t->chunk();
        file.insert(file.end(), c.begin(), c.end());
    }

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "demomidi: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("demomidi: wrote %s (%zu bytes)\n", path.c_str(), file.size());
    return 0;
}
