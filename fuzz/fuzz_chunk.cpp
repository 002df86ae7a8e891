// Fuzzes the bank chunk reader through the facade, as the host's effSetChunk reaches it.
//
// An input starting with an even byte is taken as a whole chunk. An input starting with an odd
// byte describes damage to a valid saved chunk (made once at start-up), so that the search
// starts deep inside the format without a stored corpus: a 32-bit length to cut the chunk to,
// then (32-bit offset, byte) pairs to XOR into it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/littleEndian.h"
#include "engine/engineTestUtil.h"
#include "k1lib/facade/plugin.h"

namespace
{
	struct Fixture
	{
		enginetest::CustomDataHost listener;
		k1lib::Plugin plugin{&listener};
		std::vector<uint8_t> saved;

		Fixture()
		{
			plugin.setSampleRate(44100.0f);
			plugin.setCurrentSingleIndex(300);
			if (!plugin.getState(saved) || saved.empty())
			{
				std::fprintf(stderr, "fuzz_chunk: could not save a chunk\n");
				std::abort();
			}
		}
	};

	Fixture& fixture()
	{
		// Constructed once: the engine is large and slow to build.
		static Fixture* f = new Fixture();
		return *f;
	}

	// After any load the facade must still have a valid current single that renders.
	void checkInvariants(k1lib::Plugin& plugin)
	{
		if (plugin.getCurrentSingleIndex() >= plugin.getSingleCount())
		{
			std::fprintf(stderr, "fuzz_chunk: current single %u of %u\n", plugin.getCurrentSingleIndex(), plugin.getSingleCount());
			std::abort();
		}
		(void)plugin.getCurrentSingle();
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	Fixture& f = fixture();
	// The unchanged chunk loads.
	if (!f.plugin.setState(f.saved))
	{
		std::fprintf(stderr, "fuzz_chunk: the saved chunk does not load\n");
		std::abort();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Fixture& f = fixture();
	std::vector<uint8_t> chunk;
	if (size == 0 || (data[0] & 1) == 0)
	{
		chunk.assign(data, data + size);
	}
	else
	{
		chunk = f.saved;
		size_t pos = 1;
		if (size >= pos + 4)
		{
			const uint32_t cut = base::readLE32(data + pos);
			chunk.resize(cut % (chunk.size() + 1));
			pos += 4;
		}
		for (; pos + 5 <= size && !chunk.empty(); pos += 5)
			chunk[base::readLE32(data + pos) % chunk.size()] ^= data[pos + 4];
	}

	f.plugin.setState(chunk);
	checkInvariants(f.plugin);

	// Play a little of whatever was loaded.
	float left[64], right[64];
	float* outputs[2] = {left, right};
	k1lib::SMidiEvent on;
	on.status = 0x90;
	on.data1 = 60;
	on.data2 = 100;
	f.plugin.addMidiEvent(on);
	f.plugin.process(outputs, 64);
	k1lib::SMidiEvent off = on;
	off.data2 = 0;
	f.plugin.addMidiEvent(off);
	f.plugin.process(outputs, 64);
	return 0;
}
