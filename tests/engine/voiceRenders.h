#pragma once

// Renders that pin the engine's output sample by sample: the tests' own singles on a small wave
// ROM of the tests' own, so that they depend on no factory content. Each covers a part of the
// voice: the envelope's stages, key scaling and velocity, auto bend and vibrato, pressure,
// amplitude modulation, one-shots and reverse playback, and the controllers with parameter ramps.
// tests/engine/golden/voiceRenders.bin holds every eighth sample of each render as the engine
// made it before its voice loop was restructured; renderRegression_test compares with it.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engineTestUtil.h"
#include "dsp/wavImage.h"
#include "k1lib/params/parameter.h"

namespace voicerenders
{
	constexpr int Frames = 16000; // 0.32 s at the processing rate
	constexpr int Step = 8; // every eighth sample is kept

	// Two single-cycle waveforms (0 and 1) and four sampled ones: 204 (one-shot), 250 (reversed
	// one-shot), 234 (loop with a random start) and 253 (forward and backward loop).
	inline std::vector<unsigned char> waveRom()
	{
		testwav::RomBuilder rom;
		const double pi = 3.14159265358979323846;

		// single-cycle: five key ranges of 128 samples each, the first half of one cycle
		for (int w = 0; w < 2; ++w)
		{
			rom.cue("");
			for (int block = 0; block < 5; ++block)
				for (int j = 0; j < 128; ++j)
				{
					const double x = pi * j / 128.0;
					double v = std::sin(x);
					for (int h = 2; h <= 6 - block; ++h)
						v += (w == 0 ? 0.5 : -0.3) * std::sin(h * x) / h;
					rom.samples.push_back(static_cast<float>(0.6 * v));
				}
		}
		// sampled: 4096 samples each, a decaying chord with a little deterministic noise
		const char* labels[] = {"w205", "w251r", "w235", "w254a"};
		for (int w = 0; w < 4; ++w)
		{
			rom.cue(labels[w]);
			uint32_t noise = 12345u + static_cast<uint32_t>(w);
			for (int j = 0; j < 4096; ++j)
			{
				noise = noise * 1664525u + 1013904223u;
				const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
				const double decay = w == 2 || w == 3 ? 1.0 : std::exp(-j / 1500.0);
				const double v = std::sin(2 * pi * j * (w + 3) / 256.0) + 0.4 * std::sin(2 * pi * j * (2 * w + 7) / 256.0);
				rom.samples.push_back(static_cast<float>(decay * (0.5 * v + n)));
			}
		}
		rom.cue("");
		return rom.image();
	}

	struct Render
	{
		std::string name;
		std::vector<float> left, right; // every Step-th sample
	};

	// One render: `single` plays, `events` arrive at their offsets (engine samples), and
	// `ramps` set host parameters (smoothed) at their sample.
	struct Ramp
	{
		int at;
		k1lib::EParam param;
		float normalised;
	};

	inline Render render(const std::string& name, const k1lib::SinglePreset& single, std::vector<k1lib::SMidiEvent> events,
		const std::vector<Ramp>& ramps = {}, int step = Step)
	{
		enginetest::RecordingListener listener;
		k1lib::Engine engine(&listener);
		const auto rom = waveRom();
		engine.loadWaveforms(rom.data(), static_cast<unsigned>(rom.size()));
		engine.setSingle(engine.getCurrentSingleIndex(), single);
		k1lib::EngineTestAccess::synth(engine).getRandom().seed(4242);

		std::vector<float> left(Frames), right(Frames);
		// rendered in blocks of 580 samples (a 512-sample block at 44.1 kHz), ramps between blocks
		const int block = 580;
		for (int start = 0; start < Frames; start += block)
		{
			const int n = std::min(block, Frames - start);
			for (const Ramp& r : ramps)
				if (r.at >= start && r.at < start + n)
					engine.setVSTParam(static_cast<unsigned>(r.param), r.normalised);
			std::vector<k1lib::SMidiEvent> due;
			for (const auto& e : events)
				if (e.offset >= start && e.offset < start + n)
				{
					due.push_back(e);
					due.back().offset -= start;
				}
			float* out[2] = {left.data() + start, right.data() + start};
			engine.processAudio(out, n, due);
		}

		Render r;
		r.name = name;
		for (int j = 0; j < Frames; j += step)
		{
			r.left.push_back(left[static_cast<size_t>(j)]);
			r.right.push_back(right[static_cast<size_t>(j)]);
		}
		return r;
	}

	// `step` 1 keeps every sample.
	inline std::vector<Render> all(int step = Step)
	{
		using enginetest::midi;
		using namespace k1lib;
		std::vector<Render> out;
		auto add = [&](const std::string& name, const SinglePreset& single, std::vector<SMidiEvent> events,
					   const std::vector<Ramp>& ramps = {}) { out.push_back(render(name, single, std::move(events), ramps, step)); };

		{
			// every stage of the envelope: delay, attack, decay, sustain, release, finished
			SinglePreset s = enginetest::plainSingle();
			SingleSource& a = s.sources[0];
			a.envDelay = 8;
			a.envAttack = 22;
			a.envDecay = 20;
			a.envSustain = 60;
			a.envRelease = 20;
			s.sourceMute[1] = false;
			s.sources[1].wave = 1;
			s.sources[1].envAttack = 0;
			s.sources[1].envDecay = 0;
			s.sources[1].envSustain = 30;
			s.sources[1].envRelease = 0;
			add("envelope", s, {midi(0x90, 60, 100, 10), midi(0x90, 67, 80, 3000), midi(0x80, 60, 0, 9000), midi(0x80, 67, 0, 9500)});
		}
		{
			// four sources: key tracking, fixed pitch, fine tuning, key scaling of pitch, level and
			// time, velocity curves, in Poly 2 with overlapping notes of one key
			SinglePreset s = enginetest::plainSingle();
			s.sourceMode = 1;
			s.keyScaleCurve = 2;
			for (int i = 0; i < 4; ++i)
			{
				s.sourceMute[i] = false;
				SingleSource& src = s.sources[i];
				src.wave = static_cast<uint8_t>(i & 1);
				src.coarse = static_cast<uint8_t>(72 + 6 * i);
				src.fine = static_cast<uint8_t>(30 + 13 * i);
				src.velCurve = static_cast<uint8_t>(2 * i + 1);
				src.envAttack = static_cast<uint8_t>(10 + 5 * i);
				src.envDecay = 30;
				src.envSustain = 70;
			}
			s.sources[1].keyTrack = false;
			s.sources[0].freqKeyScaleToFreq = 80;
			s.sources[2].freqKeyScaleToFreq = 15;
			s.sources[0].levelModVel = 90;
			s.sources[1].levelModVel = 10;
			s.sources[2].levelModKeyScale = 85;
			s.sources[3].levelModKeyScale = 20;
			s.sources[1].timeModVel = 90;
			s.sources[3].timeModKeyScale = 10;
			add("key scaling and velocity", s,
				{midi(0x90, 30, 40), midi(0x90, 64, 127, 500), midi(0x90, 100, 90, 1200), midi(0x90, 64, 70, 4000),
					midi(0x80, 30, 0, 8000)});
		}
		{
			// auto bend with key scaling of its time and velocity on its depth, then the vibrato in
			// three LFO shapes, the wheel on the speed and on the depth, pressure on the depth
			SinglePreset s = enginetest::plainSingle();
			s.autoBendTime = 25;
			s.autoBendDepth = 85;
			s.velToDepth = 75;
			s.autoBendKeyScaleToTime = 80;
			s.keyScaleCurve = 0;
			s.vibratoDepth = 78;
			s.pressureToVibrato = 70;
			s.lfoSpeed = 85;
			s.lfoShape = 0;
			s.vibWheelMode = 1;
			s.sourceMute[1] = false;
			s.sources[1].wave = 1;
			s.sources[1].vibABend = false;
			add("auto bend and vibrato", s,
				{midi(0x90, 72, 110, 5), midi(0x90, 50, 60, 2500), midi(0xb0, 1, 127, 6000), midi(0xd0, 90, 0, 8000),
					midi(0xe0, 0, 96, 9000), midi(0xb0, 1, 30, 12000)},
				{{4000, Param_LfoShape, 1.0f / 3.0f}, {10000, Param_LfoShape, 2.0f / 3.0f}, {11000, Param_VibWheelMode, 0.0f}});
		}
		{
			// channel pressure on pitch (both signs) and on level (both signs)
			SinglePreset s = enginetest::plainSingle();
			s.sourceMode = 1;
			s.pressureToFreq = 30;
			for (int i = 0; i < 4; ++i)
			{
				s.sourceMute[i] = false;
				s.sources[i].wave = static_cast<uint8_t>(i & 1);
				s.sources[i].coarse = static_cast<uint8_t>(80 + i);
			}
			s.sources[0].pressureToFreq = true;
			s.sources[2].pressureToFreq = true;
			s.sources[1].levelModPressure = 90;
			s.sources[3].levelModPressure = 15;
			std::vector<SMidiEvent> events = {midi(0x90, 62, 100)};
			for (int k = 1; k < 20; ++k)
				events.push_back(midi(0xd0, static_cast<uint8_t>(k * 6), 0, k * 700));
			add("pressure", s, events, {{7000, Param_PressureToFreq, 0.9f}});
		}
		{
			// amplitude modulation: a muted S1 modulates S2, a sounding S3 modulates S4
			SinglePreset s = enginetest::plainSingle();
			s.sourceMode = 1;
			s.ampModS1S2 = 1;
			s.ampModS3S4 = 2;
			s.sourceMute[0] = true;
			s.sourceMute[1] = s.sourceMute[2] = s.sourceMute[3] = false;
			s.sources[0].wave = 1;
			s.sources[0].coarse = 96;
			s.sources[1].coarse = 84;
			s.sources[2].wave = 1;
			s.sources[2].coarse = 79;
			s.sources[2].envDelay = 10;
			s.sources[3].coarse = 91;
			add("amplitude modulation", s, {midi(0x90, 57, 100), midi(0x90, 64, 90, 3000), midi(0x80, 57, 0, 10000)});
		}
		{
			// one-shots forwards and reversed, a loop with a random start, a forward-backward loop,
			// and a sampled waveform raised by octaves below its lowest pitch
			SinglePreset s = enginetest::plainSingle();
			s.sourceMode = 1;
			const uint8_t waves[4] = {204, 250, 234, 253};
			const uint8_t coarse[4] = {110, 100, 60, 20};
			for (int i = 0; i < 4; ++i)
			{
				s.sourceMute[i] = false;
				s.sources[i].wave = waves[i];
				s.sources[i].coarse = coarse[i];
				s.sources[i].envDecay = 60;
				s.sources[i].envSustain = 90;
			}
			add("one-shots and loops", s, {midi(0x90, 60, 100), midi(0x90, 67, 100, 6000), midi(0x90, 48, 100, 9000)});
		}
		{
			// controllers: pan, volume, fine tuning and bend range by RPN, the hold pedal, Poly 1
			// re-strikes, and host parameter ramps of the volume and the source mix
			SinglePreset s = enginetest::plainSingle();
			s.polyMode = 0;
			s.sourceMute[1] = false;
			s.sources[1].wave = 1;
			s.sources[1].coarse = 96;
			s.sources[0].envRelease = 25;
			add("controllers", s,
				{midi(0x90, 60, 100), midi(0xb0, 10, 20, 1000), midi(0xb0, 7, 90, 1500), midi(0xb0, 101, 0, 2000), midi(0xb0, 100, 1, 2000),
					midi(0xb0, 6, 90, 2000), midi(0xb0, 100, 0, 2500), midi(0xb0, 6, 7, 2500), midi(0xe0, 0, 0, 3000),
					midi(0xb0, 64, 127, 3500), midi(0x80, 60, 0, 4000), midi(0x90, 60, 70, 5000), midi(0x90, 64, 90, 5200),
					midi(0xb0, 10, 127, 6000), midi(0xb0, 64, 0, 9000), midi(0x80, 64, 0, 9100)},
				{{2000, Param_Volume, 0.6f}, {3000, Param_SourceMix12, 0.2f}, {8000, Param_SourceMix12, 0.9f}});
		}
		{
			// Solo: legato returns to the key still held, with the fast release of the note left
			SinglePreset s = enginetest::plainSingle();
			s.polyMode = 2;
			s.sources[0].envAttack = 20;
			add("solo", s,
				{midi(0x90, 60, 100), midi(0x90, 64, 80, 3000), midi(0x90, 67, 60, 5000), midi(0x80, 67, 0, 7000), midi(0x80, 64, 0, 9000),
					midi(0x80, 60, 0, 11000), midi(0xb0, 123, 0, 12000)});
		}
		return out;
	}
}
