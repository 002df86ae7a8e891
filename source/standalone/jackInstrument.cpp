/*
 * Runs the instrument as a JACK client. open connects to a server that must already run and
 * registers two MIDI ports and two audio ports. activate hands JACK's rate and buffer size to the
 * engine before starting, and JACK's process thread then calls process once per cycle. Each cycle
 * reads incoming MIDI into the plugin, moves messages queued by other threads into the outbox,
 * renders both audio buffers and writes the outbox to the MIDI output. sendMidi picks its path by
 * thread, and the shutdown callback only sets a flag and writes to the eventfd that the program
 * polls.
 */
#include "jackInstrument.h"

#include <jack/midiport.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "k1lib/log/logging.h"

namespace standalone
{
	namespace
	{
		// libjack reports on standard error by default; the program says itself what went wrong.
		void quiet(const char*) {}

		// Frees what jack_get_ports returns.
		struct PortList
		{
			explicit PortList(const char** ports)
				: ports(ports)
			{
			}
			~PortList() { jack_free(ports); }
			const char** ports;
			// Counts entries up to the null terminator; a null list from jack_get_ports counts as
			// zero, so callers need no separate null check.
			size_t size() const
			{
				size_t n = 0;
				while (ports && ports[n])
					++n;
				return n;
			}
		};
	}

	// Non-blocking, so the shutdown callback's write cannot hang JACK's thread; if eventfd fails
	// the descriptor is -1, and the destructor skips it.
	JackInstrument::JackInstrument()
		: m_shutdownFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
		, m_plugin(this)
	{
	}

	JackInstrument::~JackInstrument()
	{
		// The client is closed before the descriptor, since the shutdown callback writes to that
		// descriptor.
		close();
		if (m_shutdownFd >= 0)
			::close(m_shutdownFd);
	}

	JackInstrument::OpenResult JackInstrument::open(const std::string& name, std::string& error)
	{
		// Set before the open, so a failed open prints nothing of libjack's own and only `error`
		// reports it.
		jack_set_error_function(quiet);
		jack_set_info_function(quiet);
		jack_status_t status{};
		// JackNoStartServer: with no server running the call fails with JackServerFailed, reported
		// as NoServer; every other cause is Failed.
		m_client = jack_client_open(name.c_str(), JackNoStartServer, &status);
		if (!m_client)
		{
			if (status & JackServerFailed)
			{
				error = "no JACK server is running (q7r does not start one: start JACK, or PipeWire's JACK, first)";
				return OpenResult::NoServer;
			}
			// The status bits are tested in this order, so the first matching cause names the
			// message; jack_client_name_size counts the terminating null, hence the minus one.
			if (status & JackVersionError)
				error = "the JACK server speaks another protocol version than this program's libjack";
			else if (status & JackNameNotUnique)
				error = "the JACK client name " + name + " is taken; choose another with --name";
			else if (status & JackInvalidOption)
				error = "the JACK client name " + name + " is not valid (at most " + std::to_string(jack_client_name_size() - 1) +
					" characters)";
			else
				error = "the JACK server refused the connection (status " + std::to_string(static_cast<unsigned>(status)) + ")";
			return OpenResult::Failed;
		}

		m_midiIn = jack_port_register(m_client, MidiInPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
		m_midiOut = jack_port_register(m_client, MidiOutPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
		m_left = jack_port_register(m_client, LeftPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
		m_right = jack_port_register(m_client, RightPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
		if (!m_midiIn || !m_midiOut || !m_left || !m_right)
		{
			// close nulls every port pointer and the client, so a failed open leaves nothing for
			// the caller to undo.
			error = "the JACK server refused to register the ports";
			close();
			return OpenResult::Failed;
		}
		jack_set_process_callback(m_client, processCallback, this);
		jack_set_sample_rate_callback(m_client, sampleRateCallback, this);
		jack_set_buffer_size_callback(m_client, bufferSizeCallback, this);
		jack_on_info_shutdown(m_client, shutdownCallback, this);
		return OpenResult::Open;
	}

	bool JackInstrument::activate(std::string& error)
	{
		if (!m_client)
		{
			error = "not connected to JACK";
			return false;
		}
		// set before the first cycle; the callbacks follow later changes
		sampleRateCallback(jack_get_sample_rate(m_client), this);
		// Both callbacks keep the value they were given and do nothing when it repeats, so JACK
		// reporting the same rate or size again after activation reaches the engine only once.
		bufferSizeCallback(jack_get_buffer_size(m_client), this);
		if (jack_activate(m_client) != 0)
		{
			error = "the JACK server refused to start the client";
			return false;
		}
		m_active = true;
		return true;
	}

	void JackInstrument::connectToSystem(std::vector<std::string>& problems)
	{
		if (!m_client)
			return;
		const auto connect = [&](const char* from, const char* to)
		{
			// EEXIST means the ports are already connected, which is not counted as a problem.
			const int result = jack_connect(m_client, from, to);
			if (result != 0 && result != EEXIST)
				problems.push_back(std::string("cannot connect ") + from + " to " + to);
		};

		PortList playback(jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput));
		if (playback.size() == 0)
			problems.push_back("no physical audio playback port to connect to");
		else
		{
			const size_t n = playback.size();
			// With one playback port n is 1, so right goes to ports[0] as well; with two or more,
			// left gets port 0 and right port 1.
			connect(jack_port_name(m_left), playback.ports[0]);
			// a single playback port gets both sides
			connect(jack_port_name(m_right), playback.ports[n > 1 ? 1 : 0]);
		}

		PortList capture(jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput));
		for (size_t i = 0; i < capture.size(); ++i)
			connect(capture.ports[i], jack_port_name(m_midiIn));
	}

	void JackInstrument::deactivate()
	{
		// Once the server is gone the client is unusable, so jack_deactivate is skipped; the
		// thread id is cleared so no thread is still taken for the audio thread.
		if (m_client && m_active && !serverGone())
			jack_deactivate(m_client);
		m_active = false;
		m_audioThread.store(std::thread::id(), std::memory_order_relaxed);
	}

	void JackInstrument::close()
	{
		deactivate();
		if (m_client)
			jack_client_close(m_client);
		// With everything null, a second close (the destructor after an explicit one) does
		// nothing.
		m_client = nullptr;
		m_midiIn = m_midiOut = m_left = m_right = nullptr;
	}

	std::string JackInstrument::clientName() const
	{
		return m_client ? jack_get_client_name(m_client) : std::string();
	}

	std::string JackInstrument::shutdownReason() const
	{
		if (!serverGone())
			return {};
		return m_shutdownReason[0] ? m_shutdownReason : "the JACK server has stopped";
	}

	// --- callbacks ---

	int JackInstrument::processCallback(jack_nframes_t frames, void* self)
	{
		static_cast<JackInstrument*>(self)->process(frames);
		// Returning nonzero would make JACK stop calling this client, so the cycle always reports
		// success.
		return 0;
	}

	int JackInstrument::sampleRateCallback(jack_nframes_t rate, void* self)
	{
		auto* instrument = static_cast<JackInstrument*>(self);
		// exchange stores the new rate and returns the old one: a second report of 48000 returns
		// early and the engine is told only of changes, never of zero.
		if (rate == 0 || rate == instrument->m_sampleRate.exchange(rate, std::memory_order_relaxed))
			return 0;
		instrument->m_plugin.setSampleRate(static_cast<float>(rate));
		return 0;
	}

	int JackInstrument::bufferSizeCallback(jack_nframes_t frames, void* self)
	{
		auto* instrument = static_cast<JackInstrument*>(self);
		if (frames == 0 || frames == instrument->m_bufferSize.exchange(frames, std::memory_order_relaxed))
			return 0;
		instrument->m_plugin.setMaxBlockSize(frames);
		return 0;
	}

	void JackInstrument::shutdownCallback(jack_status_t, const char* reason, void* self)
	{
		// JACK's thread, with the client about to become unusable: only flags and the eventfd
		auto* instrument = static_cast<JackInstrument*>(self);
		if (reason && reason[0])
			std::snprintf(instrument->m_shutdownReason, sizeof(instrument->m_shutdownReason), "the JACK server has stopped: %s", reason);
		instrument->m_serverGone.store(true, std::memory_order_release);
		const uint64_t one = 1;
		[[maybe_unused]] const ssize_t n = write(instrument->m_shutdownFd, &one, sizeof(one));
	}

	// --- the audio thread ---

	void JackInstrument::process(jack_nframes_t frames)
	{
		k1lib::DeferredLogScope deferredLog;
		// Stored for the cycle, so sendMidi called from inside m_plugin.process knows it runs in
		// the cycle.
		m_audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
		m_cycleFrames = frames;

		readMidi(frames);

		// what other threads made since the last cycle goes out first, at the cycle's start
		const k1lib::SMidiEventRef* queued = nullptr;
		// Queued messages get time 0, ahead of anything the engine makes during the cycle.
		const size_t count = m_outgoing.drain(queued);
		for (size_t i = 0; i < count; ++i)
			m_outbox.push(queued[i], 0);

		float* outputs[2] = {
			static_cast<float*>(jack_port_get_buffer(m_left, frames)), static_cast<float*>(jack_port_get_buffer(m_right, frames))};
		m_plugin.process(outputs, frames);

		writeMidi(frames);
		m_audioThread.store(std::thread::id(), std::memory_order_relaxed);
	}

	void JackInstrument::readMidi(jack_nframes_t frames)
	{
		void* buffer = jack_port_get_buffer(m_midiIn, frames);
		const uint32_t count = jack_midi_get_event_count(buffer);
		for (uint32_t i = 0; i < count; ++i)
		{
			jack_midi_event_t e;
			if (jack_midi_event_get(&e, buffer, i) != 0 || e.size == 0)
				continue;
			// JACK carries a system-exclusive message whole, from F0 to F7
			m_plugin.addMidiMessage(e.buffer, e.size, static_cast<int32_t>(std::min(e.time, frames - 1)));
		}
	}

	void JackInstrument::writeMidi(jack_nframes_t frames)
	{
		void* buffer = jack_port_get_buffer(m_midiOut, frames);
		// JACK's output MIDI buffer must be cleared each cycle before anything is written to it.
		jack_midi_clear_buffer(buffer);
		bool wroteAny = false;
		m_outbox.send(
			[&](uint32_t time, const uint8_t* data, size_t size)
			{
				// Returning true consumes the message; returning false stops sending and leaves
				// the rest in the outbox for later cycles.
				if (jack_midi_event_write(buffer, std::min<jack_nframes_t>(time, frames - 1), data, size) == 0)
				{
					wroteAny = true;
					return true;
				}
				if (wroteAny)
					return false; // the buffer is full: the rest waits for the next cycle
				// A write that fails on a buffer still empty this cycle would fail in every cycle,
				// so the message is counted and discarded instead of blocking the outbox.
				++m_tooLarge; // larger than an empty buffer holds: it never fits
				return true;
			});
		if (const unsigned dropped = m_outbox.takeDropped() + m_outgoing.takeDropped())
			K1_WARN(dropped << " outgoing MIDI messages were dropped: the queue was full");
		if (m_tooLarge)
		{
			K1_WARN(m_tooLarge << " outgoing MIDI messages were dropped: larger than JACK's MIDI buffer");
			m_tooLarge = 0;
		}
	}

	// --- reports from the facade ---

	void JackInstrument::sendMidi(const k1lib::SMidiEvent& event)
	{
		// a message made inside a cycle goes out in it (or the next ones, as room allows); any
		// other waits for the next cycle
		if (onAudioThread())
		{
			// With no cycle length yet, last is 0; in a 256-frame cycle an offset of 300 becomes
			// 255 and a negative offset becomes 0.
			const jack_nframes_t last = m_cycleFrames > 0 ? m_cycleFrames - 1 : 0;
			const uint32_t time = static_cast<uint32_t>(std::clamp<int32_t>(event.offset, 0, static_cast<int32_t>(last)));
			m_outbox.push(k1lib::SMidiEventRef::of(event), time);
		}
		else if (!m_outgoing.push(event) && m_outgoing.dropped() == 1)
			K1_WARN("Outgoing MIDI messages are being dropped: the queue is full until JACK runs a cycle");
	}

	void JackInstrument::serializeCustomData(std::vector<uint8_t>& data)
	{
		// The panel's rectangle travels inside the saved state as the facade's custom data, and
		// deserializeCustomData restores it through the same record.
		m_panelRecord.save(data);
	}

	void JackInstrument::deserializeCustomData(const std::vector<uint8_t>& data)
	{
		m_panelRecord.load(data);
	}
}
