#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "k1lib/engine/k1engine.h"
#include "listeners.h"
#include "k1lib/engine/midiEvent.h"
#include "k1lib/params/parameter.h"
#include "k1lib/patch/singlePreset.h"

namespace k1lib
{
	// What the singles browser shows of one page, copied under one short hold of the engine lock.
	struct SinglesPage
	{
		static constexpr unsigned Size = 32;
		struct Entry
		{
			bool valid = false;
			bool modified = false;
			SinglePreset single;
		};
		std::array<Entry, Size> entries;
		unsigned current = 0;
		bool currentModified = false;
	};

	// The one object through which the host adapter, the state and the editor reach the engine.
	//
	// The engine lock is held for engine work only. The editor is never called while it is held:
	// what changed is noted (lock-free, also on the audio thread) and told to the editor when a
	// thread other than the audio thread releases the lock, and at the editor's idle
	// (`deliverEditorNotices`).
	class Plugin : public IEngineListener
	{
	public:
		explicit Plugin(IPluginListener* listener);
		virtual ~Plugin();
		Plugin(const Plugin&) = delete;
		Plugin& operator=(const Plugin&) = delete;

		// --- audio and MIDI ---
		// Events beyond the queue's fixed capacity are dropped and counted (never a reason to allocate).
		void addMidiEvent(const SMidiEvent& e);
		void addMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset);
		void addSysexEvent(const uint8_t* bytes, size_t size, int32_t offset);
		// One message as hosts that pass raw bytes carry it (LV2, JACK): a whole system-exclusive
		// message, or a channel message; anything else (clock, active sensing, stray data bytes)
		// means nothing to the instrument and is ignored.
		void addMidiMessage(const uint8_t* bytes, size_t size, int32_t offset);
		void process(float** outputs, unsigned frames);
		void setSampleRate(float rate);
		// The largest block the host will ask for; larger ones are still served, in pieces.
		void setMaxBlockSize(unsigned frames);
		// Every voice stops at once, without its release, and no key counts as down any more (a
		// panic button; tools that play one take after another).
		void stopAllVoices();
		// Writes the log lines the audio thread left (the host's idle calls, closing).
		void flushLog();
		// Diagnosis: the longest time `process` waited for the engine lock, found held by another
		// thread, since the last call, in ns.
		uint64_t takeLongestProcessLockWait() { return m_longestLockWait.exchange(0, std::memory_order_relaxed); }
		// True on the thread that last ran `process` (hosts call in on it between blocks too).
		bool onProcessThread() const { return m_processThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
		// True on the thread that holds the engine lock (inside a facade call or a report).
		bool callerHoldsEngineLock() const { return m_lockOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
		// Diagnosis: the longest time any other caller held the engine lock since the last call, in ns.
		uint64_t takeLongestLockHold() { return m_longestLockHold.exchange(0, std::memory_order_relaxed); }

		// --- singles ---
		void setCurrentSingleIndex(unsigned index);
		unsigned getCurrentSingleIndex() const;
		unsigned getSingleCount() const;
		SinglePreset getCurrentSingle() const;
		// The current single and its index, read together.
		SinglePreset getCurrentSingle(unsigned& index) const;
		// Singles `indices[0 .. count-1]` (at most SinglesPage::Size; indices out of range give
		// entries that are not valid), with the current single's index and whether it was edited.
		void getSinglesPage(SinglesPage& page, const unsigned* indices, unsigned count) const;
		bool getSingle(SinglePreset& out, unsigned index) const;
		SinglePreset getFactorySingle(unsigned index) const;
		bool setSingle(unsigned index, const SinglePreset& s);
		bool setSingles(unsigned first, const std::vector<SinglePreset>& s);
		void setCurrentSingleName(const std::string& name);
		bool isSingleModified(unsigned index) const;
		bool restoreFactorySingle(unsigned index);
		bool swapSources(unsigned a, unsigned b);
		bool searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const;
		std::string getSingleNumberAsName(unsigned index) const;
		std::string getStorageName(unsigned index) const;

		// --- singles as system-exclusive bytes ---
		bool getSingle(std::vector<uint8_t>& out, unsigned index) const;
		bool setSingle(const std::vector<uint8_t>& bytes, unsigned index);
		bool getCurrentSingle(std::vector<uint8_t>& out) const;
		bool setCurrentSingle(const std::vector<uint8_t>& bytes);

		// --- parameters ---
		bool setParameter(EParam p, float normalised);
		float getParameter(EParam p) const;
		std::string getParameterName(EParam p) const;
		std::string getParameterLabel(EParam p) const;
		std::string getParameterDisplay(EParam p) const;
		bool sendParameterChangeAsSysex(EParam p, float normalised) const;
		void updateParametersFromEngine();

		// --- state and editor ---
		// The bank chunk (stateChunk.h), appended to `out`. It is written outside the engine lock
		// from a copy taken under it; the listener adds its own record.
		bool getState(std::vector<uint8_t>& out);
		// Read and decoded outside the engine lock, installed under it; the listener gets its own
		// record back.
		bool setState(const std::vector<uint8_t>& in);
		void setEditor(IEditor* editor);
		// Tells the editor what changed since it was last told, outside the engine lock. Any
		// thread but the audio thread inside `process`; the editor's idle calls it for what the
		// audio thread changed.
		void deliverEditorNotices();

		// --- IEngineListener ---
		void onActiveProgramChanged(unsigned single) override;
		void onSingleModified(unsigned single) override;
		void onActiveSingleModified(unsigned single) override;
		void sendMidi(const SMidiEvent& event) override;
		void onSinglesModified(unsigned first, unsigned count) override;

	private:
		// The tests' narrow way to the engine (tests/engine/pluginTestAccess.h).
		friend struct PluginTestAccess;
		friend class EngineLock;

		// What the editor has yet to be told: one bit per parameter, then the reports.
		enum : unsigned
		{
			NoticeSingles = g_paramCount,
			NoticeActiveSingle,
			NoticeActiveProgram,
			NoticeCount
		};
		void note(unsigned notice);

		Engine m_engine;
		mutable std::recursive_mutex m_lock;
		MidiEventQueue m_midiEventsIn;
		MidiEventQueue m_midiEventsProcess;
		mutable std::recursive_mutex m_midiLock;
		// read and written from several threads without the engine lock: each entry is atomic
		std::atomic<float> m_parameterValues[g_paramCount];
		IPluginListener* m_listener;
		// guarded by m_lock: how deep the thread that holds it is nested
		mutable unsigned m_lockDepth = 0;
		mutable std::atomic<std::thread::id> m_lockOwner{std::thread::id()};
		std::atomic<std::thread::id> m_processThread{std::thread::id()};
		std::atomic<uint32_t> m_notices[(NoticeCount + 31) / 32] = {};
		std::atomic<bool> m_noticesPending{false};
		// guards m_editor; never taken by the audio thread's block, and only tried elsewhere
		// (a busy editor is told at its next idle)
		std::mutex m_editorLock;
		std::atomic<std::thread::id> m_delivering{std::thread::id()};
		IEditor* m_editor = nullptr;
		std::atomic<uint64_t> m_longestLockWait{0};
		std::atomic<uint64_t> m_longestLockHold{0};
	};
}
