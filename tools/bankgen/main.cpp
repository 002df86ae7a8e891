// bankgen DESCRIPTION OUTDIR [--list]: compiles the hand-written description of the factory singles
// into the twelve bank dumps OUTDIR/sysex_<BANK>.syx.
// bankgen DESCRIPTION --catalogue OUT.md: writes the catalogue of the banks instead.
// Every single is checked to be valid and audible, names are unique, no two singles sound the same and
// together they use all 256 waveforms; any failure stops the build with a message on standard error.

#include <cstdio>
#include <string>
#include <vector>

#include "banks.h"
#include "description.h"

namespace
{
	bool writeFile(const std::string& path, const void* bytes, size_t size)
	{
		FILE* f = std::fopen(path.c_str(), "wb");
		if (!f)
			return false;
		const bool ok = std::fwrite(bytes, 1, size, f) == size;
		return std::fclose(f) == 0 && ok;
	}
}

int main(int argc, char** argv)
{
	const std::string option = argc > 3 ? argv[3] : "";
	const bool catalogue = argc == 4 && std::string(argv[2]) == "--catalogue";
	if (argc < 3 || argc > 4 || (argc == 4 && !catalogue && option != "--list"))
	{
		std::fprintf(stderr, "usage: bankgen DESCRIPTION OUTDIR [--list]\n       bankgen DESCRIPTION --catalogue OUT.md\n");
		return 2;
	}

	std::vector<bankgen::DescribedBank> banks;
	std::vector<std::string> errors;
	bankgen::readDescription(banks, errors, argv[1]);
	if (errors.empty())
		errors = bankgen::checkBanks(banks);
	for (const auto& e : errors)
		std::fprintf(stderr, "bankgen: %s\n", e.c_str());
	if (!errors.empty())
		return 1;

	if (catalogue)
	{
		const std::string md = bankgen::makeCatalogue(banks);
		if (!writeFile(argv[3], md.data(), md.size()))
		{
			std::fprintf(stderr, "bankgen: cannot write %s\n", argv[3]);
			return 1;
		}
		return 0;
	}

	const std::string outDir = argv[2];
	for (const auto& bank : banks)
	{
		std::vector<uint8_t> dump;
		if (!bankgen::makeBankDump(dump, bank))
		{
			std::fprintf(stderr, "bankgen: cannot encode bank %s\n", bank.id.c_str());
			return 1;
		}
		const std::string path = outDir + "/sysex_" + bank.id + ".syx";
		if (!writeFile(path, dump.data(), dump.size()))
		{
			std::fprintf(stderr, "bankgen: cannot write %s\n", path.c_str());
			return 1;
		}
		if (option == "--list")
			for (size_t i = 0; i < bank.singles.size(); ++i)
				std::printf("%s %2zu %-10s %s\n", bank.id.c_str(), i, bank.singles[i].single.name, bank.singles[i].words.c_str());
	}
	return 0;
}
