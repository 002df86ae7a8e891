#include "banks.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "k1lib/sysex.h"

namespace bankgen
{
	namespace
	{
		using Plan = std::vector<std::pair<Family, int>>;
		using F = Family;

		struct BankPlan
		{
			const char* id;
			Plan plan;	// families and how many singles of each, in bank order
		};

		const BankPlan g_plans[BankCount] = {
			{"K1INT", {{F::Pad, 6}, {F::Strings, 5}, {F::Choir, 3}, {F::Piano, 5}, {F::EPiano, 5}, {F::Clav, 2},
				{F::Mallet, 3}, {F::Bell, 4}, {F::Organ, 5}, {F::Brass, 5}, {F::Wind, 4}, {F::Guitar, 3},
				{F::Pluck, 2}, {F::Bass, 6}, {F::Lead, 4}, {F::Drum, 1}, {F::Fx, 1}}},
			// keyboards
			{"A101", {{F::Piano, 14}, {F::EPiano, 14}, {F::Clav, 8}, {F::Organ, 10}, {F::Mallet, 6}, {F::Bell, 4},
				{F::Bass, 4}, {F::Pad, 4}}},
			// orchestra
			{"A102", {{F::Strings, 16}, {F::Brass, 12}, {F::Wind, 12}, {F::Choir, 8}, {F::Pluck, 6}, {F::Bell, 4},
				{F::Mallet, 4}, {F::Pad, 2}}},
			// synthesizer
			{"A103", {{F::Pad, 14}, {F::Lead, 14}, {F::Bass, 12}, {F::Fx, 8}, {F::Brass, 6}, {F::Strings, 4},
				{F::Bell, 6}}},
			// rhythm section
			{"A104", {{F::Bass, 20}, {F::Lead, 14}, {F::Guitar, 10}, {F::Drum, 8}, {F::Organ, 6}, {F::EPiano, 6}}},
			// percussion
			{"A105", {{F::Drum, 24}, {F::Mallet, 14}, {F::Bell, 8}, {F::Pluck, 6}, {F::Fx, 6}, {F::Bass, 6}}},
			// plucked and blown from everywhere
			{"A200", {{F::Pluck, 16}, {F::Wind, 14}, {F::Mallet, 10}, {F::Bell, 8}, {F::Drum, 8}, {F::Choir, 4},
				{F::Strings, 4}}},
			// atmospheres
			{"E101", {{F::Pad, 18}, {F::Choir, 10}, {F::Fx, 12}, {F::Strings, 8}, {F::Bell, 8}, {F::EPiano, 4},
				{F::Wind, 4}}},
			// bells and mallets
			{"E102", {{F::Bell, 16}, {F::Mallet, 16}, {F::EPiano, 10}, {F::Piano, 6}, {F::Clav, 6}, {F::Pad, 6},
				{F::Fx, 4}}},
			// ensemble
			{"J101", {{F::Organ, 14}, {F::Strings, 10}, {F::Brass, 10}, {F::Choir, 8}, {F::Piano, 8}, {F::Guitar, 6},
				{F::Bass, 8}}},
			// stage
			{"J102", {{F::Brass, 12}, {F::Wind, 10}, {F::Guitar, 12}, {F::Lead, 10}, {F::Bass, 10}, {F::EPiano, 6},
				{F::Organ, 4}}},
			// effects and drums
			{"J103", {{F::Fx, 20}, {F::Drum, 20}, {F::Lead, 8}, {F::Pad, 8}, {F::Bass, 8}}},
		};

		// Multi record layout: name, volume, then eight bytes per section field.
		constexpr unsigned MultiVolume = 10;
		constexpr unsigned MultiSingle = 11;
		constexpr unsigned MultiZoneLow = 19;
		constexpr unsigned MultiZoneHigh = 27;
		constexpr unsigned MultiChannel = 35;
		constexpr unsigned MultiMode = 43;
		constexpr unsigned MultiTranspose = 51;
		constexpr unsigned MultiTune = 59;
		constexpr unsigned MultiLevel = 67;
		constexpr unsigned MultiChecksum = 75;

		struct Section
		{
			unsigned single = 0;	// 0..63 within the bank
			int low = 0, high = 127;
			int channel = 0;
			int velSwitch = 0;		// 0 all, 1 soft, 2 loud
			int transpose = 0;		// semitones
			int level = 0;			// 0 leaves the section silent
		};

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
				rec[MultiChannel + k] = static_cast<uint8_t>(s.channel | (s.velSwitch << 4));
				rec[MultiMode + k] = 0;
				rec[MultiTranspose + k] = static_cast<uint8_t>(24 + s.transpose);
				rec[MultiTune + k] = 50;
				rec[MultiLevel + k] = static_cast<uint8_t>(s.level);
			}
			rec[MultiChecksum] = k1lib::Sysex::getChecksum(rec, MultiChecksum);
		}

		std::string shortName(const k1lib::SinglePreset& s, unsigned length)
		{
			std::string n(s.name, strnlen(s.name, length));
			while (!n.empty() && n.back() == ' ')
				n.pop_back();
			return n;
		}

		// First single of the bank from one of the given families, searching from a start position.
		unsigned findSingle(const Bank& bank, std::initializer_list<Family> wanted, unsigned from)
		{
			for (unsigned i = 0; i < SinglesPerBank; ++i)
			{
				const unsigned p = (from + i) % SinglesPerBank;
				for (Family f : wanted)
					if (bank.families[p] == f)
						return p;
			}
			return from % SinglesPerBank;
		}
	}

	std::vector<Bank> designBanks(Designer& designer)
	{
		std::vector<Bank> banks;
		for (unsigned b = 0; b < BankCount; ++b)
		{
			Bank bank;
			bank.id = g_plans[b].id;
			Rng rng(0x51A7u + b * 7919u);
			for (const auto& group : g_plans[b].plan)
				for (int i = 0; i < group.second; ++i)
				{
					bank.singles.push_back(designer.make(group.first, rng));
					bank.families.push_back(group.first);
				}
			banks.push_back(std::move(bank));
		}
		return banks;
	}

	std::vector<uint8_t> makeMultiRecords(const Bank& bank)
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
			case 0:	// two singles layered
				sections[0] = {a, 0, 127, 0, 0, 0, 92};
				sections[1] = {b, 0, 127, 0, 0, 0, 80};
				name = "Lay " + shortName(bank.singles[a], 6);
				break;
			case 1:	// a bass below middle C, something else above
			{
				const unsigned low = findSingle(bank, {Family::Bass, Family::Piano, Family::Organ}, m);
				sections[0] = {low, 0, 59, 0, 0, 0, 92};
				sections[1] = {b, 60, 127, 0, 0, 0, 86};
				name = "Spl " + shortName(bank.singles[b], 6);
				break;
			}
			case 2:	// soft and hard playing pick different singles
				sections[0] = {a, 0, 127, 0, 1, 0, 90};
				sections[1] = {b, 0, 127, 0, 2, 0, 90};
				name = "Vel " + shortName(bank.singles[a], 6);
				break;
			default:	// eight parts on eight channels
				for (unsigned k = 0; k < 8; ++k)
					sections[k] = {(m + k * 8) % SinglesPerBank, 0, 127, static_cast<int>(k), 0, 0, 84};
				name = "Band " + std::to_string(m / 4 + 1);
				break;
			}
			writeMulti(&records[m * k1lib::Sysex::MultiRecordSize], name, 80 + static_cast<int>(m % 16), sections);
		}
		return records;
	}

	bool makeBankDump(std::vector<uint8_t>& out, const Bank& bank)
	{
		using namespace k1lib;
		out.clear();
		std::vector<uint8_t> msg;
		const std::vector<SinglePreset> first(bank.singles.begin(), bank.singles.begin() + 32);
		const std::vector<SinglePreset> second(bank.singles.begin() + 32, bank.singles.end());
		if (!Sysex::writeSingles(msg, first, 0, StorageLocation::InternalUpper, 0))
			return false;
		out.insert(out.end(), msg.begin(), msg.end());
		if (!Sysex::writeSingles(msg, second, 0, StorageLocation::InternalLower, 32))
			return false;
		out.insert(out.end(), msg.begin(), msg.end());

		const std::vector<uint8_t> records = makeMultiRecords(bank);
		msg.assign(8 + records.size() + 1, 0);
		unsigned pos = Sysex::writeHeader(msg, 0, 0x21);
		msg[pos++] = 0x00;	// internal memory
		msg[pos++] = 0x40;	// the 32 multis
		std::copy(records.begin(), records.end(), msg.begin() + pos);
		msg.back() = 0xF7;
		out.insert(out.end(), msg.begin(), msg.end());
		return true;
	}
}
