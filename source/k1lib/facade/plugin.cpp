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

	// The engine lock as the calls from the host's and the editor's threads take it. The lines the
	// audio thread logged are written before it is taken; lines logged while it is held wait, and
	// are written after it is released, so that no output happens inside the lock. When the
	// outermost hold ends, the editor is told what changed.
	//
	// Hosts also call in on the audio thread between blocks (automation played back just before
	// a block): there nothing is written and the editor is not told; the editor's next idle
	// tells it.
	class EngineLock
	{
	public:
		explicit EngineLock(const Plugin& plugin)
			: m_plugin(const_cast<Plugin&>(plugin))
			, m_onAudioThread(plugin.onProcessThread())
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
			if (outermost && !m_onAudioThread)
				m_plugin.deliverEditorNotices();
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
			explicit Locked(std::recursive_mutex& m)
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
			std::recursive_mutex& mutex;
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
		m_processThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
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
			std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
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
		EngineLock lock(*this);
		return m_engine.getCurrentSingleIndex();
	}

	unsigned Plugin::getSingleCount() const
	{
		EngineLock lock(*this);
		return m_engine.getSinglesInMemory();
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
		EngineLock lock(*this);
		return m_engine.searchSingles(found, text, max);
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
		if (normalised == m_parameterValues[p].load(std::memory_order_relaxed))
			return false;
		m_parameterValues[p].store(normalised, std::memory_order_relaxed);

		EngineLock lock(*this);
		m_engine.setVSTParam(p, normalised);
		note(p);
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
			const EParam p = static_cast<EParam>(i);
			note(p);
			m_listener->onParameterChanged(p, value);
		}
	}

	// --- state and editor ---

	bool Plugin::getState(std::vector<uint8_t>& out)
	{
		// a copy of what the chunk holds is taken under the lock (into room made before it);
		// the long part, writing the 24 dumps, happens outside
		StateChunk::Contents contents;
		contents.singles.reserve(Engine::singleCount());
		{
			EngineLock lock(*this);
			contents.config = m_engine.getConfig();
			for (unsigned p = 0; p < g_paramCount; ++p)
				contents.values[p] = m_engine.getVSTParam(p);
			m_listener->serializeCustomData(contents.custom);
			contents.currentSingle = m_engine.getCurrentSingleIndex();
			m_engine.copySingles(contents.singles);
		}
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
		bool validIndex = false;
		{
			EngineLock lock(*this);
			Engine::Config config = m_engine.getConfig();
			std::memcpy(&config, loaded.config, loaded.configSize);
			m_engine.setConfig(config);

			if (loaded.hasCustom)
				m_listener->deserializeCustomData(loaded.custom);

			// the memories change places: the previous one leaves with `loaded`
			validIndex = m_engine.replaceSingles(loaded.singles, loaded.decoded, loaded.currentSingle);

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

	void Plugin::note(unsigned notice)
	{
		m_notices[notice / 32].fetch_or(1u << (notice % 32), std::memory_order_release);
		m_noticesPending.store(true, std::memory_order_release);
	}

	void Plugin::deliverEditorNotices()
	{
		if (!m_noticesPending.load(std::memory_order_acquire))
			return;
		// an editor being told may read the facade: what changes meanwhile is told afterwards
		const std::thread::id self = std::this_thread::get_id();
		if (m_delivering.load(std::memory_order_relaxed) == self)
			return;
		std::unique_lock<std::mutex> lock(m_editorLock, std::try_to_lock);
		if (!lock.owns_lock())
			return; // another thread is telling the editor; the rest waits for the next idle
		m_delivering.store(self, std::memory_order_relaxed);
		while (m_noticesPending.exchange(false, std::memory_order_acq_rel))
		{
			uint32_t words[(NoticeCount + 31) / 32];
			for (size_t w = 0; w < std::size(words); ++w)
				words[w] = m_notices[w].exchange(0, std::memory_order_acq_rel);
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

	// --- reports from the engine ---

	void Plugin::onActiveProgramChanged(unsigned single)
	{
		updateParametersFromEngine();
		m_listener->onActiveProgramChanged(single);
		note(NoticeActiveProgram);
	}

	void Plugin::onActiveSingleModified(unsigned single)
	{
		updateParametersFromEngine();
		note(NoticeActiveSingle);
		m_listener->onActiveSingleModified(single);
	}

	void Plugin::onSingleModified(unsigned single)
	{
		note(NoticeSingles);
		m_listener->onSingleModified(single);
	}

	void Plugin::onSinglesModified(unsigned first, unsigned count)
	{
		note(NoticeSingles);
		m_listener->onSinglesModified(first, count);
	}

	void Plugin::sendMidi(const SMidiEvent& event)
	{
		m_listener->sendMidi(event);
	}
}
