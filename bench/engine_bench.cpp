// Engine cost: per source-sample at the processing rate, construction, and the resampler.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engineTestUtil.h"
#include "k1lib/engine/k1engine.h"
#include "k1lib/log/logging.h"
#include "k1lib/patch/sysex.h"

using namespace k1lib;

namespace
{
	// A four-source single that sustains: looped sampled and single-cycle waveforms, vibrato on.
	SinglePreset fourSourceSingle()
	{
		SinglePreset s = enginetest::plainSingle();
		std::strcpy(s.name, "Bench");
		s.volume = 90;
		s.sourceMode = 1;
		s.vibratoDepth = 60;
		s.lfoSpeed = 60;
		s.sourceMute[1] = s.sourceMute[2] = s.sourceMute[3] = false;
		const uint8_t waves[4] = {0, 40, 234, 120};
		for (int i = 0; i < 4; ++i)
		{
			SingleSource& src = s.sources[i];
			src.fine = 50 + i;
			src.wave = waves[i];
			src.envLevel = 80;
			src.envAttack = 10;
			src.envDecay = 60;
			src.envSustain = 80;
			src.envRelease = 40;
			src.levelModVel = 60;
		}
		return s;
	}

	// An engine holding `voices` sounding notes, past the parameter manager's start-up ramps.
	std::unique_ptr<Engine> makeEngine(enginetest::RecordingListener& listener, int voices)
	{
		auto engine = std::make_unique<Engine>(&listener);
		engine->setSingle(engine->getCurrentSingleIndex(), fourSourceSingle());
		std::vector<float> l(6000), r(6000);
		float* out[2] = {l.data(), r.data()};
		engine->processAudio(out, 6000, {});
		for (int v = 0; v < voices; ++v)
			engine->processMidiNoteOn(static_cast<uint8_t>(36 + v % 60), 100);
		engine->processAudio(out, 6000, {});
		return engine;
	}

	void BM_SourceSample(benchmark::State& state)
	{
		static enginetest::QuietLog quiet;
		enginetest::RecordingListener listener;
		const int voices = static_cast<int>(state.range(0));
		auto engine = makeEngine(listener, voices);
		const int frames = 512;
		std::vector<float> l(frames), r(frames);
		float* out[2] = {l.data(), r.data()};
		const std::vector<SMidiEvent> none;
		for (auto _ : state)
		{
			engine->processAudio(out, frames, none);
			benchmark::DoNotOptimize(l.data());
		}
		if (engine->getVoiceCount() != static_cast<size_t>(voices))
			state.SkipWithError("voices ended during the run");
		const double sourceSamples = static_cast<double>(state.iterations()) * frames * voices * 4;
		state.counters["ns_per_source_sample"] =
			benchmark::Counter(sourceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(BM_SourceSample)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

	void BM_EngineConstruction(benchmark::State& state)
	{
		static enginetest::QuietLog quiet;
		enginetest::RecordingListener listener;
		for (auto _ : state)
		{
			auto engine = std::make_unique<Engine>(&listener);
			benchmark::DoNotOptimize(engine.get());
		}
	}
	BENCHMARK(BM_EngineConstruction)->Unit(benchmark::kMillisecond);

	// One host block of 512 samples with 16 voices: directly at the processing rate (580
	// engine samples, what a 44.1 kHz block needs), and through the resampler at 44.1 kHz with
	// the pan in the middle (both channels equal: one conversion serves both) and to one side.
	void BM_Block16Voices(benchmark::State& state)
	{
		static enginetest::QuietLog quiet;
		enginetest::RecordingListener listener;
		auto engine = makeEngine(listener, 16);
		const bool resample = state.range(0) != 0;
		const bool panned = state.range(0) == 2;
		if (resample)
			engine->setSamplerate(44100.0f);
		if (panned)
			engine->processMidiEvent(enginetest::midi(0xb0, 10, 30));
		const int frames = resample ? 512 : 580;
		std::vector<float> l(frames), r(frames);
		float* out[2] = {l.data(), r.data()};
		for (auto _ : state)
		{
			engine->process(out, frames, nullptr, 0);
			benchmark::DoNotOptimize(l.data());
		}
		state.SetLabel(!resample ? "direct, 580 engine samples"
				: panned         ? "44100 Hz through the resampler, panned"
								 : "44100 Hz through the resampler");
	}
	BENCHMARK(BM_Block16Voices)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}

namespace
{
	// One host block of 512 samples at 44.1 kHz with 16 voices and MIDI traffic spread over it:
	// notes and controllers with two program changes (0), and with system-exclusive messages too (1):
	// a parameter change, a dump of a single other than the current one, a dump request and the
	// machine-ID request, each answered or applied at its sample.
	void BM_BlockWithMidiTraffic(benchmark::State& state)
	{
		static enginetest::QuietLog quiet;
		enginetest::RecordingListener listener;
		auto engine = makeEngine(listener, 16);
		engine->setSamplerate(44100.0f);
		const bool sysex = state.range(0) != 0;

		SinglePreset stored = fourSourceSingle();
		std::vector<uint8_t> dump;
		Sysex::writeSingle(dump, stored, 0, StorageLocation::InternalLower, 40);
		std::vector<SMidiEvent> events;
		for (int k = 0; k < 8; ++k)
		{
			events.push_back(enginetest::midi(0x90, static_cast<uint8_t>(60 + k), 100, 8 + 60 * k));
			events.push_back(enginetest::midi(0x80, static_cast<uint8_t>(60 + k), 64, 38 + 60 * k));
			events.push_back(enginetest::midi(0xb0, 1, static_cast<uint8_t>(10 * k), 40 + 60 * k));
		}
		// a program change away and back: the voices stop, so that they do not pile up
		events.push_back(enginetest::midi(0xc0, 1, 0, 250));
		events.push_back(enginetest::midi(0xc0, 0, 0, 256));
		if (sysex)
		{
			events.push_back(enginetest::sysex({0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}, 100));
			events.push_back(enginetest::sysex(dump, 200));
			events.push_back(enginetest::sysex({0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x28, 0xf7}, 300));
			events.push_back(enginetest::sysex({0xf0, 0x40, 0x00, 0x60, 0xf7}, 400));
		}
		std::stable_sort(events.begin(), events.end(), [](const SMidiEvent& a, const SMidiEvent& b) { return a.offset < b.offset; });
		std::vector<SMidiEventRef> refs;
		for (const SMidiEvent& e : events)
			refs.push_back(SMidiEventRef::of(e));

		std::vector<float> l(512), r(512);
		float* out[2] = {l.data(), r.data()};
		for (auto _ : state)
		{
			// log lines wait for a flush, as on the plug-in's audio thread
			DeferredLogScope deferred;
			engine->process(out, 512, refs.data(), refs.size());
			benchmark::DoNotOptimize(l.data());
			listener.calls.clear();
			listener.sent.clear();
		}
		state.SetLabel(sysex ? "notes, controllers, program changes and four sysex messages" : "notes, controllers and program changes");
	}
	BENCHMARK(BM_BlockWithMidiTraffic)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}
