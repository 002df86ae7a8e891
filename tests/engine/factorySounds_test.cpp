// Every factory single, played on middle C, must be clearly audible and well behaved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engineTestUtil.h"
#include "k1lib/engine/k1engine.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	struct Measure
	{
		double sumSquares = 0.0;
		float peak = 0.0f;
		bool finite = true;
		size_t count = 0;

		void add(const float* samples, int frames)
		{
			for (int i = 0; i < frames; ++i)
			{
				const float x = samples[i];
				finite = finite && std::isfinite(x);
				peak = std::max(peak, std::fabs(x));
				sumSquares += static_cast<double>(x) * x;
			}
			count += static_cast<size_t>(frames);
		}
		double rms() const { return count ? std::sqrt(sumSquares / count) : 0.0; }
	};
}

// Renders at the engine's own processing rate (no resampler): note on key 60 with velocity 100,
// held for 0.3 s, then released for 0.05 s. The note must be clearly audible over the 0.3 s and still
// sound in its last 50 ms: a held key never falls silent that early. Drums and plucks die away, so the
// tail is judged against the note's own peak.
TEST(FactorySounds, EverySingleIsClearlyAudibleOnMiddleC)
{
	constexpr double MinRms = 0.01; // -40 dB full scale
	constexpr double MinTailToPeak = 0.001; // -60 dB below the note's peak
	constexpr float MaxPeak = 4.0f;

	RecordingListener listener;
	auto engine = std::make_unique<Engine>(&listener);
	const float rate = engine->getProcessingSamplerate();
	const int held = static_cast<int>(rate * 0.3f);
	const int released = static_cast<int>(rate * 0.05f);
	const int tail = released;

	std::vector<float> left(held), right(held);
	float* outputs[2] = {left.data(), right.data()};

	unsigned failures = 0;
	double quietest = 1e9;
	for (unsigned p = 0; p < Engine::singleCount(); ++p)
	{
		ASSERT_TRUE(engine->setSingle(p));
		ASSERT_EQ(p, engine->getCurrentSingleIndex());
		const SinglePreset& single = engine->getCurrentSingle();

		// random start positions of looped samples: the same ones whatever ran before
		k1lib::EngineTestAccess::synth(*engine).getRandom().seed(p + 1);
		Measure on, end;
		engine->processAudio(outputs, held, {midi(0x90, 60, 100)});
		on.add(left.data(), held);
		on.add(right.data(), held);
		end.add(left.data() + held - tail, tail);
		end.add(right.data() + held - tail, tail);

		Measure off;
		engine->processAudio(outputs, released, {midi(0x80, 60, 64)});
		off.add(left.data(), released);
		off.add(right.data(), released);

		quietest = std::min(quietest, on.rms());
		const bool ok =
			on.finite && off.finite && on.rms() > MinRms && end.rms() > MinTailToPeak * on.peak && on.peak < MaxPeak && off.peak < MaxPeak;
		if (!ok && ++failures <= 20)
			ADD_FAILURE() << "single " << p << " \"" << single.name << "\": rms " << on.rms() << ", last 50 ms " << end.rms() << ", peak "
						  << on.peak << ", release peak " << off.peak << (on.finite && off.finite ? "" : ", not finite");
	}
	EXPECT_EQ(0u, failures);
	EXPECT_GT(quietest, MinRms);
}
