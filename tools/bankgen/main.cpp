// bankgen OUTDIR [--list]: writes the twelve factory bank dumps OUTDIR/sysex_<BANK>.syx.
// Every single is checked to be valid and audible, and together they must use all 256 waveforms;
// any failure stops the build with a message on standard error.

#include <cstdio>
#include <string>
#include <vector>

#include "banks.h"
#include "design.h"

namespace
{
	bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		FILE* f = std::fopen(path.c_str(), "wb");
		if (!f)
			return false;
		const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
		return std::fclose(f) == 0 && ok;
	}
}

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: bankgen OUTDIR [--list]\n");
		return 2;
	}
	const std::string outDir = argv[1];
	const bool list = argc > 2 && std::string(argv[2]) == "--list";

	bankgen::Designer designer;
	const std::vector<bankgen::Bank> banks = bankgen::designBanks(designer);

	int errors = 0;
	for (const auto& bank : banks)
		for (size_t i = 0; i < bank.singles.size(); ++i)
		{
			const std::string why = bankgen::checkSingle(bank.singles[i]);
			if (!why.empty())
			{
				std::fprintf(stderr, "bankgen: %s single %zu \"%s\": %s\n", bank.id, i, bank.singles[i].name, why.c_str());
				++errors;
			}
			if (list)
				std::printf("%s %2zu %-10s\n", bank.id, i, bank.singles[i].name);
		}

	const std::vector<int> unused = designer.unusedWaves();
	for (int w : unused)
		std::fprintf(stderr, "bankgen: waveform %d is not used by any single\n", w);
	if (errors || !unused.empty())
		return 1;

	for (const auto& bank : banks)
	{
		std::vector<uint8_t> dump;
		if (!bankgen::makeBankDump(dump, bank))
		{
			std::fprintf(stderr, "bankgen: cannot encode bank %s\n", bank.id);
			return 1;
		}
		const std::string path = outDir + "/sysex_" + bank.id + ".syx";
		if (!writeFile(path, dump))
		{
			std::fprintf(stderr, "bankgen: cannot write %s\n", path.c_str());
			return 1;
		}
	}
	return 0;
}
