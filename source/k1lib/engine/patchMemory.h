#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "k1lib/patch/factoryBanks.h"
#include "k1lib/patch/singlePreset.h"

namespace k1lib
{
	// The 768 singles that are played and edited, their factory copies and the index of the single
	// that plays. It reports nothing: the engine tells the listener what changed.
	class PatchMemory
	{
	public:
		static constexpr unsigned BankCount = FactoryBankCount;
		static constexpr unsigned SinglesPerBank = 64;

		// What storing a single did.
		enum class Store
		{
			Refused, // no such position
			Unchanged, // the position already held that single
			Stored
		};

		// Decodes the factory banks into both lists; single 0 is current.
		PatchMemory();

		static unsigned singleCount() { return BankCount * SinglesPerBank; }
		static std::string getSingleNumberAsName(unsigned index);
		static std::string getStorageName(unsigned index);

		// Singles the memory holds (768 with the supplied banks).
		unsigned size() const { return static_cast<unsigned>(m_singles.size()); }
		unsigned getCurrentSingleIndex() const { return m_currentSingle; }
		// `index` must be below size().
		void setCurrentSingleIndex(unsigned index) { m_currentSingle = index; }
		const SinglePreset& getCurrentSingle() const { return m_singles[m_currentSingle]; }
		// The current single, for edits in place.
		SinglePreset& editCurrentSingle() { return m_singles[m_currentSingle]; }
		// `index` must be below size().
		const SinglePreset& at(unsigned index) const { return m_singles[index]; }
		bool getSingle(SinglePreset& out, unsigned index) const;
		SinglePreset getFactorySingle(unsigned index) const;
		bool isSingleModified(unsigned index) const;

		Store store(unsigned index, const SinglePreset& single);
		// Stores `count` singles from `first` on, each where it differs. False when there are none
		// or they run past the end (nothing changes then). `stored` tells whether any single
		// changed, `currentStored` whether the current one did.
		bool storeAll(unsigned first, const SinglePreset* singles, size_t count, bool& stored, bool& currentStored);
		// Renames the current single; true when its name changed.
		bool renameCurrent(const std::string& text);
		bool searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const;
		// The search over positions `first` to `end` - 1 only, for `needle` in lower case: appends
		// what it finds to `found` until that holds `max`; allocates nothing when `found` has the room.
		void searchRange(std::vector<unsigned>& found, const std::string& needle, unsigned max, unsigned first, unsigned end) const;
		static std::string lowerCase(std::string text);

		// Copies singles `first` to `first` + `count` - 1 (which must exist) to `out`.
		void copyRange(unsigned first, unsigned count, SinglePreset* out) const
		{
			std::copy(m_singles.begin() + first, m_singles.begin() + first + count, out);
		}
		// The singles of a loaded state take the memory's place; positions whose `decoded` entry
		// is false keep what they held. The previous memory is left in `singles`.
		void replaceAll(std::vector<SinglePreset>& singles, const std::vector<bool>& decoded);

	private:
		void loadFactoryBanks();

		std::vector<SinglePreset> m_factorySingles;
		std::vector<SinglePreset> m_singles;
		unsigned m_currentSingle = 0;
	};
}
