// What the audio thread relies on: a voice pool that never grows, and the host's floating-point
// control state left as it was.

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>

#include "engineTestUtil.h"
#include "k1lib/facade/plugin.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	size_t voicesOfKey(const Engine& e, uint8_t key)
	{
		const auto& v = e.getVoices();
		return static_cast<size_t>(std::count_if(v.begin(), v.end(), [key](const Voice& x) { return x.getKey() == key; }));
	}

	TEST(VoicePool, AFullPoolGivesUpTheQuietestFadingVoiceThenTheOldest)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.polyMode = 1; // voices of one key overlap
		s.sources[0].envRelease = 100;
		f.play(s);

		// two fading voices, the first one quieter (it has faded longer)
		f.send(midi(0x90, 40, 100));
		f.render(200);
		f.send(midi(0x80, 40, 0));
		f.render(4000);
		f.send(midi(0x90, 41, 100));
		f.render(200);
		f.send(midi(0x80, 41, 0));
		f.render(10);

		for (unsigned i = 2; i < Engine::MaxVoices; ++i)
			f.send(midi(0x90, 60, 100));
		ASSERT_EQ(f.engine->getVoiceCount(), Engine::MaxVoices);

		f.send(midi(0x90, 70, 100));
		EXPECT_EQ(f.engine->getVoiceCount(), Engine::MaxVoices);
		EXPECT_EQ(voicesOfKey(*f.engine, 40), 0u);
		EXPECT_EQ(voicesOfKey(*f.engine, 41), 1u);
		EXPECT_EQ(voicesOfKey(*f.engine, 70), 1u);

		f.send(midi(0x90, 71, 100));
		EXPECT_EQ(voicesOfKey(*f.engine, 41), 0u);

		// nothing fading: the oldest voice makes room
		f.send(midi(0x90, 72, 100));
		EXPECT_EQ(f.engine->getVoiceCount(), Engine::MaxVoices);
		EXPECT_EQ(voicesOfKey(*f.engine, 60), Engine::MaxVoices - 3);
		EXPECT_EQ(voicesOfKey(*f.engine, 72), 1u);
		f.render(100);
	}

	class NullListener : public enginetest::QuietHost
	{
	public:
		// replies are sent from inside the block: they show the control state the engine runs with
		void sendMidi(const SMidiEvent&) override { insideCsr = _mm_getcsr(); }
		unsigned insideCsr = 0;
	};

	TEST(AudioThread, BlocksFlushDenormalsAndRestoreTheHostsControlState)
	{
		QuietLog quiet;
		NullListener listener;
		auto plugin = std::make_unique<Plugin>(&listener);
		plugin->setSampleRate(44100.0f);
		std::vector<float> l(512), r(512);
		float* out[2] = {l.data(), r.data()};
		plugin->addMidiEvent(midi(0x90, 60, 100));
		const uint8_t identityRequest[] = {0xf0, 0x40, 0x00, 0x60, 0xf7};
		plugin->addSysexEvent(identityRequest, sizeof(identityRequest), 5); // answered inside the block

		const unsigned host = _mm_getcsr() & ~0x8040u; // denormals on, as most hosts leave them
		_mm_setcsr(host);
		for (int i = 0; i < 20; ++i)
			plugin->process(out, 512);
		EXPECT_EQ(_mm_getcsr(), host);

		EXPECT_EQ(listener.insideCsr & 0x8040u, 0x8040u); // flush to zero and denormals are zero
	}
}
