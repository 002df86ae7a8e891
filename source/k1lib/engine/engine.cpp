#include "k1engine.h"

#include <algorithm>
#include <utility>

#include "denormals.h"
#include "k1lib/log/logging.h"

namespace k1lib
{
	Engine::Engine(IEngineListener* listener)
		: m_listener(listener)
		, m_synth(m_memory)
	{
	}

	Engine::~Engine() = default;

	void Engine::process(float** outputs, int frames, const SMidiEventRef* events, size_t count)
	{
		if (frames <= 0)
			return;
		DenormalsOff denormalsOff;
		m_synth.beginBlock(outputs, frames, events, count);
		renderBlock();
	}

	void Engine::processAudio(float** outputs, int frames, const std::vector<SMidiEvent>& events)
	{
		std::vector<SMidiEventRef> refs;
		refs.reserve(events.size());
		for (const auto& e : events)
			refs.push_back(SMidiEventRef::of(e));
		m_synth.beginDirectBlock(outputs, frames, refs.data(), refs.size());
		renderBlock();
	}

	void Engine::renderBlock()
	{
		// each program change and system-exclusive message takes effect at its own sample: the
		// synth stops there, and goes on from there once it is applied
		PatchRequest request;
		while (m_synth.render(request))
			apply(request);
	}

	void Engine::processMidiEvent(const SMidiEventRef& event)
	{
		PatchRequest request;
		if (m_synth.processMidiEvent(event, request))
			apply(request);
	}

	void Engine::apply(const PatchRequest& request)
	{
		switch (request.kind)
		{
		case PatchRequest::Kind::ProgramChange: setSingle(request.single); break;
		case PatchRequest::Kind::Sysex: processMidiSysex(request.bytes, request.size); break;
		}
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
		m_synth.finishEdits();
		m_memory.setCurrentSingleIndex(index);
		const SinglePreset& single = m_memory.getCurrentSingle();
		m_synth.onSingleSelected(single);
		SysexHandler::dumpSingle(single);
		m_listener->onActiveProgramChanged(index);
	}

	// --- what changed, reported once ---

	void Engine::Changes::add(unsigned index)
	{
		first = std::min(first, index);
		last = std::max(last, index);
	}

	void Engine::report(const Changes& changes)
	{
		if (changes.current)
			m_listener->onActiveSingleModified(m_memory.getCurrentSingleIndex());
		if (changes.first == changes.last)
			m_listener->onSingleModified(changes.first);
		else if (changes.first < changes.last)
			m_listener->onSinglesModified(changes.first, changes.last - changes.first + 1);
	}

	bool Engine::store(unsigned index, const SinglePreset& single, Changes& changes)
	{
		if (index == m_memory.getCurrentSingleIndex())
			m_synth.finishEdits(); // the edits made on the content it replaces land there first
		switch (m_memory.store(index, single))
		{
		case PatchMemory::Store::Refused: return false;
		case PatchMemory::Store::Unchanged: return true;
		case PatchMemory::Store::Stored: break;
		}
		if (index == m_memory.getCurrentSingleIndex())
		{
			// the notes stop, the parameters follow the new content
			m_synth.onSingleSelected(m_memory.getCurrentSingle());
			changes.current = true;
		}
		changes.add(index);
		return true;
	}

	bool Engine::storeSwapped(unsigned a, unsigned b, Changes& changes)
	{
		m_synth.finishEdits(); // the sources move with their edits
		SinglePreset copy = getCurrentSingle();
		std::swap(copy.sources[a], copy.sources[b]);
		if (copy == getCurrentSingle())
			return false;
		store(m_memory.getCurrentSingleIndex(), copy, changes);
		return true;
	}

	bool Engine::swapSources(unsigned a, unsigned b)
	{
		if (a == b || a > 3 || b > 3)
			return false;
		Changes changes;
		storeSwapped(a, b, changes);
		report(changes);
		return true;
	}

	// --- system-exclusive ---

	void Engine::processMidiSysex(const uint8_t* bytes, size_t size)
	{
		const Sysex::SysexResult& message = m_sysex.decode(bytes, size, m_synth.getConfig());
		Changes changes;

		// every single goes where its own dump's header puts it, whatever else the event holds
		for (size_t i = 0; i < message.singles.size(); ++i)
			store(message.singlePositions[i], message.singles[i], changes);

		// write results, answers to requests and the machine ID, in the order of the event
		const size_t replies = m_sysex.replyCount();
		for (size_t i = 0; i < replies; ++i)
			m_listener->sendMidi(m_sysex.reply(i, m_memory));

		if (!message.parameterChanges.empty())
			editCurrentSingle(changes);
		report(changes);
	}

	void Engine::editCurrentSingle(Changes& changes)
	{
		// the edits gliding in land first: the received ones come after them
		m_synth.finishEdits();
		SinglePreset& single = m_memory.editCurrentSingle();
		const SinglePreset before = single;
		const SysexHandler::Edit edit = m_sysex.applyParameterChanges(single);
		if (!edit.applied)
			return;

		// a swap stores the single anew: the notes stop and every parameter follows it
		bool replaced = false;
		if (edit.swap12)
			replaced |= storeSwapped(0, 1, changes);
		if (edit.swap34)
			replaced |= storeSwapped(2, 3, changes);
		if (!replaced)
		{
			// the voices keep playing; the parameters the changes moved follow the single at
			// once, so that the host sees the edit and a saved state keeps it (also when a swap
			// moved nothing, its two sources being alike)
			m_synth.followSingleEdit(before, m_memory.getCurrentSingle());
			changes.current = true;
		}
		changes.add(m_memory.getCurrentSingleIndex());
	}

	// --- patch memory ---

	bool Engine::setSingle(unsigned p, const SinglePreset& single)
	{
		Changes changes;
		if (!store(p, single, changes))
			return false;
		report(changes);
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
		const unsigned current = m_memory.getCurrentSingleIndex();
		if (current >= first && current - first < count)
			m_synth.finishEdits();
		if (!m_memory.storeAll(first, singles, count, stored, currentStored) || !stored)
			return false;
		if (currentStored)
		{
			m_synth.onSingleSelected(m_memory.getCurrentSingle());
			m_listener->onActiveSingleModified(m_memory.getCurrentSingleIndex());
		}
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
		m_synth.finishEdits();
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
