#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engineMutex.h"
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
	// Threads. The audio thread is any thread that has run `process` (hosts also call in on it
	// between blocks). The engine lock guards the engine and is held for engine work only: short
	// holds that allocate nothing, write nothing, call neither the host nor the editor, and touch
	// at most one bank of singles. What an operation changed is noted lock-free and told after the
	// lock is released: to the host adapter (`IPluginListener`) on the thread that made the change
	// (the audio thread at the end of its block), to the editor only on other threads (at once when
	// they release the lock, else at the editor's idle through `deliverEditorNotices`).
	//
	// An edit belongs to the single that is current when it arrives. Before another single becomes
	// current, or the current one is replaced, the edits still gliding into it land in it whole.
	//
	// Which threads may call what is said at each group: "any" means any thread, the audio
	// thread included; "not audio" means never from the audio thread.
	class Plugin : public IEngineListener
	{
	public:
		explicit Plugin(IPluginListener* listener);
		virtual ~Plugin();
		Plugin(const Plugin&) = delete;
		Plugin& operator=(const Plugin&) = delete;

		// --- audio and MIDI (the audio thread; the events also from any thread) ---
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
		// Writes the log lines the audio thread left (not audio: the host's idle calls, closing).
		void flushLog();
		// Diagnosis: the longest time `process` waited for the engine lock, found held by another
		// thread, since the last call, in ns.
		uint64_t takeLongestProcessLockWait() { return m_longestLockWait.exchange(0, std::memory_order_relaxed); }
		// Marks the calling thread as one of this instance's audio threads for good (every form's
		// audio callback does so first, before it touches the facade; `process` does too). Hosts
		// that run blocks on a pool of threads have several; the last few are kept.
		void markAudioThread();
		// True on a thread that has run a block of this instance.
		bool onAudioThread() const;
		// True on the thread that holds the engine lock (inside a facade call).
		bool callerHoldsEngineLock() const { return m_lockOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
		// Diagnosis: the longest time any other caller held the engine lock since the last call, in ns.
		uint64_t takeLongestLockHold() { return m_longestLockHold.exchange(0, std::memory_order_relaxed); }

		// --- singles (any thread; the index and the count are read without the lock) ---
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
		// Not audio (it allocates `found`'s room); the memory is searched a bank per hold of the lock.
		bool searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const;
		std::string getSingleNumberAsName(unsigned index) const;
		std::string getStorageName(unsigned index) const;

		// --- singles as system-exclusive bytes (not audio: they allocate) ---
		bool getSingle(std::vector<uint8_t>& out, unsigned index) const;
		bool setSingle(const std::vector<uint8_t>& bytes, unsigned index);
		bool getCurrentSingle(std::vector<uint8_t>& out) const;
		bool setCurrentSingle(const std::vector<uint8_t>& bytes);

		// --- parameters (any thread; the values, names and texts are read without the lock) ---
		// An edit of the current single: false when the value is the one the host saw already.
		bool setParameter(EParam p, float normalised);
		float getParameter(EParam p) const;
		std::string getParameterName(EParam p) const;
		std::string getParameterLabel(EParam p) const;
		std::string getParameterDisplay(EParam p) const;
		// Not audio (the echo is queued by the adapter).
		bool sendParameterChangeAsSysex(EParam p, float normalised) const;

		// --- state and editor (not audio) ---
		// The bank chunk (stateChunk.h), appended to `out`. It is written outside the engine lock
		// from copies taken a bank at a time (taken again when singles are stored meanwhile); the
		// listener adds its own record, outside the lock.
		bool getState(std::vector<uint8_t>& out);
		// Read and decoded outside the engine lock, installed under it; the listener gets its own
		// record back first, outside the lock.
		bool setState(const std::vector<uint8_t>& in);
		void setEditor(IEditor* editor);
		// Tells the editor what changed since it was last told, outside the engine lock: the
		// editor's idle calls it (on its own thread, even one that also runs blocks) for what
		// the audio thread changed.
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

		// What a party has yet to be told: one bit per parameter, then the reports, and the range
		// of the singles stored. Noted lock-free from any thread; taken by one thread at a time.
		enum : unsigned
		{
			NoticeSingles = g_paramCount,
			NoticeActiveSingle,
			NoticeActiveProgram,
			NoticeCount
		};
		struct Notices
		{
			static constexpr size_t Words = (NoticeCount + 31) / 32;
			std::atomic<uint32_t> bits[Words] = {};
			std::atomic<bool> pending{false};
			std::atomic<unsigned> firstSingle{~0u};
			std::atomic<unsigned> lastSingle{0};
			void note(unsigned notice);
			void noteSingles(unsigned first, unsigned last);
			// The bits noted since the last call (the caller has cleared `pending`).
			void take(uint32_t (&words)[Words]);
		};

		// Engine work: the mirror follows the parameter manager (under the engine lock).
		void updateParametersFromEngine();
		// The host side's notices of the calling thread: the audio thread's, or the others'.
		Notices& hostNotices() { return onAudioThread() ? m_audioHostNotices : m_hostNotices; }
		void noteForBoth(unsigned notice);
		// Tells the listener what `notices` hold, outside the engine lock; a call from inside a
		// report it makes returns at once.
		void deliverHostNotices(Notices& notices);
		void tellHost(Notices& notices);
		// After the outermost hold of the engine lock is released.
		void deliverNotices();

		Engine m_engine;
		mutable EngineMutex m_lock;
		MidiEventQueue m_midiEventsIn;
		MidiEventQueue m_midiEventsProcess;
		mutable std::recursive_mutex m_midiLock;
		// read without the engine lock, written under it: each entry is atomic
		std::atomic<float> m_parameterValues[g_paramCount];
		std::atomic<unsigned> m_currentSingle{0};
		std::atomic<unsigned> m_singleCount{0};
		// counts the changes of the patch memory's content (not the current single's edits)
		std::atomic<unsigned> m_memoryChanges{0};
		IPluginListener* m_listener;
		// guarded by m_lock: how deep the thread that holds it is nested
		mutable unsigned m_lockDepth = 0;
		mutable std::atomic<std::thread::id> m_lockOwner{std::thread::id()};

		static constexpr unsigned AudioThreadSlots = 8;
		std::atomic<std::thread::id> m_audioThreads[AudioThreadSlots] = {};
		std::atomic<unsigned> m_nextAudioThreadSlot{0};
		Notices m_audioHostNotices; // made on the audio thread, told at the end of its block
		Notices m_hostNotices; // made elsewhere, told when that thread releases the lock
		std::mutex m_hostDeliveryLock; // only tried
		std::atomic<std::thread::id> m_hostDelivering{std::thread::id()};
		bool m_audioDelivering = false;

		Notices m_editorNotices;
		// guards m_editor; never taken by the audio thread, and only tried elsewhere (a busy
		// editor is told at its next idle)
		std::mutex m_editorLock;
		std::atomic<std::thread::id> m_delivering{std::thread::id()};
		IEditor* m_editor = nullptr;
		std::atomic<uint64_t> m_longestLockWait{0};
		std::atomic<uint64_t> m_longestLockHold{0};
	};
}
