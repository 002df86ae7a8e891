// Instances side by side in one host: what one plays never changes what another plays. Looped
// waveforms start at random positions and the LFO has a random shape; each instance draws them
// from its own generator, which starts from the same state in every new instance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/pluginTestAccess.h"
#include "k1lib/engine/k1engine.h"
#include "k1lib/log/logging.h"
#include "midiFile.h"
#include "plugin/vstHarness.h"

using namespace vsttest;

namespace
{
	constexpr float Rate = 44100.0f;
	constexpr int Block = 512;

	// MIDI to play: messages at sample positions, in time order.
	struct Song
	{
		struct Event
		{
			int64_t at;
			std::vector<uint8_t> bytes;
		};
		std::vector<Event> events;
		int64_t frames = 0;
	};

	Song demoSong()
	{
		Song song;
		const std::string path = testing::TempDir() + "q7r-instances-demo.mid";
		if (std::system((std::string(Q7R_BUILD_DIR "/tools/demomidi ") + path + " > /dev/null").c_str()) != 0)
			return song;
		std::ifstream file(path, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		std::remove(path.c_str());
		vsthost::MidiSong midi;
		std::string error;
		if (!midi.parse(bytes, error))
			return song;
		for (const auto& e : midi.events())
			song.events.push_back({static_cast<int64_t>(midi.sampleAt(e.tick, Rate)), e.bytes});
		song.frames = static_cast<int64_t>(midi.sampleAt(midi.lastTick(), Rate)) + static_cast<int64_t>(Rate);
		return song;
	}

	// A chord on one program: bank select LSB, program change, then three notes held for a second.
	Song chordOn(unsigned program, const std::vector<uint8_t>& keys, int64_t start = 0)
	{
		Song song;
		song.events.push_back({start, {0xb0, 32, static_cast<uint8_t>(program / 64)}});
		song.events.push_back({start, {0xc0, static_cast<uint8_t>(program % 64)}});
		for (size_t i = 0; i < keys.size(); ++i)
			song.events.push_back({start + 100 + 1000 * static_cast<int64_t>(i), {0x90, keys[i], 100}});
		for (uint8_t key : keys)
			song.events.push_back({start + static_cast<int64_t>(Rate), {0x80, key, 64}});
		song.frames = start + static_cast<int64_t>(Rate * 1.5f);
		return song;
	}

	// Plays a song block by block, delivering each block's events first.
	class Player
	{
	public:
		Player(const Instance& instance, const Song& song)
			: m_instance(instance)
			, m_song(song)
		{
		}

		bool done() const { return m_position >= m_song.frames; }

		void block(std::vector<float>* out)
		{
			const int64_t end = m_position + Block;
			std::vector<VstMidiEvent> shortEvents;
			std::vector<VstMidiSysexEvent> sysexEvents;
			shortEvents.reserve(m_song.events.size());
			sysexEvents.reserve(m_song.events.size());
			std::vector<VstEvent*> list;
			for (; m_next < m_song.events.size() && m_song.events[m_next].at < end; ++m_next)
			{
				const auto& e = m_song.events[m_next];
				const int32_t delta = static_cast<int32_t>(std::max<int64_t>(0, e.at - m_position));
				if (!e.bytes.empty() && e.bytes[0] == 0xf0)
				{
					sysexEvents.push_back(sysexEvent(e.bytes, delta));
					list.push_back(reinterpret_cast<VstEvent*>(&sysexEvents.back()));
				}
				else
				{
					VstMidiEvent m{};
					m.type = kVstMidiType;
					m.byteSize = sizeof(m);
					m.deltaFrames = delta;
					for (size_t i = 0; i < e.bytes.size() && i < 3; ++i)
						m.midiData[i] = static_cast<char>(e.bytes[i]);
					shortEvents.push_back(m);
					list.push_back(reinterpret_cast<VstEvent*>(&shortEvents.back()));
				}
			}
			if (!list.empty())
				m_instance.sendEvents(list);
			const std::vector<float> audio = m_instance.render(Block, Block);
			if (out)
				out->insert(out->end(), audio.begin(), audio.end());
			m_position = end;
		}

	private:
		const Instance& m_instance;
		const Song& m_song;
		int64_t m_position = 0;
		size_t m_next = 0;
	};

	std::vector<float> playAlone(const Song& song)
	{
		Instance instance;
		instance.start(Rate, Block);
		std::vector<float> out;
		Player player(instance, song);
		while (!player.done())
			player.block(&out);
		return out;
	}

	// Another instance plays `other` for a while first, then goes on playing it block for block
	// beside a new instance that plays `song`.
	std::vector<float> playBesideAnother(const Song& song, const Song& other)
	{
		Instance first;
		first.start(Rate, Block);
		Player otherPlayer(first, other);
		for (int i = 0; i < 100 && !otherPlayer.done(); ++i)
			otherPlayer.block(nullptr);

		Instance second;
		second.start(Rate, Block);
		std::vector<float> out;
		Player player(second, song);
		while (!player.done())
		{
			player.block(&out);
			if (!otherPlayer.done())
				otherPlayer.block(nullptr);
		}
		return out;
	}

	double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
	{
		if (a.size() != b.size())
			return INFINITY;
		double d = 0.0;
		for (size_t i = 0; i < a.size(); ++i)
			d = std::max(d, std::fabs(double(a[i]) - double(b[i])));
		return d;
	}

	double peak(const std::vector<float>& a)
	{
		double p = 0.0;
		for (float x : a)
			p = std::max(p, std::fabs(double(x)));
		return p;
	}

	// The first factory single whose first source plays a waveform that starts at a random position.
	unsigned singleWithRandomLoop()
	{
		struct Quiet : k1lib::IEngineListener
		{
			void onActiveProgramChanged(unsigned) override {}
			void onSingleModified(unsigned) override {}
			void onActiveSingleModified(unsigned) override {}
			void sendMidi(const k1lib::SMidiEvent&) override {}
			void onSinglesModified(unsigned, unsigned) override {}
		} quiet;
		auto engine = std::make_unique<k1lib::Engine>(&quiet);
		const k1lib::Waveforms& waves = k1lib::EngineTestAccess::synth(*engine).getWaveforms();
		for (unsigned p = 0; p < k1lib::Engine::singleCount(); ++p)
		{
			const k1lib::SinglePreset single = engine->getFactorySingle(p);
			if (!single.sourceMute[0] && waves.canRandomStart(single.sources[0].wave))
				return p;
		}
		return k1lib::Engine::singleCount();
	}
}

TEST(Instances, PlayTheSameWhateverAnotherInstancePlayedBeforeAndBeside)
{
	ASSERT_NE(library(), nullptr) << dlerror();
	k1lib::g_logUnix.setCapture([](const std::string&) {});
	const unsigned looped = singleWithRandomLoop();
	ASSERT_LT(looped, k1lib::Engine::singleCount());

	struct Case
	{
		std::string name;
		Song song;
	};
	const Case cases[] = {
		{"the demo", demoSong()},
		{"a chord on single " + std::to_string(looped) + ", which starts a loop at random", chordOn(looped, {60, 64, 67})},
	};
	// the other instance: a chord on the same single every second, for ten seconds
	Song other;
	for (int s = 0; s < 10; ++s)
	{
		const Song chord = chordOn(looped, {48, 55, 62, 69, 76}, static_cast<int64_t>(s * Rate));
		other.events.insert(other.events.end(), chord.events.begin(), chord.events.end());
		other.frames = chord.frames;
	}
	std::stable_sort(other.events.begin(), other.events.end(), [](const Song::Event& a, const Song::Event& b) { return a.at < b.at; });
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ASSERT_GT(c.song.frames, 0);
		const std::vector<float> alone = playAlone(c.song);
		const std::vector<float> beside = playBesideAnother(c.song, other);
		EXPECT_GT(peak(alone), 0.01) << "it plays";
		EXPECT_EQ(largestDifference(alone, beside), 0.0);
	}
	k1lib::g_logUnix.setCapture(nullptr);
}
