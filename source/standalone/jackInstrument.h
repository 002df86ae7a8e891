#pragma once

// The instrument as a JACK client: a MIDI input, a MIDI output and two audio outputs, the facade
// k1lib::Plugin behind them. JACK's sample rate and buffer size are the engine's, and follow
// JACK's changes.
//
// Threads: JACK's process thread runs `process` (real-time: it allocates nothing, writes nothing,
// takes no lock held for long); JACK's threads run the rate, size and shutdown callbacks (the rate
// and size callbacks may allocate and take the engine lock: JACK runs no cycle meanwhile, or lets
// it wait); everything else (the program's main loop, the panel) runs on the program's threads.

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "k1lib/facade/listeners.h"
#include "k1lib/facade/plugin.h"
#include "midiOutbox.h"
#include "k1lib/facade/outgoingMidiQueue.h"
#include "k1lib/facade/panelRecord.h"

namespace standalone
{
	class JackInstrument : public k1lib::IPluginListener
	{
	public:
		static constexpr const char* DefaultName = "Q7r";
		static constexpr const char* MidiInPort = "midi_in";
		static constexpr const char* MidiOutPort = "midi_out";
		static constexpr const char* LeftPort = "out_left";
		static constexpr const char* RightPort = "out_right";

		enum class OpenResult
		{
			Open,
			NoServer, // no JACK server answered (none is ever started)
			Failed
		};

		JackInstrument();
		~JackInstrument();
		JackInstrument(const JackInstrument&) = delete;
		JackInstrument& operator=(const JackInstrument&) = delete;

		// Connects to the running server as `name` (JACK may add a suffix when the name is taken)
		// and registers the ports. libjack's own messages are kept quiet: `error` says what failed.
		OpenResult open(const std::string& name, std::string& error);
		// Starts processing: the engine takes JACK's rate and buffer size first.
		bool activate(std::string& error);
		// Audio outputs to the first two physical playback ports, every physical MIDI capture port
		// to the MIDI input. Each connection that could not be made adds a line to `problems`.
		void connectToSystem(std::vector<std::string>& problems);
		// Stops processing (the engine is left as it is, for saving).
		void deactivate();
		void close();

		std::string clientName() const;
		unsigned sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
		unsigned bufferSize() const { return m_bufferSize.load(std::memory_order_relaxed); }
		k1lib::Plugin& plugin() { return m_plugin; }

		// An eventfd that becomes readable when the server has gone away.
		int shutdownFd() const { return m_shutdownFd; }
		bool serverGone() const { return m_serverGone.load(std::memory_order_acquire); }
		std::string shutdownReason() const;

		// The panel's rectangle as saved with the state, the same record in every form (any thread).
		k1lib::panelRecord::Keeper& panelRecord() { return m_panelRecord; }

		// --- k1lib::IPluginListener
		void onActiveProgramChanged(unsigned single) override {}
		void onSingleModified(unsigned single) override {}
		void onActiveSingleModified(unsigned single) override {}
		void sendMidi(const k1lib::SMidiEvent& event) override;
		void onSinglesModified(unsigned first, unsigned count) override {}
		void onParameterChanged(k1lib::EParam param, float normalised) override {}
		void serializeCustomData(std::vector<uint8_t>& data) override;
		void deserializeCustomData(const std::vector<uint8_t>& data) override;

		// Room for messages between two cycles: the panel's echoes, and replies that wait for
		// room in JACK's buffer.
		static constexpr size_t QueuedMessages = 4096;
		static constexpr size_t QueuedBytes = 128 * 1024;

	private:
		static int processCallback(jack_nframes_t frames, void* self);
		static int sampleRateCallback(jack_nframes_t rate, void* self);
		static int bufferSizeCallback(jack_nframes_t frames, void* self);
		static void shutdownCallback(jack_status_t code, const char* reason, void* self);

		void process(jack_nframes_t frames);
		void readMidi(jack_nframes_t frames);
		void writeMidi(jack_nframes_t frames);
		bool onAudioThread() const { return m_audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

		jack_client_t* m_client = nullptr;
		jack_port_t* m_midiIn = nullptr;
		jack_port_t* m_midiOut = nullptr;
		jack_port_t* m_left = nullptr;
		jack_port_t* m_right = nullptr;
		bool m_active = false;

		std::atomic<unsigned> m_sampleRate{0};
		std::atomic<unsigned> m_bufferSize{0};
		std::atomic<std::thread::id> m_audioThread{std::thread::id()};
		// the current cycle's length, for the times of messages made inside it
		jack_nframes_t m_cycleFrames = 0;

		// messages made on other threads wait here for the next cycle
		OutgoingMidiQueue m_outgoing{QueuedMessages, QueuedBytes};
		// the cycle's messages in order, and those JACK's buffer had no room for (audio thread only)
		MidiOutbox m_outbox{QueuedMessages, QueuedBytes};
		unsigned m_tooLarge = 0;

		int m_shutdownFd = -1;
		std::atomic<bool> m_serverGone{false};
		char m_shutdownReason[256] = {};

		k1lib::panelRecord::Keeper m_panelRecord;

		// constructed last and destroyed first: its reports reach the members above
		k1lib::Plugin m_plugin;
	};
}
