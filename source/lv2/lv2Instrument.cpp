/*
 * Adapts the plug-in facade (m_plugin) to LV2: the host's calls on ports, options and state go
 * into the facade, and the facade's reports come back through the IPluginListener methods. Each
 * run reads the parameter ports and the MIDI input into the facade, renders, and writes MIDI into
 * the host's output sequence through an atom forge that is open only during run. MIDI made on
 * another thread waits in m_outgoing for the next run; parameter changes made by the plug-in set
 * per-parameter flags that the panel takes to update the host's ports.
 */
#include "lv2Instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2_util.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>

#include "k1lib/log/logging.h"

namespace q7lv2
{
	Instrument* Instrument::create(double sampleRate, const LV2_Feature* const* features)
	{
		LV2_URID_Map* map = nullptr;
		const LV2_Options_Option* options = nullptr;
		// URID mapping is required; options are optional and only give block lengths and the
		// sample rate.
		const char* missing = lv2_features_query(features, LV2_URID__map, &map, true, LV2_OPTIONS__options, &options, false, nullptr);
		if (missing)
		{
			std::fprintf(stderr, "Q7r: the host does not offer %s\n", missing);
			return nullptr;
		}
		// Written as a negation so that NaN is refused as well as zero and negative rates.
		if (!(sampleRate > 0.0))
		{
			std::fprintf(stderr, "Q7r: the host gave no sample rate\n");
			return nullptr;
		}
		// Allocation failure yields null rather than throwing, which instantiate passes on as a
		// failed instantiation.
		Instrument* instrument = new (std::nothrow) Instrument(sampleRate, map);
		if (instrument && options)
			instrument->applyOptions(options);
		return instrument;
	}

	Instrument::Instrument(double sampleRate, LV2_URID_Map* map)
		: m_plugin(this)
	{
		// All URIDs are mapped here once, so run never calls the host's map function.
		m_urids.atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
		m_urids.atomSequence = map->map(map->handle, LV2_ATOM__Sequence);
		m_urids.atomInt = map->map(map->handle, LV2_ATOM__Int);
		m_urids.atomFloat = map->map(map->handle, LV2_ATOM__Float);
		m_urids.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
		m_urids.bankChunk = map->map(map->handle, BankChunkUri);
		m_urids.maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
		m_urids.nominalBlockLength = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
		m_urids.sampleRate = map->map(map->handle, LV2_PARAMETERS__sampleRate);
		lv2_atom_forge_init(&m_forge, map);
		// NaN marks each port as not yet read, so the host's first values are not taken as edits.
		std::fill(std::begin(m_lastPortValues), std::end(m_lastPortValues), std::numeric_limits<float>::quiet_NaN());
		// Options given to create may replace this rate right after construction.
		m_plugin.setSampleRate(static_cast<float>(sampleRate));
	}

	Instrument::~Instrument()
	{
		m_plugin.flushLog();
	}

	namespace
	{
		// An option's value as a number, for the integer and float atoms hosts use.
		bool optionNumber(const LV2_Options_Option& o, LV2_URID atomInt, LV2_URID atomFloat, double& value)
		{
			if (o.type == atomInt && o.size == sizeof(int32_t))
				value = *static_cast<const int32_t*>(o.value);
			else if (o.type == atomFloat && o.size == sizeof(float))
				value = *static_cast<const float*>(o.value);
			else
				return false;
			return true;
		}
	}

	void Instrument::applyOptions(const LV2_Options_Option* options)
	{
		// The option array ends at an entry whose key is 0; a null array is skipped.
		for (const LV2_Options_Option* o = options; o && o->key; ++o)
		{
			double value = 0.0;
			if (!optionNumber(*o, m_urids.atomInt, m_urids.atomFloat, value))
				continue;
			// Either block length is taken when within 1 to 1048576; when a host gives both, the
			// later one in the array wins.
			if ((o->key == m_urids.maxBlockLength || o->key == m_urids.nominalBlockLength) && value >= 1.0 && value <= 1 << 20)
				m_plugin.setMaxBlockSize(static_cast<unsigned>(value));
			else if (o->key == m_urids.sampleRate && value > 0.0)
				m_plugin.setSampleRate(static_cast<float>(value));
		}
	}

	uint32_t Instrument::getOptions(LV2_Options_Option* options) const
	{
		// No option can be read back.
		return LV2_OPTIONS_ERR_UNKNOWN;
	}

	uint32_t Instrument::setOptions(const LV2_Options_Option* options)
	{
		applyOptions(options);
		// Reports success even for options it ignored.
		return LV2_OPTIONS_SUCCESS;
	}

	void Instrument::connectPort(uint32_t port, void* data)
	{
		switch (port)
		{
		case Port_MidiIn: m_midiIn = static_cast<const LV2_Atom_Sequence*>(data); break;
		case Port_MidiOut: m_midiOut = static_cast<LV2_Atom_Sequence*>(data); break;
		case Port_AudioLeft: m_audio[0] = static_cast<float*>(data); break;
		case Port_AudioRight: m_audio[1] = static_cast<float*>(data); break;
		default:
			// Indices from Port_FirstParameter map to parameter slots; any index past Port_Count
			// is ignored.
			if (port >= Port_FirstParameter && port < Port_Count)
				m_parameterPorts[port - Port_FirstParameter] = static_cast<const float*>(data);
			break;
		}
	}

	void Instrument::activate()
	{
		// a new start: no voice sounds on from before (the ports keep their history, so that a
		// control moved while the plug-in was inactive is still an edit)
		m_plugin.stopAllVoices();
	}

	// --- audio thread ---

	void Instrument::run(uint32_t frames)
	{
		m_plugin.markAudioThread(); // before anything reaches the facade
		k1lib::DeferredLogScope deferredLog;
		m_audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
		m_blockFrames = frames;
		// The output sequence is opened before anything is written: queued messages and those made
		// during process all go through the forge.
		beginOutput();
		// Messages queued by other threads go first, all at frame 0.
		sendQueuedMidi();
		readParameterPorts();
		// Ports are read before the MIDI input, so port edits reach the facade before the block's
		// MIDI.
		readInput(frames);
		// Rendering needs both outputs; with either unconnected, the block is not rendered.
		if (m_audio[0] && m_audio[1])
		{
			float* outputs[2] = {m_audio[0], m_audio[1]};
			m_plugin.process(outputs, frames);
		}
		// Closes the sequence so its size covers the events written.
		if (m_outputOpen)
			lv2_atom_forge_pop(&m_forge, &m_outFrame);
		m_outputOpen = false;
		// Cleared so that a later call from any other thread queues its MIDI instead of writing
		// into the forge.
		m_audioThread.store(std::thread::id(), std::memory_order_relaxed);
	}

	void Instrument::readParameterPorts()
	{
		// as the VST form's setParameter: an edit reaches the facade when the host's value changed
		if (m_takePortsAsTheyStand.exchange(false, std::memory_order_acquire))
			std::fill(std::begin(m_lastPortValues), std::end(m_lastPortValues), std::numeric_limits<float>::quiet_NaN());
		// After a restore every last value is NaN again, so this run takes the ports as the
		// restored state's own values, not as edits.
		for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
		{
			if (!m_parameterPorts[i])
				continue;
			const float value = *m_parameterPorts[i];
			// Non-finite values are ignored and leave the last value as it was.
			if (!std::isfinite(value) || value == m_lastPortValues[i])
				continue;
			// Example: a port read as 0.5 last run and 0.7 now is an edit, unless it is a panel
			// echo or the facade already holds 0.7 in port units.
			const bool first = std::isnan(m_lastPortValues[i]);
			m_lastPortValues[i] = value;
			const auto p = static_cast<k1lib::EParam>(i);
			// what the panel wrote (its edits, and the values a program change brought) comes back
			// as the values the plug-in announced: they are no edit of the single now current
			if (first || m_portEchoes.take(p, value) || value == toPortValue(p, m_plugin.getParameter(p)))
				continue;
			// The port value is converted back into the facade's own range before it is set.
			m_plugin.setParameter(p, fromPortValue(p, value));
		}
	}

	void Instrument::readInput(uint32_t frames)
	{
		if (!m_midiIn)
			return;
		LV2_ATOM_SEQUENCE_FOREACH(m_midiIn, ev)
		{
			// Only non-empty MIDI events are passed on; other atom types in the sequence are
			// skipped.
			if (ev->body.type != m_urids.midiEvent || ev->body.size == 0)
				continue;
			const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
			// Event times are clamped into the block: with 256 frames an event at 300 plays at
			// 255, and a zero-frame block puts everything at 0.
			const int32_t offset = static_cast<int32_t>(std::clamp<int64_t>(ev->time.frames, 0, frames ? frames - 1 : 0));
			m_plugin.addMidiMessage(bytes, ev->body.size, offset);
		}
	}

	void Instrument::beginOutput()
	{
		m_outputOpen = false;
		m_lastOutFrame = 0;
		if (!m_midiOut)
			return;
		// The host sets atom.size of an output sequence to the room it offers; the forge writes
		// over that buffer from its start.
		const uint32_t capacity = m_midiOut->atom.size;
		lv2_atom_forge_set_buffer(&m_forge, reinterpret_cast<uint8_t*>(m_midiOut), capacity);
		// If even the header does not fit, output stays closed and every write in this run is
		// skipped.
		m_outputOpen = lv2_atom_forge_sequence_head(&m_forge, &m_outFrame, 0) != 0;
	}

	void Instrument::writeOutput(int64_t frame, const uint8_t* bytes, uint32_t size)
	{
		if (!m_outputOpen)
			return;
		// events of a sequence go in time order, within the block
		frame = std::clamp<int64_t>(frame, m_lastOutFrame, m_blockFrames ? m_blockFrames - 1 : 0);
		// The clamp above keeps times non-decreasing: with the last event at frame 100, one at 40
		// is written at 100; with 256 frames, one at 999 goes to 255.
		const LV2_Atom_Forge_Ref time = lv2_atom_forge_frame_time(&m_forge, frame);
		const LV2_Atom_Forge_Ref atom = time ? lv2_atom_forge_atom(&m_forge, size, m_urids.midiEvent) : 0;
		// Each step runs only if the one before found room; a zero reference means the buffer is
		// full.
		const LV2_Atom_Forge_Ref body = atom ? lv2_atom_forge_write(&m_forge, bytes, size) : 0;
		if (!body)
		{
			// the host's buffer is full: what was written stays a valid sequence, the rest is lost
			K1_WARN("MIDI output dropped: the host's buffer is full");
			return;
		}
		// Only a written event raises the lower bound for the next one.
		m_lastOutFrame = frame;
	}

	void Instrument::sendQueuedMidi()
	{
		const k1lib::SMidiEventRef* events = nullptr;
		const size_t count = m_outgoing.drain(events);
		if (const unsigned dropped = m_outgoing.takeDropped())
			K1_WARN(dropped << " outgoing MIDI messages were dropped: the queue was full");
		for (size_t i = 0; i < count; ++i)
			writeOutput(0, events[i]);
	}

	void Instrument::writeOutput(int64_t frame, const k1lib::SMidiEventRef& e)
	{
		if (e.isSysex())
			writeOutput(frame, e.sysex, e.sysexSize);
		else
		{
			const uint8_t bytes[3] = {e.status, e.data1, e.data2};
			// The size follows from the status byte; a status giving size 0 is not written.
			if (const uint32_t size = k1lib::channelMessageSize(e.status))
				writeOutput(frame, bytes, size);
		}
	}

	// --- reports from the facade ---

	void Instrument::sendMidi(const k1lib::SMidiEvent& event)
	{
		// Hosts read a plug-in's MIDI output after its run: a message made inside a run goes out
		// at once, any other waits for the next run.
		if (onAudioThread())
			writeOutput(event.offset, k1lib::SMidiEventRef::of(event));
		else if (!m_outgoing.push(event) && m_outgoing.dropped() == 1)
			K1_WARN("Outgoing MIDI messages are being dropped: the queue is full until the host runs the plug-in");
	}

	void Instrument::onParameterChanged(k1lib::EParam param, float value)
	{
		// Out-of-range parameters are ignored, so the flag arrays are never indexed past their
		// end.
		if (static_cast<unsigned>(param) >= k1lib::g_paramCount)
			return;
		// The per-parameter flag is set before the summary flag; release pairs with the panel's
		// acq_rel exchanges.
		m_hostStale[param].store(true, std::memory_order_release);
		m_anyHostStale.store(true, std::memory_order_release);
	}

	// --- state ---

	LV2_State_Status Instrument::save(LV2_State_Store_Function store, LV2_State_Handle handle)
	{
		m_plugin.flushLog();
		std::vector<uint8_t> chunk;
		// An empty chunk counts as failure: nothing is stored.
		if (!m_plugin.getState(chunk) || chunk.empty())
			return LV2_STATE_ERR_UNKNOWN;
		// Stored as a plain byte chunk under the bank key; POD and PORTABLE tell the host it may
		// copy the value and use it on other machines.
		return store(handle, m_urids.bankChunk, chunk.data(), chunk.size(), m_urids.atomChunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
	}

	LV2_State_Status Instrument::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
	{
		m_plugin.flushLog();
		size_t size = 0;
		uint32_t type = 0;
		uint32_t flags = 0;
		const void* data = retrieve(handle, m_urids.bankChunk, &size, &type, &flags);
		// A missing or empty value is reported as no property, a value of another type as a bad
		// type.
		if (!data || size == 0)
			return LV2_STATE_ERR_NO_PROPERTY;
		if (type != m_urids.atomChunk)
			return LV2_STATE_ERR_BAD_TYPE;
		const auto* bytes = static_cast<const uint8_t*>(data);
		// The host's data is copied into a vector, the form setState takes.
		const std::vector<uint8_t> chunk(bytes, bytes + size);
		const bool taken = m_plugin.setState(chunk);
		// Set whether or not the chunk was taken: the ports' values at the next run count as the
		// current state, not as edits.
		m_takePortsAsTheyStand.store(true, std::memory_order_release);
		if (!taken)
		{
			K1_WARN("The saved state was refused or is incomplete");
			m_plugin.flushLog();
			return LV2_STATE_ERR_UNKNOWN;
		}
		return LV2_STATE_SUCCESS;
	}
}
