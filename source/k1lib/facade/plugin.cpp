#include "plugin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

#include "k1lib/log/logging.h"
#include "stateChunk.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/engine/sysexHandler.h"

namespace k1lib
{
	using Lock = std::lock_guard<std::recursive_mutex>;

	namespace
	{
		// Set while the thread is inside a block of any instance; trivially initialised, so
		// reading it allocates nothing.
		thread_local bool t_inBlock = false;
	}

	void Plugin::markAudioThread()
	{
		if (onAudioThread())
			return;
		const unsigned slot = m_nextAudioThreadSlot.fetch_add(1, std::memory_order_relaxed) % AudioThreadSlots;
		m_audioThreads[slot].store(std::this_thread::get_id(), std::memory_order_release);
	}

	bool Plugin::onAudioThread() const
	{
		const std::thread::id self = std::this_thread::get_id();
		for (const auto& t : m_audioThreads)
			if (t.load(std::memory_order_acquire) == self)
				return true;
		return false;
	}

	// The engine lock as the facade's operations take it. The lines the audio thread logged are
	// written before it is taken (not on the audio thread); lines logged while it is held wait, and
	// are written after it is released, so that no output happens inside the lock. When the
	// outermost hold ends, what the operation changed is told: to the host adapter, and (not on
	// the audio thread) to the editor.
	class EngineLock
	{
	public:
		explicit EngineLock(const Plugin& plugin)
			: m_plugin(const_cast<Plugin&>(plugin))
			, m_onAudioThread(plugin.onAudioThread())
			, m_flush(!m_onAudioThread)
			, m_lock(plugin.m_lock)
		{
			if (m_plugin.m_lockDepth++ == 0)
			{
				m_taken = std::chrono::steady_clock::now();
				m_plugin.m_lockOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
			}
		}
		~EngineLock()
		{
			const bool outermost = --m_plugin.m_lockDepth == 0;
			if (outermost)
			{
				m_plugin.m_lockOwner.store(std::thread::id(), std::memory_order_relaxed);
				const auto held = static_cast<uint64_t>(
					std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_taken).count());
				if (held > m_plugin.m_longestLockHold.load(std::memory_order_relaxed))
					m_plugin.m_longestLockHold.store(held, std::memory_order_relaxed);
			}
			m_lock.unlock();
			if (outermost && !t_inBlock)
				m_plugin.deliverNotices();
		}
		EngineLock(const EngineLock&) = delete;
		EngineLock& operator=(const EngineLock&) = delete;

	private:
		struct FlushAround
		{
			explicit FlushAround(bool enabled)
				: enabled(enabled)
			{
				flush();
			}
			~FlushAround() { flush(); }
			void flush() const
			{
				if (enabled)
					g_logUnix.flush();
			}
			const bool enabled;
		};
		struct Locked
		{
			explicit Locked(EngineMutex& m)
				: mutex(m)
			{
				mutex.lock();
			}
			void unlock()
			{
				if (held)
					mutex.unlock();
				held = false;
			}
			~Locked() { unlock(); }
			EngineMutex& mutex;
			bool held = true;
		};

		Plugin& m_plugin;
		const bool m_onAudioThread;
		FlushAround m_flush; // constructed before the lock is taken, destroyed after it is released
		std::chrono::steady_clock::time_point m_taken;
		Locked m_lock;
		DeferredLogScope m_deferred;
	};

	namespace
	{
		// Room for the events of one block: thousands of events, and the bytes of the largest
		// bank file (twelve banks, 97,092 bytes) several times over.
		constexpr size_t MaxQueuedEvents = 4096;
		constexpr size_t MaxQueuedSysexBytes = 512 * 1024;
	}

	namespace
	{
		// Hosts and the editor see normalised values only. A single's own value may lie below
		// its parameter's range (a name padded with NUL characters gives a code below the blank):
		// such a value is shown at the end of the range, while the engine keeps the exact one.
		float toHostRange(float v)
		{
			return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
		}
	}

	Plugin::Plugin(IPluginListener* listener)
		: m_engine(this)
		, m_midiEventsIn(MaxQueuedEvents, MaxQueuedSysexBytes)
		, m_midiEventsProcess(MaxQueuedEvents, MaxQueuedSysexBytes)
		, m_listener(listener)
	{
		for (unsigned p = 0; p < g_paramCount; ++p)
			m_parameterValues[p].store(toHostRange(m_engine.getVSTParam(p)), std::memory_order_relaxed);
		m_currentSingle.store(m_engine.getCurrentSingleIndex(), std::memory_order_relaxed);
		m_singleCount.store(m_engine.getSinglesInMemory(), std::memory_order_relaxed);
	}

	Plugin::~Plugin()
	{
		m_midiEventsIn.clear();
		m_midiEventsProcess.clear();
		g_logUnix.flush();
	}

	// --- audio and MIDI ---

	void Plugin::addMidiEvent(const SMidiEvent& e)
	{
		Lock lock(m_midiLock);
		m_midiEventsIn.push(e);
	}

	void Plugin::addMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset)
	{
		Lock lock(m_midiLock);
		m_midiEventsIn.push(status, data1, data2, offset);
	}

	void Plugin::addSysexEvent(const uint8_t* bytes, size_t size, int32_t offset)
	{
		Lock lock(m_midiLock);
		m_midiEventsIn.pushSysex(bytes, size, offset);
	}

	void Plugin::addMidiMessage(const uint8_t* bytes, size_t size, int32_t offset)
	{
		if (size == 0)
			return;
		if (bytes[0] == 0xF0)
			addSysexEvent(bytes, size, offset);
		else if (channelMessageSize(bytes[0]) != 0)
			addMidiEvent(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0, offset);
	}

	void Plugin::process(float** outputs, unsigned frames)
	{
		markAudioThread();
		t_inBlock = true;
		DeferredLogScope deferredLog;
		unsigned dropped = 0;
		{
			Lock lock(m_midiLock);
			m_midiEventsIn.swap(m_midiEventsProcess);
			dropped = m_midiEventsIn.takeDropped();
		}
		m_midiEventsProcess.resolve();
		{
			const auto asked = std::chrono::steady_clock::now();
			// (no spinning: a real-time audio thread that spins can keep a holder on the same core
			// from finishing)
			std::unique_lock<EngineMutex> lock(m_lock, std::try_to_lock);
			const bool contended = !lock.owns_lock();
			if (contended)
				lock.lock();
			const auto waited = contended
				? static_cast<uint64_t>(
					  std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - asked).count())
				: 0;
			if (waited > m_longestLockWait.load(std::memory_order_relaxed))
				m_longestLockWait.store(waited, std::memory_order_relaxed);
			// the block counts as a hold, so that reports inside it only note what the editor
			// is to be told (the audio thread never calls the editor)
			++m_lockDepth;
			m_lockOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
			m_engine.process(outputs, static_cast<int>(frames), m_midiEventsProcess.data(), m_midiEventsProcess.size());
			dropped += m_engine.takeDroppedEvents();
			m_lockOwner.store(std::thread::id(), std::memory_order_relaxed);
			--m_lockDepth;
		}
		m_midiEventsProcess.clear();
		if (dropped)
			K1_WARN(dropped << " MIDI events dropped: the queue was full");
		t_inBlock = false;
		// what the block changed reaches the host adapter now, with the lock released
		deliverHostNotices(m_audioHostNotices);
	}

	void Plugin::setMaxBlockSize(unsigned frames)
	{
		EngineLock lock(*this);
		m_engine.setMaxBlockSize(static_cast<int>(frames));
	}

	void Plugin::stopAllVoices()
	{
		EngineLock lock(*this);
		m_engine.clearAllVoices();
	}

	void Plugin::flushLog()
	{
		g_logUnix.flush();
	}

	void Plugin::setSampleRate(float rate)
	{
		EngineLock lock(*this);
		m_engine.setSamplerate(rate);
	}

	// --- singles ---

	void Plugin::setCurrentSingleIndex(unsigned index)
	{
		EngineLock lock(*this);
		m_engine.setSingle(index);
	}

	unsigned Plugin::getCurrentSingleIndex() const
	{
		return m_currentSingle.load(std::memory_order_acquire);
	}

	unsigned Plugin::getSingleCount() const
	{
		return m_singleCount.load(std::memory_order_acquire);
	}

	SinglePreset Plugin::getCurrentSingle() const
	{
		EngineLock lock(*this);
		return m_engine.getCurrentSingle();
	}

	SinglePreset Plugin::getCurrentSingle(unsigned& index) const
	{
		EngineLock lock(*this);
		index = m_engine.getCurrentSingleIndex();
		return m_engine.getCurrentSingle();
	}

	void Plugin::getSinglesPage(SinglesPage& page, const unsigned* indices, unsigned count) const
	{
		count = std::min(count, SinglesPage::Size);
		EngineLock lock(*this);
		const unsigned singles = m_engine.getSinglesInMemory();
		for (unsigned k = 0; k < SinglesPage::Size; ++k)
		{
			SinglesPage::Entry& e = page.entries[k];
			e.valid = k < count && indices[k] < singles && m_engine.getSingle(e.single, indices[k]);
			e.modified = e.valid && m_engine.isSingleModified(indices[k]);
		}
		page.current = m_engine.getCurrentSingleIndex();
		page.currentModified = m_engine.isSingleModified(page.current);
	}

	bool Plugin::getSingle(SinglePreset& out, unsigned index) const
	{
		if (index >= getSingleCount())
			return false;
		EngineLock lock(*this);
		return m_engine.getSingle(out, index);
	}

	SinglePreset Plugin::getFactorySingle(unsigned index) const
	{
		EngineLock lock(*this);
		return m_engine.getFactorySingle(index);
	}

	bool Plugin::setSingle(unsigned index, const SinglePreset& s)
	{
		EngineLock lock(*this);
		return m_engine.setSingle(index, s);
	}

	bool Plugin::setSingles(unsigned first, const std::vector<SinglePreset>& s)
	{
		if (s.empty() || first >= getSingleCount() || s.size() > getSingleCount() - first)
			return false;

		// A long list is stored a bank at a time, each bank under its own short hold of the engine
		// lock, so that an audio block never waits for the whole list (there is nothing to prepare
		// outside the lock: only the memory tells which singles differ). The group is reported once.
		bool stored = false;
		for (size_t done = 0; done < s.size(); done += Engine::SinglesPerBank)
		{
			const size_t count = std::min<size_t>(Engine::SinglesPerBank, s.size() - done);
			EngineLock lock(*this);
			stored |= m_engine.storeSingles(first + static_cast<unsigned>(done), s.data() + done, count);
		}
		if (!stored)
			return false;
		EngineLock lock(*this);
		m_engine.reportSinglesModified(first, static_cast<unsigned>(s.size()));
		return true;
	}

	void Plugin::setCurrentSingleName(const std::string& name)
	{
		EngineLock lock(*this);
		m_engine.setCurrentSingleName(name);
	}

	bool Plugin::isSingleModified(unsigned index) const
	{
		EngineLock lock(*this);
		return m_engine.isSingleModified(index);
	}

	bool Plugin::restoreFactorySingle(unsigned index)
	{
		EngineLock lock(*this);
		return m_engine.restoreFactorySingle(index);
	}

	bool Plugin::swapSources(unsigned a, unsigned b)
	{
		EngineLock lock(*this);
		return m_engine.swapSources(a, b);
	}

	bool Plugin::searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const
	{
		// the room first, outside the lock; then a bank per hold
		const unsigned count = getSingleCount();
		found.clear();
		found.reserve(std::min(max, count));
		const std::string needle = PatchMemory::lowerCase(text);
		for (unsigned first = 0; first < count && found.size() < max; first += Engine::SinglesPerBank)
		{
			EngineLock lock(*this);
			m_engine.searchSingles(found, needle, max, first, first + Engine::SinglesPerBank);
		}
		return !found.empty();
	}

	std::string Plugin::getSingleNumberAsName(unsigned index) const
	{
		return Engine::getSingleNumberAsName(index);
	}

	std::string Plugin::getStorageName(unsigned index) const
	{
		return Engine::getStorageName(index);
	}

	// --- singles as system-exclusive bytes ---

	bool Plugin::getSingle(std::vector<uint8_t>& out, unsigned index) const
	{
		SinglePreset single;
		{
			EngineLock lock(*this);
			if (!m_engine.getSingle(single, index))
				return false;
		}
		return Sysex::writeSingle(out, single, 0, StorageLocation::InternalUpper, 0);
	}

	bool Plugin::setSingle(const std::vector<uint8_t>& bytes, unsigned index)
	{
		if (bytes.empty())
			return false;
		Sysex::SysexResult result;
		Sysex::readBuffer(result, bytes, Sysex::AnyChannel);
		if (result.singles.empty())
			return false;
		EngineLock lock(*this);
		return m_engine.setSingle(index, result.singles.front());
	}

	bool Plugin::getCurrentSingle(std::vector<uint8_t>& out) const
	{
		return getSingle(out, getCurrentSingleIndex());
	}

	bool Plugin::setCurrentSingle(const std::vector<uint8_t>& bytes)
	{
		return setSingle(bytes, getCurrentSingleIndex());
	}

	// --- parameters ---

	bool Plugin::setParameter(EParam p, float normalised)
	{
		if (static_cast<unsigned>(p) >= g_paramCount)
			return false;
		// compared and stored under the lock, so that a program change cannot come in between and
		// leave the mirror at one value while the engine holds another
		EngineLock lock(*this);
		if (normalised == m_parameterValues[p].load(std::memory_order_relaxed))
			return false;
		m_parameterValues[p].store(normalised, std::memory_order_relaxed);
		m_engine.setVSTParam(p, normalised);
		m_editorNotices.note(p); // the host is not told: the change came from it
		return true;
	}

	float Plugin::getParameter(EParam p) const
	{
		if (static_cast<unsigned>(p) >= g_paramCount)
			return 0.0f;
		return m_parameterValues[p].load(std::memory_order_relaxed);
	}

	std::string Plugin::getParameterName(EParam p) const
	{
		if (static_cast<unsigned>(p) >= g_paramCount)
			return {};
		return g_params[p].getDisplayName();
	}

	std::string Plugin::getParameterLabel(EParam p) const
	{
		if (static_cast<unsigned>(p) >= g_paramCount)
			return {};
		return g_params[p].getUnitLabel();
	}

	std::string Plugin::getParameterDisplay(EParam p) const
	{
		if (static_cast<unsigned>(p) >= g_paramCount)
			return {};
		const CParam& param = g_params[p];
		return CParam::formatValue(p, m_parameterValues[p].load(std::memory_order_relaxed) * (param.m_max - param.m_min) + param.m_min);
	}

	bool Plugin::sendParameterChangeAsSysex(EParam p, float normalised) const
	{
		// the current single is copied under the engine lock; the message is made and handed on
		// after it is released
		SMidiEvent echo;
		if (!SysexHandler::parameterChangeMessage(echo.sysex, getCurrentSingle(), p, normalised))
			return false;
		m_listener->sendMidi(echo);
		return true;
	}

	void Plugin::updateParametersFromEngine()
	{
		for (unsigned i = 0; i < g_paramCount; ++i)
		{
			const float value = toHostRange(m_engine.getVSTParam(i));
			if (value == m_parameterValues[i].load(std::memory_order_relaxed))
				continue;
			m_parameterValues[i].store(value, std::memory_order_relaxed);
			noteForBoth(i);
		}
	}

	// --- state and editor ---

	bool Plugin::getState(std::vector<uint8_t>& out)
	{
		// The singles are copied a bank per hold of the lock, into room made before; when singles
		// were stored meanwhile the copy is taken again (a few times at most: a host that streams
		// dumps keeps what each bank held when it was copied). The current single is taken with
		// the parameter values, in the same hold, so that the two agree.
		StateChunk::Contents contents;
		m_listener->serializeCustomData(contents.custom);
		SinglePreset current;
		for (int attempt = 0; attempt < 4; ++attempt)
		{
			const unsigned changes = m_memoryChanges.load(std::memory_order_acquire);
			contents.singles.resize(getSingleCount());
			{
				EngineLock lock(*this);
				contents.config = m_engine.getConfig();
				for (unsigned p = 0; p < g_paramCount; ++p)
					contents.values[p] = m_engine.getVSTParam(p);
				contents.currentSingle = m_engine.getCurrentSingleIndex();
				current = m_engine.getCurrentSingle();
			}
			bool complete = true;
			for (unsigned first = 0; complete && first < contents.singles.size(); first += Engine::SinglesPerBank)
			{
				EngineLock lock(*this);
				const unsigned count = std::min<unsigned>(Engine::SinglesPerBank, static_cast<unsigned>(contents.singles.size()) - first);
				complete = first + count <= m_engine.getSinglesInMemory();
				if (complete)
					m_engine.copySingles(first, count, contents.singles.data() + first);
			}
			if (complete && m_memoryChanges.load(std::memory_order_acquire) == changes)
				break;
		}
		if (contents.currentSingle < contents.singles.size())
			contents.singles[contents.currentSingle] = current;
		StateChunk::write(out, contents);
		return true;
	}

	bool Plugin::setState(const std::vector<uint8_t>& in)
	{
		if (in.empty())
			return false;
		// read and decoded outside the engine lock; the lock is held only to install the result
		StateChunk::Loaded loaded;
		if (!StateChunk::read(loaded, in))
			return false;
		if (loaded.hasCustom)
			m_listener->deserializeCustomData(loaded.custom);
		bool validIndex = false;
		{
			EngineLock lock(*this);
			Engine::Config config = m_engine.getConfig();
			std::memcpy(&config, loaded.config, loaded.configSize);
			m_engine.setConfig(config);

			// the memories change places: the previous one leaves with `loaded`
			validIndex = m_engine.replaceSingles(loaded.singles, loaded.decoded, loaded.currentSingle);
			m_singleCount.store(m_engine.getSinglesInMemory(), std::memory_order_release);
			m_memoryChanges.fetch_add(1, std::memory_order_acq_rel);

			for (unsigned i = 0; i < loaded.valueCount; ++i)
			{
				// values come back as they were saved (a name's NUL padding lies below the range)
				if (std::isfinite(loaded.values[i]))
					m_engine.setVSTParam(i, loaded.values[i]);
			}

			// the loaded parameter values arrive after the single's selection has refreshed the
			// mirror: refresh it again so that host and editor see them
			updateParametersFromEngine();
		}
		return validIndex; // the previous memory is released here, outside the lock
	}

	void Plugin::setEditor(IEditor* editor)
	{
		std::lock_guard<std::mutex> lock(m_editorLock);
		m_editor = editor;
	}

	// --- what changed, told outside the lock ---

	void Plugin::Notices::note(unsigned notice)
	{
		bits[notice / 32].fetch_or(1u << (notice % 32), std::memory_order_release);
		pending.store(true);
	}

	void Plugin::Notices::take(uint32_t (&words)[Words])
	{
		for (size_t w = 0; w < Words; ++w)
			words[w] = bits[w].exchange(0, std::memory_order_acq_rel);
	}

	void Plugin::Notices::noteSingles(unsigned first, unsigned last)
	{
		unsigned seen = firstSingle.load(std::memory_order_relaxed);
		while (first < seen && !firstSingle.compare_exchange_weak(seen, first, std::memory_order_relaxed))
		{
		}
		seen = lastSingle.load(std::memory_order_relaxed);
		while (last > seen && !lastSingle.compare_exchange_weak(seen, last, std::memory_order_relaxed))
		{
		}
		note(NoticeSingles);
	}

	void Plugin::noteForBoth(unsigned notice)
	{
		hostNotices().note(notice);
		m_editorNotices.note(notice);
	}

	void Plugin::deliverNotices()
	{
		if (onAudioThread())
		{
			// hosts call in on the audio thread between blocks: the adapter is told there, the
			// editor at its idle
			deliverHostNotices(m_audioHostNotices);
			return;
		}
		deliverHostNotices(m_hostNotices);
		deliverEditorNotices();
	}

	void Plugin::deliverHostNotices(Notices& notices)
	{
		if (!notices.pending.load())
			return;
		// the listener may call the facade back: what that changes is told by the loop in tellHost
		if (&notices == &m_audioHostNotices)
		{
			if (m_audioDelivering)
				return;
			m_audioDelivering = true;
			tellHost(notices);
			m_audioDelivering = false;
			return;
		}
		const std::thread::id self = std::this_thread::get_id();
		if (m_hostDelivering.load(std::memory_order_relaxed) == self)
			return;
		// a thread that finds another one telling the host leaves its notices to it: that one looks
		// again once it has let go
		while (notices.pending.load() && m_hostDeliveryLock.try_lock())
		{
			m_hostDelivering.store(self, std::memory_order_relaxed);
			tellHost(notices);
			m_hostDelivering.store(std::thread::id(), std::memory_order_relaxed);
			m_hostDeliveryLock.unlock();
		}
	}

	void Plugin::tellHost(Notices& notices)
	{
		while (notices.pending.exchange(false))
		{
			uint32_t words[Notices::Words];
			notices.take(words);
			const unsigned first = notices.firstSingle.exchange(~0u, std::memory_order_relaxed);
			const unsigned last = notices.lastSingle.exchange(0, std::memory_order_relaxed);
			const auto noted = [&words](unsigned n) { return (words[n / 32] >> (n % 32)) & 1u; };
			// the parameters that moved first, then what happened
			for (unsigned i = 0; i < g_paramCount; ++i)
				if (noted(i))
					m_listener->onParameterChanged(static_cast<EParam>(i), m_parameterValues[i].load(std::memory_order_relaxed));
			if (noted(NoticeActiveProgram))
				m_listener->onActiveProgramChanged(getCurrentSingleIndex());
			else if (noted(NoticeActiveSingle))
				m_listener->onActiveSingleModified(getCurrentSingleIndex());
			if (noted(NoticeSingles) && first <= last)
			{
				if (first == last)
					m_listener->onSingleModified(first);
				else
					m_listener->onSinglesModified(first, last - first + 1);
			}
		}
	}

	void Plugin::deliverEditorNotices()
	{
		Notices& notices = m_editorNotices;
		if (!notices.pending.load(std::memory_order_acquire))
			return;
		// an editor being told may read the facade: what changes meanwhile is told afterwards
		const std::thread::id self = std::this_thread::get_id();
		if (m_delivering.load(std::memory_order_relaxed) == self)
			return;
		std::unique_lock<std::mutex> lock(m_editorLock, std::try_to_lock);
		if (!lock.owns_lock())
			return; // another thread is telling the editor; the rest waits for the next idle
		m_delivering.store(self, std::memory_order_relaxed);
		while (notices.pending.exchange(false, std::memory_order_acq_rel))
		{
			uint32_t words[Notices::Words];
			notices.take(words);
			if (!m_editor)
				continue;
			const auto noted = [&words](unsigned n) { return (words[n / 32] >> (n % 32)) & 1u; };
			// as the facade reports: the parameters that moved first, then what happened, told
			// once: a report about the current single covers the singles stored with it
			for (unsigned i = 0; i < g_paramCount; ++i)
				if (noted(i))
					m_editor->onParamChanged(static_cast<EParam>(i), m_parameterValues[i].load(std::memory_order_relaxed));
			if (noted(NoticeActiveProgram))
				m_editor->onActiveProgramChanged(getCurrentSingleIndex());
			else if (noted(NoticeActiveSingle))
				m_editor->onActiveSingleModified(getCurrentSingleIndex());
			else if (noted(NoticeSingles))
				m_editor->onSinglesModified(0, getSingleCount());
		}
		m_delivering.store(std::thread::id(), std::memory_order_relaxed);
	}

	// --- reports from the engine (under the engine lock: noted only) ---

	void Plugin::onActiveProgramChanged(unsigned single)
	{
		m_currentSingle.store(single, std::memory_order_release);
		m_memoryChanges.fetch_add(1, std::memory_order_acq_rel);
		updateParametersFromEngine();
		noteForBoth(NoticeActiveProgram);
	}

	void Plugin::onActiveSingleModified(unsigned single)
	{
		m_memoryChanges.fetch_add(1, std::memory_order_acq_rel);
		updateParametersFromEngine();
		noteForBoth(NoticeActiveSingle);
	}

	void Plugin::onSingleModified(unsigned single)
	{
		m_memoryChanges.fetch_add(1, std::memory_order_acq_rel);
		hostNotices().noteSingles(single, single);
		m_editorNotices.note(NoticeSingles);
	}

	void Plugin::onSinglesModified(unsigned first, unsigned count)
	{
		if (count == 0)
			return;
		m_memoryChanges.fetch_add(1, std::memory_order_acq_rel);
		hostNotices().noteSingles(first, first + count - 1);
		m_editorNotices.note(NoticeSingles);
	}

	void Plugin::sendMidi(const SMidiEvent& event)
	{
		// replies made in a block go to the host within it (hosts collect MIDI only there)
		m_listener->sendMidi(event);
	}
}
