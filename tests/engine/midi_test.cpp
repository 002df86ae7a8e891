// MIDI dispatch: poly modes, solo note stack, hold pedal, controllers, program changes, and the
// messages the synth hands to the engine at their sample.

#include <gtest/gtest.h>

#include <algorithm>

#include "engineTestUtil.h"
#include "k1lib/engine/patchMemory.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/voice/tables.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	struct MidiFixture : EngineFixture
	{
		explicit MidiFixture(int polyMode)
		{
			SinglePreset s = plainSingle();
			s.polyMode = polyMode;
			play(s);
		}

		std::vector<int> keys() const
		{
			std::vector<int> k;
			for (const auto& v : engine->getVoices())
				k.push_back(v.getKey());
			return k;
		}

		std::vector<bool> released() const
		{
			std::vector<bool> r;
			for (const auto& v : engine->getVoices())
				r.push_back(v.isReleased());
			return r;
		}
	};

	TEST(Midi, Poly1RestrikeStopsTheEarlierVoicePoly2Overlaps)
	{
		QuietLog quiet;
		MidiFixture poly1(0), poly2(1);
		for (MidiFixture* f : {&poly1, &poly2})
		{
			f->send(midi(0x90, 60, 100));
			f->render(10);
			f->send(midi(0x90, 60, 90));
		}
		EXPECT_EQ(poly1.keys(), (std::vector<int>{60}));
		EXPECT_EQ(poly1.voice().getVelocity(), 90);
		EXPECT_EQ(poly2.keys(), (std::vector<int>{60, 60}));
	}

	TEST(Midi, SoloReturnsToThePreviousKeyWithTheReleasedVelocity)
	{
		QuietLog quiet;
		MidiFixture f(2);
		f.send(midi(0x90, 60, 100)); // C
		f.send(midi(0x90, 64, 50)); // E: C fades quickly
		EXPECT_EQ(f.released(), (std::vector<bool>{true, false}));
		f.send(midi(0x80, 64, 0)); // release E: back to C with E's velocity
		ASSERT_EQ(f.keys(), (std::vector<int>{60, 64, 60}));
		EXPECT_EQ(f.voice(2).getVelocity(), 50);
		EXPECT_EQ(f.released(), (std::vector<bool>{true, true, false}));
		f.send(midi(0x80, 60, 0)); // release C normally
		EXPECT_EQ(f.released(), (std::vector<bool>{true, true, true}));
		EXPECT_TRUE(f.synth().getNoteStack().empty());
	}

	TEST(Midi, SoloLegatoDoesNotRestrikeTheSoundingNote)
	{
		QuietLog quiet;
		MidiFixture f(2);
		f.send(midi(0x90, 60, 100)); // strike C
		f.render(100);
		f.send(midi(0x90, 64, 80)); // strike E: C fades
		f.render(100); // C is still fading
		ASSERT_EQ(f.engine->getVoiceCount(), 2u);
		f.send(midi(0x80, 60, 0)); // release C
		// E keeps sounding: no new voice, E not released
		ASSERT_EQ(f.keys(), (std::vector<int>{60, 64}));
		EXPECT_EQ(f.released(), (std::vector<bool>{true, false}));
		EXPECT_EQ(f.synth().getNoteStack(), (std::vector<uint8_t>{64}));

		// the fading C keeps its fast release: it is gone within ~0.02 s plus margin
		f.render(static_cast<int>(0.05f * Engine::ProcessingRate));
		EXPECT_EQ(f.keys(), (std::vector<int>{64}));
	}

	TEST(Midi, HoldPedalDefersNoteOffs)
	{
		QuietLog quiet;
		MidiFixture f(1);
		f.send(midi(0x90, 60, 100));
		f.send(midi(0xb0, 64, 127));
		f.send(midi(0x80, 60, 0));
		EXPECT_TRUE(f.synth().isKeyHeld(60));
		EXPECT_EQ(f.released(), (std::vector<bool>{false}));
		EXPECT_EQ(f.synth().getNoteStack(), (std::vector<uint8_t>{60}));
		f.send(midi(0xb0, 64, 0));
		EXPECT_FALSE(f.synth().isKeyHeld(60));
		EXPECT_EQ(f.released(), (std::vector<bool>{true}));

		// without the pedal a note off releases at once; velocity 0 note on is a note off
		f.send(midi(0x90, 62, 100));
		f.send(midi(0x90, 62, 0));
		EXPECT_EQ(f.released(), (std::vector<bool>{true, true}));
	}

	TEST(Midi, AllNotesOffReleasesEveryVoice)
	{
		QuietLog quiet;
		MidiFixture f(1);
		f.send(midi(0xb0, 64, 127));
		f.send(midi(0x90, 60, 100));
		f.send(midi(0x90, 64, 100));
		f.send(midi(0xb0, 123, 0));
		EXPECT_EQ(f.released(), (std::vector<bool>{true, true}));
		EXPECT_FALSE(f.synth().getHoldPedal());
		EXPECT_TRUE(f.synth().getNoteStack().empty());

		// a voice already fading keeps its own (here: fast) release
		MidiFixture solo(2);
		solo.send(midi(0x90, 60, 100));
		solo.send(midi(0x90, 64, 100));
		solo.render(10);
		solo.send(midi(0xb0, 123, 0));
		solo.render(static_cast<int>(0.03f * Engine::ProcessingRate));
		EXPECT_EQ(solo.keys(), std::vector<int>{64});
	}

	TEST(Midi, ControllersPanVolumeBendAndTuning)
	{
		QuietLog quiet;
		EngineFixture f;
		struct Pan
		{
			uint8_t value;
			float left, right;
		};
		for (const Pan p : {Pan{0, 1.0f, 0.0f}, Pan{64, 1.0f, 1.0f}, Pan{127, 1.0f / 64.0f, 1.0f}, Pan{32, 1.0f, 0.5f}})
		{
			f.send(midi(0xb0, 10, p.value));
			EXPECT_EQ(f.synth().getPanLeft(), p.left) << int(p.value);
			EXPECT_EQ(f.synth().getPanRight(), p.right) << int(p.value);
		}

		f.send(midi(0xb0, 7, 127));
		EXPECT_EQ(f.synth().getVolume(), 1.0f);
		f.send(midi(0xb0, 7, 0));
		EXPECT_EQ(f.synth().getVolume(), 0.0f);

		// data entry does nothing until a registered parameter is selected
		const int32_t range = f.synth().getPitchBendRange();
		f.send(midi(0xb0, 6, range == 5 ? 6 : 5));
		EXPECT_EQ(f.synth().getPitchBendRange(), range);
		f.send(midi(0xb0, 101, 0));
		f.send(midi(0xb0, 100, 0));
		f.send(midi(0xb0, 6, 7));
		EXPECT_EQ(f.synth().getPitchBendRange(), 7);
		f.send(midi(0xb0, 6, 13));
		EXPECT_EQ(f.synth().getPitchBendRange(), 0);
		f.send(midi(0xb0, 100, 1));
		f.send(midi(0xb0, 6, 80));
		EXPECT_FLOAT_EQ(f.synth().getMasterTune(), 0.32f);
		f.send(midi(0xb0, 6, 0));
		EXPECT_FLOAT_EQ(f.synth().getMasterTune(), -1.0f);

		f.send(midi(0xe0, 0, 0));
		EXPECT_EQ(f.synth().getPitchBend(), -1.0f);
		f.send(midi(0xe0, 0, 64));
		EXPECT_EQ(f.synth().getPitchBend(), 0.0f);

		f.send(midi(0xd0, 127, 0));
		EXPECT_EQ(f.synth().getPressure(), 1.0f);
		f.send(midi(0xb0, 1, 127));
		EXPECT_EQ(f.synth().getModWheel(), 1.0f);
	}

	TEST(Midi, BendRangeAndVolumeReachTheSound)
	{
		QuietLog quiet;
		EngineFixture f;
		f.play(plainSingle());
		f.send(midi(0xb0, 101, 0));
		f.send(midi(0xb0, 100, 0));
		f.send(midi(0xb0, 6, 12));
		f.send(midi(0xe0, 0, 0)); // full bend down: one octave
		f.send(midi(0x90, 69, 100));
		f.render(20000);
		EXPECT_NEAR(measuredFrequency(f.left, Engine::ProcessingRate), 220.0, 0.05);

		f.render(2000);
		const float loud = f.left.back();
		f.send(midi(0xb0, 7, 0));
		f.render(10);
		EXPECT_NE(loud, 0.0f);
		EXPECT_EQ(f.left.back(), 0.0f);
	}

	TEST(Midi, ProgramChangeWithBankSelect)
	{
		QuietLog quiet;
		EngineFixture f;
		f.send(midi(0xc0, 5, 0));
		EXPECT_EQ(f.engine->getCurrentSingleIndex(), 5u);
		f.send(midi(0xb0, 32, 3));
		f.send(midi(0xc0, 5, 0));
		EXPECT_EQ(f.engine->getCurrentSingleIndex(), 197u);
		EXPECT_EQ(f.synth().getBankSelect(), 255);
		f.send(midi(0xc0, 9, 0)); // within the current bank
		EXPECT_EQ(f.engine->getCurrentSingleIndex(), 201u);
		f.send(midi(0xc0, 70, 0)); // ignored
		EXPECT_EQ(f.engine->getCurrentSingleIndex(), 201u);
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"program 5", "program 197", "program 201"}));

		// a program change stops the voices at once
		f.send(midi(0x90, 60, 100));
		f.send(midi(0xc0, 1, 0));
		EXPECT_EQ(f.engine->getVoiceCount(), 0u);
	}

	TEST(Midi, ReceiveChannelAndOmni)
	{
		QuietLog quiet;
		EngineFixture f;
		Engine::Config c;
		c.omni = 0;
		c.midiChannel = 2;
		f.engine->setConfig(c);
		f.send(midi(0x91, 60, 100));
		EXPECT_EQ(f.engine->getVoiceCount(), 0u);
		f.send(midi(0x92, 60, 100));
		EXPECT_EQ(f.engine->getVoiceCount(), 1u);
		f.send(midi(0xb2, 125, 0));
		EXPECT_EQ(f.engine->getConfig().omni, 1u);
	}

	TEST(Midi, EventsApplyAtTheirSample)
	{
		QuietLog quiet;
		EngineFixture f;
		f.play(plainSingle());
		f.render(64, {midi(0x90, 69, 100, 10), midi(0x90, 72, 100, 40)});
		for (int i = 0; i < 10; ++i)
			ASSERT_EQ(f.left[static_cast<size_t>(i)], 0.0f) << i;
		EXPECT_EQ(f.engine->getVoiceCount(), 2u);
	}

	// Outside Solo a second note off restarts the release of a voice already fading, from its
	// current level and with the single's release time; Solo's fast release stays fast.
	TEST(Midi, SecondNoteOffRestartsAFadingReleaseOutsideSolo)
	{
		QuietLog quiet;
		const float releaseTime = envDecayTime(40);
		auto fixture = [](int polyMode)
		{
			auto f = std::make_unique<MidiFixture>(polyMode);
			SinglePreset s = plainSingle();
			s.polyMode = polyMode;
			s.sources[0].envRelease = 40;
			f->play(s);
			return f;
		};
		const int half = static_cast<int>(0.5f * releaseTime * Engine::ProcessingRate);
		const int rest = static_cast<int>(0.7f * releaseTime * Engine::ProcessingRate);

		// Poly 2: key 60 fades, is struck again (a second voice) and released again
		for (const bool second : {false, true})
		{
			auto f = fixture(1);
			f->send(midi(0x90, 60, 100));
			f->render(100);
			f->send(midi(0x80, 60, 0));
			f->render(half);
			if (second)
				f->send(midi(0x80, 60, 0));
			f->render(rest);
			// 1.2 release times after the first note off: only a restarted release still sounds
			EXPECT_EQ(f->keys().size(), second ? 1u : 0u) << second;
		}

		// the hold pedal's release restarts it too
		{
			auto f = fixture(0);
			f->send(midi(0x90, 60, 100));
			f->render(100);
			f->send(midi(0x80, 60, 0));
			f->render(half);
			f->send(midi(0xb0, 64, 127));
			f->send(midi(0x80, 60, 0));
			f->send(midi(0xb0, 64, 0));
			f->render(rest);
			EXPECT_EQ(f->keys().size(), 1u);
		}

		// Solo: the fast release of the previous note is not made slow by its note off
		{
			auto f = fixture(2);
			f->send(midi(0x90, 60, 100));
			f->send(midi(0x90, 64, 100));
			f->render(10);
			f->send(midi(0x80, 60, 0));
			f->render(static_cast<int>(0.03f * Engine::ProcessingRate));
			EXPECT_EQ(f->keys(), std::vector<int>{64});
		}
	}
}

namespace
{
	// The synth on its own, with no engine: it stops at a program change and at a system-exclusive
	// message, each at its own sample, hands it over and goes on from there when called again.
	TEST(Midi, TheSynthHandsProgramChangesAndSysexOverAtTheirSample)
	{
		QuietLog quiet;
		PatchMemory memory;
		Synth synth(memory);
		const std::vector<uint8_t> message{0xf0, 0x40, 0x00, 0x60, 0xf7};
		std::vector<SMidiEvent> events{midi(0x90, 60, 100, 0), midi(0xc0, 5, 0, 100), sysex(message, 200), midi(0x90, 64, 100, 250)};
		std::vector<SMidiEventRef> refs;
		for (const auto& e : events)
			refs.push_back(SMidiEventRef::of(e));
		std::vector<float> left(300, 7.0f), right(300, 7.0f);
		float* out[2] = {left.data(), right.data()};

		synth.beginDirectBlock(out, 300, refs.data(), refs.size());
		PatchRequest request;
		ASSERT_TRUE(synth.render(request));
		EXPECT_EQ(request.kind, PatchRequest::Kind::ProgramChange);
		EXPECT_EQ(request.single, 5u);
		EXPECT_NE(left[99], 7.0f) << "rendered up to the program change";
		EXPECT_EQ(left[100], 7.0f) << "and not beyond it";
		EXPECT_EQ(memory.getCurrentSingleIndex(), 0u) << "selecting it is the owner's business";

		ASSERT_TRUE(synth.render(request));
		EXPECT_EQ(request.kind, PatchRequest::Kind::Sysex);
		EXPECT_EQ(request.bytes, refs[2].sysex);
		EXPECT_EQ(request.size, message.size());
		EXPECT_NE(left[199], 7.0f);
		EXPECT_EQ(left[200], 7.0f);

		EXPECT_FALSE(synth.render(request));
		EXPECT_NE(left[299], 7.0f);
		EXPECT_EQ(synth.getVoiceCount(), 2u);

		// a receive configuration without system-exclusive input lets the message pass unseen
		Synth::Config config;
		config.receiveSysex = 0;
		synth.setConfig(config);
		synth.beginDirectBlock(out, 300, refs.data() + 2, 1);
		EXPECT_FALSE(synth.render(request));
	}

	// Program changes, received dumps of the current single and received parameter changes take
	// effect at their own sample, however the blocks are cut around them.
	TEST(Midi, PatchMessagesTakeEffectAtTheirSampleWhateverTheBlocks)
	{
		QuietLog quiet;
		SinglePreset edited = plainSingle();
		edited.sources[0].wave = 40;
		std::vector<uint8_t> dump;
		ASSERT_TRUE(Sysex::writeSingle(dump, edited, 0, StorageLocation::InternalUpper, 0));
		const std::vector<std::pair<long, SMidiEvent>> passage{{3, midi(0x90, 60, 100)},
			{500, sysex({0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7})}, {500, midi(0x90, 64, 90)}, {1201, sysex(dump)},
			{1201, midi(0x90, 67, 100)}, {1999, midi(0xc0, 7, 0)}, {1999, midi(0x90, 72, 110)},
			{2400, sysex({0xf0, 0x40, 0x00, 0x60, 0xf7})}, {2600, midi(0x80, 72, 0)}};
		const long total = 3000;

		auto render = [&](long block)
		{
			EngineFixture f;
			f.play(plainSingle());
			std::vector<float> all;
			for (long pos = 0; pos < total; pos += block)
			{
				const long n = std::min(block, total - pos);
				std::vector<SMidiEvent> events;
				for (const auto& [time, e] : passage)
					if (time >= pos && time < pos + n)
					{
						events.push_back(e);
						events.back().offset = static_cast<int32_t>(time - pos);
					}
				f.render(static_cast<int>(n), events);
				all.insert(all.end(), f.left.begin(), f.left.end());
			}
			EXPECT_EQ(f.engine->getCurrentSingleIndex(), 7u);
			EXPECT_EQ(f.listener.sent.size(), 2u) << "the dump's write result and the machine ID";
			return all;
		};
		const std::vector<float> whole = render(total);
		for (const long block : {1L, 7L, 64L, 500L})
			EXPECT_EQ(render(block), whole) << "blocks of " << block;
	}
}
