#pragma once

// Accessors of the resources compiled into the library (generated at build time).
#define K1DATA_DECLARE(NAME) \
	const unsigned char* getData_##NAME(); \
	unsigned int getDataSize_##NAME();

namespace k1data
{
	K1DATA_DECLARE(waverom)

	// A factory bank's dump, banks in the order of k1lib::g_factoryBanks (factoryBanks.h); empty
	// past the last bank.
	struct Resource
	{
		const unsigned char* data;
		unsigned int size;
	};
	Resource getFactoryBank(unsigned index);
}

#undef K1DATA_DECLARE
