#pragma once

// Accessors of the resources compiled into the library (generated at build time).
#define K1DATA_DECLARE(NAME)                     \
	const unsigned char* getData_##NAME();       \
	unsigned int getDataSize_##NAME();

namespace k1data
{
	K1DATA_DECLARE(waverom)
	K1DATA_DECLARE(sysex_K1INT)
	K1DATA_DECLARE(sysex_A101)
	K1DATA_DECLARE(sysex_A102)
	K1DATA_DECLARE(sysex_A103)
	K1DATA_DECLARE(sysex_A104)
	K1DATA_DECLARE(sysex_A105)
	K1DATA_DECLARE(sysex_A200)
	K1DATA_DECLARE(sysex_E101)
	K1DATA_DECLARE(sysex_E102)
	K1DATA_DECLARE(sysex_J101)
	K1DATA_DECLARE(sysex_J102)
	K1DATA_DECLARE(sysex_J103)
}

#undef K1DATA_DECLARE
