/*
 * Keeps two sets of singles: the factory set, decoded once from the built-in bank dumps, and the
 * working set the engine plays from, which stores, renames and loaded states change. Positions are
 * checked against the working set's size before use, and store and storeAll compare before
 * writing, so callers learn whether anything changed and whether the current single was written.
 */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "k1lib/patch/k1data.h"
#include "k1lib/log/logging.h"
#include "patchMemory.h"
#include "k1lib/patch/sysex.h"

namespace k1lib
{
	PatchMemory::PatchMemory()
	{
		loadFactoryBanks();
	}

	void PatchMemory::loadFactoryBanks()
	{
		std::vector<uint8_t> all;
		size_t total = 0;
		for (unsigned b = 0; b < BankCount; ++b)
			total += k1data::getFactoryBank(b).size;
		all.reserve(total);
		for (unsigned b = 0; b < BankCount; ++b)
		{
			const k1data::Resource bank = k1data::getFactoryBank(b);
			all.insert(all.end(), bank.data, bank.data + bank.size);
		}

		// Joining the banks lets one decode read them all, whatever channel each dump carries.
		Sysex::SysexResult result;
		Sysex::readBuffer(result, all, Sysex::AnyChannel);
		m_factorySingles = std::move(result.singles);

		// the engine always needs a current single to play from
		if (m_factorySingles.empty())
			m_factorySingles.resize(1);

		m_singles = m_factorySingles;
	}

	bool PatchMemory::getSingle(SinglePreset& out, unsigned index) const
	{
		if (index >= m_singles.size())
			return false;
		out = m_singles[index];
		return true;
	}

	std::string PatchMemory::getSingleNumberAsName(unsigned p)
	{
		if (p >= singleCount())
			return {};
		// For 45: bit 5 set and 45 below 64 give 'i', (45/8)%4 = 1 gives 'B', 45%8 = 5 gives '6',
		// so "iB-6"; 64 gives "EA-1".
		std::string name(4, ' ');
		const bool lower = (p & 32) != 0;
		name[0] = p < 64 ? (lower ? 'i' : 'I') : (lower ? 'e' : 'E');
		name[1] = static_cast<char>('A' + (p / 8) % 4);
		name[2] = '-';
		name[3] = static_cast<char>('1' + p % 8);
		return name;
	}

	std::string PatchMemory::getStorageName(unsigned p)
	{
		if (p >= singleCount())
			return {};
		return g_factoryBanks[p / SinglesPerBank].storageName;
	}

	bool PatchMemory::isSingleModified(unsigned p) const
	{
		if (p >= m_singles.size() || p >= m_factorySingles.size())
			return false;
		return m_singles[p] != m_factorySingles[p];
	}

	SinglePreset PatchMemory::getFactorySingle(unsigned p) const
	{
		if (p >= m_factorySingles.size())
			return SinglePreset();
		return m_factorySingles[p];
	}

	PatchMemory::Store PatchMemory::store(unsigned p, const SinglePreset& single)
	{
		if (p >= m_singles.size())
			return Store::Refused;
		if (single == m_singles[p])
			return Store::Unchanged;
		m_singles[p] = single;
		return Store::Stored;
	}

	bool PatchMemory::storeAll(unsigned first, const SinglePreset* singles, size_t count, bool& stored, bool& currentStored)
	{
		stored = currentStored = false;
		// Checking first against the size before subtracting keeps size - first from wrapping;
		// with 128 singles, first 120 and count 9 is refused whole and nothing is written.
		if (count == 0 || first >= m_singles.size() || count > m_singles.size() - first)
			return false;

		for (size_t i = 0; i < count; ++i)
		{
			const unsigned p = first + static_cast<unsigned>(i);
			if (singles[i] == m_singles[p])
				continue;
			m_singles[p] = singles[i];
			stored = true;
			// Tells the engine to restart the synth on the replaced current single.
			if (p == m_currentSingle)
				currentStored = true;
		}
		return true;
	}

	bool PatchMemory::renameCurrent(const std::string& text)
	{
		SinglePreset& single = m_singles[m_currentSingle];
		const std::string previous = single.getName();

		// only the codes a dump can carry are stored; anything else becomes a blank
		for (size_t i = 0; i < 10; ++i)
		{
			// Shorter text is padded with blanks and longer text cut to ten codes, so "Piano"
			// becomes "Piano" plus five blanks.
			const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
			single.name[i] = (c >= 32 && c <= 127) ? static_cast<char>(c) : ' ';
		}
		return single.getName() != previous;
	}

	std::string PatchMemory::lowerCase(std::string text)
	{
		for (auto& c : text)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}

	bool PatchMemory::searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const
	{
		found.clear();
		found.reserve(std::min<size_t>(max, m_singles.size()));
		// The needle is lowered once here and each name in searchRange, so matching ignores case;
		// an empty text matches every single, up to max.
		searchRange(found, lowerCase(text), max, 0, size());
		return !found.empty();
	}

	void PatchMemory::searchRange(std::vector<unsigned>& found, const std::string& needle, unsigned max, unsigned first, unsigned end) const
	{
		end = std::min(end, size());
		for (unsigned p = first; p < end && found.size() < max; ++p)
		{
			// a name is at most ten characters: no allocation
			if (lowerCase(m_singles[p].getName()).find(needle) != std::string::npos)
				found.push_back(p);
		}
	}

	void PatchMemory::replaceAll(std::vector<SinglePreset>& singles, const std::vector<bool>& decoded)
	{
		// damaged records keep what their positions held; then the memories change places, and
		// the previous one leaves in `singles`
		const size_t count = std::min(singles.size(), m_singles.size());
		singles.resize(m_singles.size());
		for (size_t p = 0; p < m_singles.size(); ++p)
			if (p >= count || p >= decoded.size() || !decoded[p])
				singles[p] = m_singles[p];
		m_singles.swap(singles);
	}
}
