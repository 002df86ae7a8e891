#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engineListener.h"
#include "midiEvent.h"
#include "k1lib/params/parameter.h"
#include "patchMemory.h"
#include "k1lib/patch/singlePreset.h"
#include "synth.h"
#include "sysexHandler.h"

namespace k1lib
{
	class Resampler;
	class Voice;

	// The synthesizer: the patch memory, the synth that plays it and the system-exclusive
	// protocol, each a part of its own. The parts never call the engine: the synth hands it the
	// program changes and system-exclusive messages it meets while rendering, the sysex handler
	// says what a message asks for, and the engine carries it out, keeps the parts in step
	// (switching and replacing the current single) and reports each change once to its listener.
	class Engine
	{
	public:
		using Config = Synth::Config;

		static constexpr float ProcessingRate = Synth::ProcessingRate;
		static constexpr unsigned BankCount = PatchMemory::BankCount;
		static constexpr unsigned SinglesPerBank = PatchMemory::SinglesPerBank;
		static constexpr unsigned MaxVoices = Synth::MaxVoices;

		explicit Engine(IEngineListener* listener);
		~Engine();
		Engine(const Engine&) = delete;
		Engine& operator=(const Engine&) = delete;

		static unsigned singleCount() { return PatchMemory::singleCount(); }

		// --- rates and blocks ---
		void setSamplerate(float hostRate) { m_synth.setSamplerate(hostRate); }
		void setMaxBlockSize(int frames) { m_synth.setMaxBlockSize(frames); }
		unsigned takeDroppedEvents() { return m_synth.takeDroppedEvents(); }
		float getProcessingSamplerate() const { return m_synth.getProcessingSamplerate(); }
		float getSamplerate() const { return m_synth.getSamplerate(); }
		void process(float** outputs, int frames, const SMidiEventRef* events, size_t count);
		// Renders at the processing rate, without the output converter (tests and benchmarks).
		void processAudio(float** outputs, int frames, const std::vector<SMidiEvent>& events);

		// --- MIDI and notes ---
		void processMidiEvent(const SMidiEventRef& event);
		void processMidiEvent(const SMidiEvent& event) { processMidiEvent(SMidiEventRef::of(event)); }
		void processMidiNoteOn(uint8_t key, uint8_t velocity) { m_synth.processMidiNoteOn(key, velocity); }
		void clearAllVoices() { m_synth.clearAllVoices(); }

		// --- current single and parameters ---
		bool setSingle(unsigned index);
		bool swapSources(unsigned a, unsigned b);

		// --- system-exclusive ---
		// One received event (one message or several): its dumps are stored and confirmed, its
		// requests answered, its parameter changes applied to the current single. Allocates nothing.
		void processMidiSysex(const uint8_t* bytes, size_t size);

		// --- patch memory ---
		bool setSingle(unsigned index, const SinglePreset& single);
		bool setSingles(unsigned first, const std::vector<SinglePreset>& singles);
		// setSingles in parts: stores `count` singles without the group's report (a replaced
		// current single is handled and reported at once); true when any single changed.
		// reportSinglesModified then reports the whole group once.
		bool storeSingles(unsigned first, const SinglePreset* singles, size_t count);
		void reportSinglesModified(unsigned first, unsigned count) { m_listener->onSinglesModified(first, count); }
		void setCurrentSingleName(const std::string& name);
		bool isSingleModified(unsigned index) const { return m_memory.isSingleModified(index); }
		SinglePreset getFactorySingle(unsigned index) const { return m_memory.getFactorySingle(index); }
		bool restoreFactorySingle(unsigned index);
		static std::string getSingleNumberAsName(unsigned index) { return PatchMemory::getSingleNumberAsName(index); }
		static std::string getStorageName(unsigned index) { return PatchMemory::getStorageName(index); }
		bool searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const
		{
			return m_memory.searchSingles(found, text, max);
		}

		// --- state ---
		// Copies singles `first` to `first` + `count` - 1 (which must exist) to `out`.
		void copySingles(unsigned first, unsigned count, SinglePreset* out) const { m_memory.copyRange(first, count, out); }
		void searchSingles(std::vector<unsigned>& found, const std::string& needle, unsigned max, unsigned first, unsigned end) const
		{
			m_memory.searchRange(found, needle, max, first, end);
		}
		// A loaded memory takes the patch memory's place (positions whose `decoded` entry is false
		// keep what they hold; the previous memory is left in `singles`), and the single
		// `currentSingle` is selected in full, or the one that played when the index is not valid.
		// False for an invalid index.
		bool replaceSingles(std::vector<SinglePreset>& singles, const std::vector<bool>& decoded, uint32_t currentSingle);
		// The parameter manager's normalised values.
		float getVSTParam(unsigned param) const;
		void setVSTParam(unsigned param, float normalised);

		// --- what the facade and the tests read ---
		const SinglePreset& getCurrentSingle() const { return m_memory.getCurrentSingle(); }
		unsigned getCurrentSingleIndex() const { return m_memory.getCurrentSingleIndex(); }
		unsigned getSinglesInMemory() const { return m_memory.size(); }
		bool getSingle(SinglePreset& out, unsigned index) const { return m_memory.getSingle(out, index); }
		const Waveforms& getWaveforms() const { return m_synth.getWaveforms(); }
		// Replaces the wave ROM with another image (the tests' undefined waveforms); sounding voices stop first.
		void loadWaveforms(const unsigned char* image, unsigned size) { m_synth.loadWaveforms(image, size); }
		const std::list<Voice>& getVoices() const { return m_synth.getVoices(); }
		size_t getVoiceCount() const { return m_synth.getVoiceCount(); }
		const Config& getConfig() const { return m_synth.getConfig(); }
		void setConfig(const Config& config) { m_synth.setConfig(config); }
		const Resampler* getResampler() const { return m_synth.getResampler(); }

	private:
		// The tests' way into the synth (tests/engine/pluginTestAccess.h).
		friend struct EngineTestAccess;

		// What one operation changed in the patch memory, reported once when it is done.
		struct Changes
		{
			bool current = false; // the current single's content
			unsigned first = ~0u; // the singles stored, first to last
			unsigned last = 0;
			void add(unsigned index);
		};

		// Renders on from where the synth stands, carrying out what it hands over, until the
		// block is complete.
		void renderBlock();
		void apply(const PatchRequest& request);
		// Makes stored single `index` the current one and reports the program change.
		void selectSingle(unsigned index);
		// Stores a single; when it replaces the current one, the notes stop and the parameters
		// follow. False for no such position.
		bool store(unsigned index, const SinglePreset& single, Changes& changes);
		// Exchanges two sources of the current single (both below 4, not equal); false when that
		// changes nothing (the two are alike).
		bool storeSwapped(unsigned a, unsigned b, Changes& changes);
		// The received parameter changes edit the current single.
		void editCurrentSingle(Changes& changes);
		void report(const Changes& changes);

		IEngineListener* m_listener;
		PatchMemory m_memory;
		Synth m_synth;
		SysexHandler m_sysex;
	};
}
