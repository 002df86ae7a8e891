/*
 * Checks the parsed factory banks and turns them into output. checkBanks collects every rule
 * breach as text instead of stopping at the first one. makeBankDump turns one bank into sysex
 * messages, using makeMultiRecords to build 32 multis from the bank's own singles. makeCatalogue
 * writes the Markdown listing of banks and singles. All of them take the DescribedBank values from
 * the description parser and rely on the k1lib Sysex helpers for names, checksums and headers.
 * makeMultiRecords indexes singles up to 63, so it needs a bank of 64 singles, which makeBankDump
 * checks before calling it.
 */
#include "banks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "design.h"
#include "k1lib/patch/sysex.h"

namespace bankgen
{
	namespace
	{
		// Multi record layout: name, volume, then eight bytes per section field.
		constexpr unsigned MultiVolume = 10;
		// Each field from here on is eight bytes, one per section, so each offset is the previous
		// one plus 8. The single byte at 75 closes the 76-byte record.
		constexpr unsigned MultiSingle = 11;
		constexpr unsigned MultiZoneLow = 19;
		constexpr unsigned MultiZoneHigh = 27;
		constexpr unsigned MultiChannel = 35;
		constexpr unsigned MultiMode = 43;
		constexpr unsigned MultiTranspose = 51;
		constexpr unsigned MultiTune = 59;
		constexpr unsigned MultiLevel = 67;
		constexpr unsigned MultiChecksum = 75;

		// One section of a multi as makeMultiRecords fills it. A section left at its defaults has
		// level 0 and stays silent.
		struct Section
		{
			unsigned single = 0; // 0..63 within the bank
			int low = 0, high = 127;
			int channel = 0;
			int velSwitch = 0; // 0 all, 1 soft, 2 loud
			int transpose = 0; // semitones
			int level = 0; // 0 leaves the section silent
		};

		// Zeroes the whole record first, so the name padding and the mode bytes are known before
		// the checksum is taken.
		void writeMulti(uint8_t* rec, const std::string& name, int volume, const Section (&sections)[8])
		{
			std::memset(rec, 0, k1lib::Sysex::MultiRecordSize);
			k1lib::Sysex::writeName(rec, name.c_str(), 10);
			rec[MultiVolume] = static_cast<uint8_t>(volume);
			for (unsigned k = 0; k < 8; ++k)
			{
				const Section& s = sections[k];
				// bits 0-2 the single within its group of eight, bits 3-5 the group: together the bank position
				rec[MultiSingle + k] = static_cast<uint8_t>(((s.single / 8) << 3) | (s.single % 8));
				rec[MultiZoneLow + k] = static_cast<uint8_t>(s.low);
				rec[MultiZoneHigh + k] = static_cast<uint8_t>(s.high);
				// The channel goes in the low four bits and the velocity switch from bit 4 up. For
				// example, channel 3 with the loud switch gives 3 | 32 = 35.
				rec[MultiChannel + k] = static_cast<uint8_t>(s.channel | (s.velSwitch << 4));
				rec[MultiMode + k] = 0;
				// Transpose is stored offset by 24: 0 semitones becomes 24, and -12 becomes 12.
				rec[MultiTranspose + k] = static_cast<uint8_t>(24 + s.transpose);
				rec[MultiTune + k] = 50;
				rec[MultiLevel + k] = static_cast<uint8_t>(s.level);
			}
			// The checksum is taken over the 75 bytes before it.
			rec[MultiChecksum] = k1lib::Sysex::getChecksum(rec, MultiChecksum);
		}

		std::string nameOf(const k1lib::SinglePreset& s)
		{
			// strnlen is used because a 10-character name fills the whole field with no
			// terminator.
			return std::string(s.name, strnlen(s.name, 10));
		}

		// Cuts the name to the given length and then drops trailing spaces. For example, "Brass
		// Lead" at 6 becomes "Brass " and then "Brass".
		std::string shortName(const k1lib::SinglePreset& s, unsigned length)
		{
			std::string n = nameOf(s).substr(0, length);
			while (!n.empty() && n.back() == ' ')
				n.pop_back();
			return n;
		}

		std::string lower(std::string s)
		{
			for (char& c : s)
				c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			return s;
		}

		// The position name of the single's place in memory: "IA-1" .. "iD-8" inside, "EA-1" .. "eD-8" on cards.
		std::string positionName(unsigned p)
		{
			std::string n;
			n += p < 64 ? 'I' : 'E';
			// Bit 5 selects the lower-case letter. For example, p = 100 gives 'E', then 'e'
			// because 100 & 32 is set, then 'A' from (100 / 8) % 4 = 0, then '5' from 100 % 8 = 4:
			// "eA-5".
			if (p & 32)
				n[0] = static_cast<char>(std::tolower(n[0]));
			n += static_cast<char>('A' + (p / 8) % 4);
			n += '-';
			n += static_cast<char>('1' + p % 8);
			return n;
		}

		// The single as the sound engine sees it: name and volume left out.
		std::vector<uint8_t> soundBytes(k1lib::SinglePreset s)
		{
			std::memset(s.name, 0, sizeof(s.name));
			s.volume = 0;
			std::vector<uint8_t> record(k1lib::Sysex::SingleRecordSize);
			k1lib::Sysex::writeSingle(record.data(), s);
			record.pop_back(); // the checksum
			return record;
		}
	}

	std::vector<std::string> checkBanks(const std::vector<DescribedBank>& banks)
	{
		std::vector<std::string> errors;
		if (banks.size() != BankCount)
			errors.push_back("there are " + std::to_string(banks.size()) + " banks instead of 12");

		std::map<std::string, std::string> names; // lower-case name -> where it is
		std::map<std::vector<uint8_t>, std::string> sounds; // sound -> where it is
		bool used[256] = {};
		unsigned numbered = 0, total = 0;
		for (size_t b = 0; b < banks.size(); ++b)
		{
			const DescribedBank& bank = banks[b];
			if (b < BankCount && bank.id != k1lib::g_factoryBanks[b].id)
				errors.push_back("bank " + std::to_string(b) + " is " + bank.id + " instead of " + k1lib::g_factoryBanks[b].id);
			if (bank.singles.size() != SinglesPerBank)
				errors.push_back("bank " + bank.id + " has " + std::to_string(bank.singles.size()) + " singles instead of 64");
			for (size_t i = 0; i < bank.singles.size(); ++i)
			{
				const k1lib::SinglePreset& s = bank.singles[i].single;
				const std::string where =
					bank.id + " " + std::to_string(i) + " \"" + nameOf(s) + "\" (line " + std::to_string(bank.singles[i].line) + ")";
				const std::string why = checkSingle(s);
				if (!why.empty())
					errors.push_back(where + ": " + why);

				// emplace keeps the first entry, so the message names the earlier place. Names are
				// compared in lower case, so "Pad" and "PAD" clash.
				const auto name = names.emplace(lower(nameOf(s)), where);
				if (!name.second)
					errors.push_back(where + ": the name is also used by " + name.first->second);
				const auto sound = sounds.emplace(soundBytes(s), where);
				if (!sound.second)
					errors.push_back(where + ": sounds exactly like " + sound.first->second);
				++total;
				if (std::isdigit(static_cast<unsigned char>(nameOf(s).back())))
					++numbered;

				// Only S1 and S2 count for two-source singles. The S3 and S4 layer that the parser
				// copies into such singles does not count.
				const int count = s.sourceMode ? 4 : 2;
				for (int k = 0; k < count; ++k)
				{
					// A muted source still counts when it modulates another: S1 under am12 or S3
					// under am34.
					const bool modulator = (k == 0 && s.ampModS1S2) || (k == 2 && s.ampModS3S4);
					if (!s.sourceMute[k] || modulator)
						used[s.sources[k].wave] = true;
				}
			}
		}
		// For example, with 768 singles, 76 numbered names pass. 77 fail, because 77 * 10 = 770 >
		// 768.
		if (numbered * 10 > total)
			errors.push_back(std::to_string(numbered) + " of " + std::to_string(total) + " names end in a number (at most a tenth may)");
		for (int w = 0; w < 256; ++w)
			if (!used[w])
				errors.push_back("waveform " + std::to_string(w + 1) + " is not used by any single");
		return errors;
	}

	// The pattern is chosen by m % 4, with a = 2m mod 64 and b = (2m + 17) mod 64. For example, m
	// = 5 gives a = 10 and b = 27 as a split. Sections not set in the first three patterns keep
	// level 0.
	std::vector<uint8_t> makeMultiRecords(const DescribedBank& bank)
	{
		std::vector<uint8_t> records(MultisPerBank * k1lib::Sysex::MultiRecordSize);
		for (unsigned m = 0; m < MultisPerBank; ++m)
		{
			Section sections[8];
			std::string name;
			const unsigned a = (m * 2) % SinglesPerBank;
			const unsigned b = (m * 2 + 17) % SinglesPerBank;
			switch (m % 4)
			{
			case 0: // two singles layered
				sections[0] = {a, 0, 127, 0, 0, 0, 92};
				sections[1] = {b, 0, 127, 0, 0, 0, 80};
				name = "Lay " + shortName(bank.singles[a].single, 6);
				break;
			case 1: // one single below middle C, another above
				sections[0] = {a, 0, 59, 0, 0, 0, 92};
				sections[1] = {b, 60, 127, 0, 0, 0, 86};
				name = "Spl " + shortName(bank.singles[b].single, 6);
				break;
			case 2: // soft and hard playing pick different singles
				sections[0] = {a, 0, 127, 0, 1, 0, 90};
				sections[1] = {b, 0, 127, 0, 2, 0, 90};
				name = "Vel " + shortName(bank.singles[a].single, 6);
				break;
			default: // eight parts on eight channels
				for (unsigned k = 0; k < 8; ++k)
					sections[k] = {(m + k * 8) % SinglesPerBank, 0, 127, static_cast<int>(k), 0, 0, 84};
				name = "Band " + std::to_string(m / 4 + 1);
				break;
			}
			// The multi volume cycles through 80 to 95.
			writeMulti(&records[m * k1lib::Sysex::MultiRecordSize], name, 80 + static_cast<int>(m % 16), sections);
		}
		return records;
	}

	// out is cleared first. When the function returns false, out may still hold the messages
	// written so far.
	bool makeBankDump(std::vector<uint8_t>& out, const DescribedBank& bank)
	{
		using namespace k1lib;
		out.clear();
		if (bank.singles.size() != SinglesPerBank)
			return false;
		std::vector<SinglePreset> first, second;
		for (size_t i = 0; i < bank.singles.size(); ++i)
			(i < 32 ? first : second).push_back(bank.singles[i].single);
		std::vector<uint8_t> msg;
		if (!Sysex::writeSingles(msg, first, 0, StorageLocation::InternalUpper, 0))
			return false;
		out.insert(out.end(), msg.begin(), msg.end());
		if (!Sysex::writeSingles(msg, second, 0, StorageLocation::InternalLower, 32))
			return false;
		out.insert(out.end(), msg.begin(), msg.end());

		const std::vector<uint8_t> records = makeMultiRecords(bank);
		// The message holds the 8 bytes before the records, whose last two are the address bytes,
		// then 32 × 76 record bytes, then the closing 0xF7.
		msg.assign(8 + records.size() + 1, 0);
		unsigned pos = Sysex::writeHeader(msg, 0, 0x21);
		msg[pos++] = 0x00; // internal memory
		msg[pos++] = 0x40; // the 32 multis
		std::copy(records.begin(), records.end(), msg.begin() + pos);
		msg.back() = 0xF7;
		out.insert(out.end(), msg.begin(), msg.end());
		return true;
	}

	std::string makeCatalogue(const std::vector<DescribedBank>& banks)
	{
		std::ostringstream md;
		md << "# Factory banks\n\n"
			  "Q7r holds 768 singles in twelve banks of 64: the internal bank and eleven cards. Every single was voiced\n"
			  "by hand in `tools/bankgen/factory.txt`, from which the build makes the bank dumps; this catalogue is made\n"
			  "from the same file (`bankgen --catalogue`). A host numbers the programs 0 to 767 in this order; bank select\n"
			  "(controller 32) picks the bank and a program change the single within it.\n\n"
			  "| Bank | Storage name | Programs | Theme |\n|---|---|---|---|\n";
		const auto& factory = k1lib::g_factoryBanks;
		for (size_t b = 0; b < banks.size() && b < BankCount; ++b)
			md << "| " << b << " " << banks[b].title << " | " << factory[b].storageName << " | " << b * 64 << "-" << b * 64 + 63 << " | "
			   << banks[b].theme << " |\n";
		for (size_t b = 0; b < banks.size() && b < BankCount; ++b)
		{
			md << "\n## " << b << " " << banks[b].title << " (" << factory[b].storageName << ")\n\n"
			   << banks[b].theme << "\n\n"
			   << "| Program | Position | Name | Sound |\n|---|---|---|---|\n";
			for (size_t i = 0; i < banks[b].singles.size(); ++i)
			{
				// Programs are numbered straight through the banks, so bank 2, single 5 is program
				// 133.
				const unsigned p = static_cast<unsigned>(b * 64 + i);
				md << "| " << p << " | " << positionName(p) << " | " << nameOf(banks[b].singles[i].single) << " | "
				   << banks[b].singles[i].words << " |\n";
			}
		}
		return md.str();
	}
}
