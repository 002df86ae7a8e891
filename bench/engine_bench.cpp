// Engine cost: per source-sample at the processing rate, construction, and the resampler.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "k1lib/k1engine.h"
#include "k1lib/logging.h"

using namespace k1lib;

namespace
{
	class NullListener : public IEngineListener
	{
	public:
		void onActiveProgramChanged(unsigned) override {}
		void onSingleModified(unsigned) override {}
		void onActiveSingleModified(unsigned) override {}
		void sendMidi(const SMidiEvent&) override {}
		void onSinglesModified(unsigned, unsigned) override {}
		void serializeCustomData(std::vector<uint8_t>&) override {}
		void deserializeCustomData(const std::vector<uint8_t>&) override {}
	};

	struct Silence
	{
		Silence() { g_logUnix.setCapture([](const std::string&) {}); }
	};

	// A four-source single that sustains: looped sampled and single-cycle waveforms, vibrato on.
	SinglePreset fourSourceSingle()
	{
		SinglePreset s;
		std::strcpy(s.name, "Bench");
		s.volume = 90;
		s.polyMode = 1;
		s.sourceMode = 1;
		s.pressureToFreq = 50;
		s.vibratoDepth = 60;
		s.pressureToVibrato = 50;
		s.pitchBendDepth = 2;
		s.lfoSpeed = 60;
		s.autoBendDepth = 50;
		s.velToDepth = 50;
		s.autoBendKeyScaleToTime = 50;
		const uint8_t waves[4] = {0, 40, 234, 120};
		for (int i = 0; i < 4; ++i)
		{
			SingleSource& src = s.sources[i];
			src.fine = 50 + i;
			src.coarse = 84;
			src.wave = waves[i];
			src.keyTrack = true;
			src.vibABend = true;
			src.envLevel = 80;
			src.envAttack = 10;
			src.envDecay = 60;
			src.envSustain = 80;
			src.envRelease = 40;
			src.levelModVel = 60;
			src.levelModPressure = 50;
			src.levelModKeyScale = 50;
			src.timeModVel = 50;
			src.timeModKeyScale = 50;
			src.freqKeyScaleToFreq = 50;
		}
		return s;
	}

	// An engine holding `voices` sounding notes, past the parameter manager's start-up ramps.
	std::unique_ptr<Engine> makeEngine(NullListener& listener, int voices)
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
		static Silence silence;
		NullListener listener;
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
		state.counters["ns_per_source_sample"] = benchmark::Counter(sourceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(BM_SourceSample)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

	void BM_EngineConstruction(benchmark::State& state)
	{
		static Silence silence;
		NullListener listener;
		for (auto _ : state)
		{
			auto engine = std::make_unique<Engine>(&listener);
			benchmark::DoNotOptimize(engine.get());
		}
	}
	BENCHMARK(BM_EngineConstruction)->Unit(benchmark::kMillisecond);

	// One host block of 512 samples with 16 voices: directly at the processing rate (580
	// engine samples, what a 44.1 kHz block needs) and through the resampler at 44.1 kHz.
	void BM_Block16Voices(benchmark::State& state)
	{
		static Silence silence;
		NullListener listener;
		auto engine = makeEngine(listener, 16);
		const bool resample = state.range(0) != 0;
		if (resample)
			engine->setSamplerate(44100.0f);
		const int frames = resample ? 512 : 580;
		std::vector<float> l(frames), r(frames);
		float* out[2] = {l.data(), r.data()};
		std::vector<SMidiEvent> events;
		for (auto _ : state)
		{
			engine->process(out, frames, events);
			benchmark::DoNotOptimize(l.data());
		}
		state.SetLabel(resample ? "44100 Hz through the resampler" : "direct, 580 engine samples");
	}
	BENCHMARK(BM_Block16Voices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}
