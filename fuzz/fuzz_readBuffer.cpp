// Fuzzes the system-exclusive decoder: any bytes, split into messages and decoded. Every single
// that decodes must encode into a record of data bytes that decodes again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "k1lib/patch/sysex.h"

using namespace k1lib;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// the decoder logs every rejected message; keep the fuzzer's own output readable
	if (!std::freopen("/dev/null", "w", stdout))
		return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::vector<uint8_t> buffer(data, data + size);

	Sysex::SysexResult any;
	Sysex::readBuffer(any, buffer, Sysex::AnyChannel);

	const uint8_t channel = size > 0 ? static_cast<uint8_t>(data[size - 1] & 0x1f) : 0;
	Sysex::SysexResult filtered;
	Sysex::readBuffer(filtered, buffer, channel);

	// the whole input as one message, nothing past its end may be read
	Sysex::SysexResult direct;
	Sysex::readSysex(direct, data, static_cast<unsigned>(size), Sysex::AnyChannel);

	for (const SinglePreset& single : any.singles)
	{
		uint8_t record[Sysex::SingleRecordSize];
		Sysex::writeSingle(record, single);
		for (uint8_t b : record)
			if (b > 0x7f)
				__builtin_trap();

		SinglePreset again;
		if (!Sysex::readSingle(again, record))
			__builtin_trap();
		uint8_t second[Sysex::SingleRecordSize];
		Sysex::writeSingle(second, again);
		if (std::memcmp(record, second, sizeof(record)) != 0)
			__builtin_trap();
	}

	if (!any.singles.empty())
	{
		std::vector<uint8_t> dump;
		Sysex::writeSingle(dump, any.singles.front(), 0, StorageLocation::InternalUpper, 0);
		Sysex::SysexResult back;
		if (!Sysex::readBuffer(back, dump, 0) || back.singles.size() != 1)
			__builtin_trap();
	}
	return 0;
}
