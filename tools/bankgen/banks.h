#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "design.h"
#include "k1lib/singlePreset.h"

namespace bankgen
{
	constexpr unsigned BankCount = 12;
	constexpr unsigned SinglesPerBank = 64;
	constexpr unsigned MultisPerBank = 32;

	struct Bank
	{
		const char* id;		// resource name, K1INT .. J103
		std::vector<k1lib::SinglePreset> singles;
		std::vector<Family> families;	// family of each single
	};

	// Designs all twelve banks, in bank order; the same result on every run.
	std::vector<Bank> designBanks(Designer& designer);

	// The 76-byte multi records of one bank, each checksummed.
	std::vector<uint8_t> makeMultiRecords(const Bank& bank);

	// The complete dump of one bank: two all-block single dumps and one all-block multi dump, channel 0.
	bool makeBankDump(std::vector<uint8_t>& out, const Bank& bank);
}
