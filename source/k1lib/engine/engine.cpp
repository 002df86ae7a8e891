#include "k1engine.h"

#include <utility>

#include "k1lib/log/logging.h"

namespace k1lib
{
	Engine::Engine(IEngineListener* listener)
		: m_listener(listener)
		, m_synth(m_memory, *this)
		, m_sysex(*this, m_memory, m_synth, listener)
	{
	}

	Engine::~Engine() = default;

	void Engine::processAudio(float** outputs, int frames, const std::vector<SMidiEvent>& events)
	{
		std::vector<SMidiEventRef> refs;
		refs.reserve(events.size());
		for (const auto& e : events)
			refs.push_back(SMidiEventRef::of(e));
		m_synth.processAudio(outputs, frames, refs.data(), refs.size());
	}

	bool Engine::setSingle(unsigned index)
	{
		if (index >= m_memory.size())
			return false;
		if (index == m_memory.getCurrentSingleIndex())
			return true;

		K1_LOG("Switching to single " << index);
		selectSingle(index);
		return true;
	}

	void Engine::selectSingle(unsigned index)
	{
		m_memory.setCurrentSingleIndex(index);
		const SinglePreset& single = m_memory.getCurrentSingle();
		m_synth.onSingleSelected(single);
		SysexHandler::dumpSingle(single);
		m_listener->onActiveProgramChanged(index);
	}

	void Engine::onCurrentSingleReplaced()
	{
		m_synth.onSingleSelected(m_memory.getCurrentSingle());
		m_listener->onActiveSingleModified(m_memory.getCurrentSingleIndex());
	}

	bool Engine::swapSources(unsigned a, unsigned b)
	{
		if (a == b || a > 3 || b > 3)
			return false;
		SinglePreset copy = getCurrentSingle();
		std::swap(copy.sources[a], copy.sources[b]);
		setSingle(m_memory.getCurrentSingleIndex(), copy);
		return true;
	}

	// --- patch memory ---

	bool Engine::setSingle(unsigned p, const SinglePreset& single)
	{
		switch (m_memory.store(p, single))
		{
		case PatchMemory::Store::Refused:
			return false;
		case PatchMemory::Store::Unchanged:
			return true;
		case PatchMemory::Store::Stored:
			break;
		}
		if (p == m_memory.getCurrentSingleIndex())
			onCurrentSingleReplaced();
		m_listener->onSingleModified(p);
		return true;
	}

	bool Engine::setSingles(unsigned first, const std::vector<SinglePreset>& singles)
	{
		if (!storeSingles(first, singles.data(), singles.size()))
			return false;
		reportSinglesModified(first, static_cast<unsigned>(singles.size()));
		return true;
	}

	bool Engine::storeSingles(unsigned first, const SinglePreset* singles, size_t count)
	{
		bool stored = false;
		bool currentStored = false;
		if (!m_memory.storeAll(first, singles, count, stored, currentStored) || !stored)
			return false;
		if (currentStored)
			onCurrentSingleReplaced();
		return true;
	}

	bool Engine::restoreFactorySingle(unsigned p)
	{
		if (!m_memory.isSingleModified(p))
			return false;
		return setSingle(p, m_memory.getFactorySingle(p));
	}

	void Engine::setCurrentSingleName(const std::string& text)
	{
		const SinglePreset before = m_memory.getCurrentSingle();
		if (m_memory.renameCurrent(text))
		{
			m_synth.followSingleEdit(before, m_memory.getCurrentSingle());
			m_listener->onActiveSingleModified(m_memory.getCurrentSingleIndex());
		}
	}

	// --- state ---

	bool Engine::replaceSingles(std::vector<SinglePreset>& singles, const std::vector<bool>& decoded, uint32_t currentSingle)
	{
		m_memory.replaceAll(singles, decoded);

		// select the saved single, or keep the one that played when the index is not valid
		const bool validIndex = currentSingle < m_memory.size();
		const unsigned selected = validIndex ? currentSingle : m_memory.getCurrentSingleIndex();
		K1_LOG("Switching to single " << selected);
		selectSingle(selected);
		return validIndex;
	}

	float Engine::getVSTParam(unsigned param) const
	{
		return m_synth.getParameterManager().getVSTParam(param);
	}

	void Engine::setVSTParam(unsigned param, float normalised)
	{
		m_synth.getParameterManager().setVSTParam(param, normalised);
	}
}
