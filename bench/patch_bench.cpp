// Patch-side costs: the parameter manager's step on the audio thread, and decoding dumps.

#include <benchmark/benchmark.h>

#include <vector>

#include "k1lib/patch/factoryBanks.h"
#include "k1lib/patch/k1data.h"
#include "k1lib/params/parameterManager.h"
#include "k1lib/patch/sysex.h"

using namespace k1lib;

namespace
{
	std::vector<uint8_t> factoryBanks()
	{
		std::vector<uint8_t> all;
		for (unsigned b = 0; b < FactoryBankCount; ++b)
		{
			const k1data::Resource bank = k1data::getFactoryBank(b);
			all.insert(all.end(), bank.data, bank.data + bank.size);
		}
		return all;
	}
}

// One step with all 109 ramps running (every parameter moving at once): the worst case per sample.
static void BM_ParameterManagerAllRamps(benchmark::State& state)
{
	ParameterManager m;
	float x = 0.0f;
	int steps = 0;
	for (auto _ : state)
	{
		if (steps-- <= 0)
		{
			x = x > 0.5f ? 0.1f : 0.9f;
			for (unsigned p = 0; p < g_paramCount; ++p)
				m.setVSTParam(p, x);
			steps = m.getRampSteps() - 1;
		}
		benchmark::DoNotOptimize(m.process());
		benchmark::DoNotOptimize(m.getChangedCount());
	}
}
BENCHMARK(BM_ParameterManagerAllRamps);

// One step when nothing moves: the common case per sample.
static void BM_ParameterManagerIdle(benchmark::State& state)
{
	ParameterManager m;
	while (m.process())
	{
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(m.process());
}
BENCHMARK(BM_ParameterManagerIdle);

// Decoding the twelve factory banks (768 singles, 384 multis), as the engine does at construction.
static void BM_DecodeFactoryBanks(benchmark::State& state)
{
	const std::vector<uint8_t> all = factoryBanks();
	for (auto _ : state)
	{
		Sysex::SysexResult result;
		Sysex::readBuffer(result, all, Sysex::AnyChannel);
		benchmark::DoNotOptimize(result.singles.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_DecodeFactoryBanks)->Unit(benchmark::kMicrosecond);

// Encoding a full 32-single dump.
static void BM_EncodeAllBlockDump(benchmark::State& state)
{
	std::vector<SinglePreset> singles(32);
	std::vector<uint8_t> out;
	for (auto _ : state)
	{
		Sysex::writeSingles(out, singles, 0, StorageLocation::InternalUpper, 0);
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_EncodeAllBlockDump)->Unit(benchmark::kMicrosecond);
