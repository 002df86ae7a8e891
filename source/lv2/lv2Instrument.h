#pragma once

// The instrument as an LV2 plug-in: host calls go to the facade, facade reports go to the host.
//
// Threads, as LV2 names them:
//  - audio (run): reads the MIDI input and the parameter ports, renders, writes the MIDI output.
//    Allocates nothing, writes nothing; the facade's engine lock is the only lock it takes.
//  - instantiation (instantiate, cleanup, activate): any host thread, never during run.
//  - state (save, restore): not during run unless the host says so; the chunk is made and read
//    outside the engine lock, as for the VST form.
//  - the panel's thread: edits through the facade and the host's write function.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "k1lib/facade/listeners.h"
#include "k1lib/facade/plugin.h"
#include "lv2Ports.h"
#include "portEchoes.h"
#include "k1lib/facade/outgoingMidiQueue.h"
#include "k1lib/facade/panelRecord.h"

namespace q7lv2
{
	class Instrument final : public k1lib::IPluginListener
	{
	public:
		// Null when the host lacks a required feature (the reason is written to standard error).
		static Instrument* create(double sampleRate, const LV2_Feature* const* features);
		~Instrument();

		void connectPort(uint32_t port, void* data);
		void activate();
		void run(uint32_t frames);

		LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
		LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
		uint32_t getOptions(LV2_Options_Option* options) const;
		uint32_t setOptions(const LV2_Options_Option* options);

		// The panel's way in (instance access).
		k1lib::Plugin& plugin() { return m_plugin; }
		k1lib::panelRecord::Keeper& panelRecord() { return m_panelRecord; }
		// Parameters whose value the plug-in changed itself (a program change, a received edit)
		// since the last call, as bits per parameter; the panel writes them to the host's ports.
		bool takeChangedParameter(k1lib::EParam p) { return m_hostStale[p].exchange(false, std::memory_order_acq_rel); }
		bool takeAnyChangedParameter() { return m_anyHostStale.exchange(false, std::memory_order_acq_rel); }
		// The panel's thread: what it writes to the host's ports comes back as a value, not an edit.
		PortEchoes& portEchoes() { return m_portEchoes; }

		// Room for messages made between two runs (the panel's echoes), as in the VST form.
		static constexpr size_t OutgoingEvents = 4096;
		static constexpr size_t OutgoingBytes = 128 * 1024;

		// k1lib::IPluginListener
		void onActiveProgramChanged(unsigned single) override {}
		void onSingleModified(unsigned single) override {}
		void onActiveSingleModified(unsigned single) override {}
		void onSinglesModified(unsigned first, unsigned count) override {}
		void sendMidi(const k1lib::SMidiEvent& event) override;
		void onParameterChanged(k1lib::EParam param, float value) override;
		void serializeCustomData(std::vector<uint8_t>& bytes) override { m_panelRecord.save(bytes); }
		void deserializeCustomData(const std::vector<uint8_t>& bytes) override { m_panelRecord.load(bytes); }

	private:
		Instrument(double sampleRate, LV2_URID_Map* map);

		struct Urids
		{
			LV2_URID atomChunk, atomSequence, midiEvent, bankChunk, maxBlockLength, nominalBlockLength, sampleRate, atomInt, atomFloat;
		};

		void applyOptions(const LV2_Options_Option* options);
		void readInput(uint32_t frames);
		void readParameterPorts();
		void beginOutput();
		void writeOutput(int64_t frame, const uint8_t* bytes, uint32_t size);
		void writeOutput(int64_t frame, const k1lib::SMidiEventRef& event);
		void sendQueuedMidi();
		bool onAudioThread() const { return m_audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

		Urids m_urids{};
		const LV2_Atom_Sequence* m_midiIn = nullptr;
		LV2_Atom_Sequence* m_midiOut = nullptr;
		float* m_audio[2] = {nullptr, nullptr};
		const float* m_parameterPorts[k1lib::g_paramCount] = {};
		// The value each parameter port had at the last run; a port is read as an edit only when
		// it changed (NaN until the first run: the host's initial values are not edits).
		float m_lastPortValues[k1lib::g_paramCount];
		// Set by a restored state: the ports' values at the next run are taken as they stand (a
		// host restores saved port values with the state; they must not overwrite the chunk's).
		std::atomic<bool> m_takePortsAsTheyStand{false};
		PortEchoes m_portEchoes;

		LV2_Atom_Forge m_forge;
		LV2_Atom_Forge_Frame m_outFrame;
		bool m_outputOpen = false;
		int64_t m_lastOutFrame = 0;
		uint32_t m_blockFrames = 0;

		std::atomic<bool> m_hostStale[k1lib::g_paramCount] = {};
		std::atomic<bool> m_anyHostStale{false};
		std::atomic<std::thread::id> m_audioThread{std::thread::id()};
		OutgoingMidiQueue m_outgoing{OutgoingEvents, OutgoingBytes};
		k1lib::panelRecord::Keeper m_panelRecord;
		k1lib::Plugin m_plugin;
	};
}
