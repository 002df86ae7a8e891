#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "description.h"
#include "k1lib/patch/factoryBanks.h"

namespace bankgen
{
	constexpr unsigned BankCount = k1lib::FactoryBankCount;
	constexpr unsigned SinglesPerBank = 64;
	constexpr unsigned MultisPerBank = 32;

	// Everything that makes the described banks unfit for the product: wrong bank order or size, invalid
	// or silent singles, names used twice, singles that differ only in name or volume, waveforms no single uses.
	std::vector<std::string> checkBanks(const std::vector<DescribedBank>& banks);

	// The 76-byte multi records of one bank, each checksummed.
	std::vector<uint8_t> makeMultiRecords(const DescribedBank& bank);

	// The complete dump of one bank: two all-block single dumps and one all-block multi dump, channel 0.
	bool makeBankDump(std::vector<uint8_t>& out, const DescribedBank& bank);

	// The catalogue in Markdown: every bank with its theme, every single with its position and its words.
	std::string makeCatalogue(const std::vector<DescribedBank>& banks);
}
