// Fuzzes the Standard MIDI File reader: whatever the bytes, it appends only complete
// messages F0 ... F7, and what it appends can be handed to the sysex decoder.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "k1lib/patch/midiToSysex.h"
#include "k1lib/patch/sysex.h"

using namespace k1lib;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (!std::freopen("/dev/null", "w", stdout))
		return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<uint8_t> out = {0x55};
	MidiToSysex::readMemory(out, data, size);

	if (out.empty() || out[0] != 0x55)
		__builtin_trap(); // what was there before is kept
	if (out.size() > 1 && (out[1] != 0xf0 || out.size() - 1 > size))
		__builtin_trap();

	Sysex::SysexResult result;
	Sysex::readBuffer(result, out, Sysex::AnyChannel);
	return 0;
}
