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
	// protocol, each a part of its own. The engine keeps them in step (switching and replacing
	// the current single) and reports to its listener.
	class Engine : private SynthOwner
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
		void process(float** outputs, int frames, const SMidiEventRef* events, size_t count) { m_synth.process(outputs, frames, events, count); }
		// Renders at the processing rate, without the output converter (tests and benchmarks).
		void processAudio(float** outputs, int frames, const std::vector<SMidiEvent>& events);

		// --- MIDI and notes ---
		void processMidiEvent(const SMidiEventRef& event) { m_synth.processMidiEvent(event); }
		void processMidiEvent(const SMidiEvent& event) { processMidiEvent(SMidiEventRef::of(event)); }
		void processMidiNoteOn(uint8_t key, uint8_t velocity) { m_synth.processMidiNoteOn(key, velocity); }
		void clearAllVoices() { m_synth.clearAllVoices(); }

		// --- current single and parameters ---
		bool setSingle(unsigned index) override;
		bool swapSources(unsigned a, unsigned b);

		// --- system-exclusive ---
		void processMidiSysex(const uint8_t* bytes, size_t size) override { m_sysex.processMidiSysex(bytes, size); }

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
		bool searchSingles(std::vector<unsigned>& found, const std::string& text, unsigned max) const { return m_memory.searchSingles(found, text, max); }

		// --- state ---
		// Copies the whole patch memory into `out` (whose room the caller reserves).
		void copySingles(std::vector<SinglePreset>& out) const { m_memory.copyAll(out); }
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

		// Makes stored single `index` the current one and reports the program change.
		void selectSingle(unsigned index);
		// The current single's stored content was replaced: the notes stop, the parameters follow.
		void onCurrentSingleReplaced();

		IEngineListener* m_listener;
		PatchMemory m_memory;
		Synth m_synth;
		SysexHandler m_sysex;
	};
}
