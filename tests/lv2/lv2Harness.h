/*
 * Instance owns the port buffers, control values, options and feature structs that it hands to
 * instantiate, so they stay alive as long as the plug-in handle does. The constructor connects
 * every port, clears the MIDI input and activates the plug-in. Tests add events with addMidi, call
 * run, and then read midiOut, left and right. save and restore go through the plug-in's state
 * interface, and restore offers only the bank chunk key. The library handle and the URID table are
 * function statics shared by all instances.
 */
#pragma once

// A small LV2 host for the tests: loads build/Q7r.lv2/Q7r.so with dlopen, creates instances through
// lv2_descriptor and talks to them only through the LV2 interfaces: ports, run, state.

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "k1lib/params/parameter.h"
#include "lv2/lv2Ports.h"

namespace lv2test
{
	inline std::string bundlePath()
	{
		return std::string(Q7R_BUILD_DIR) + "/Q7r.lv2/";
	}

	inline void* library()
	{
		// dlopen runs once per process. If it fails, the handle stays null for good, descriptor()
		// returns null and valid() is false.
		static void* handle = dlopen((bundlePath() + "Q7r.so").c_str(), RTLD_NOW | RTLD_LOCAL);
		return handle;
	}

	inline const LV2_Descriptor* descriptor()
	{
		auto entry = library() ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library(), "lv2_descriptor")) : nullptr;
		return entry ? entry(0) : nullptr;
	}

	// urid:map over one table shared by every instance of the test program.
	inline LV2_URID_Map* uridMap()
	{
		// Ids are the table size plus one, so 0 is never handed out: the first URI mapped gets 1
		// and the second gets 2.
		static std::map<std::string, LV2_URID> ids;
		static LV2_URID_Map map = {nullptr,
			[](LV2_URID_Map_Handle, const char* uri)
			{
				auto it = ids.find(uri);
				if (it == ids.end())
					it = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first;
				return it->second;
			}};
		return &map;
	}

	inline LV2_URID urid(const char* uri)
	{
		return uridMap()->map(uridMap()->handle, uri);
	}

	class Instance
	{
	public:
		static constexpr uint32_t MaxBlock = 512;

		// The buffers are vectors of uint64_t so that atom data is 8-byte aligned. Byte sizes
		// round up, so 13 bytes gives 2 words (16 bytes).
		explicit Instance(double rate = 44100.0, uint32_t inputBytes = 1 << 20, uint32_t outputBytes = q7lv2::MidiOutMinimumSize)
			: m_in((inputBytes + 7) / 8)
			, m_out((outputBytes + 7) / 8)
			, m_left(MaxBlock)
			, m_right(MaxBlock)
		{
			m_desc = descriptor();
			if (!m_desc)
				return;
			m_chunkType = urid(LV2_ATOM__Chunk);
			m_sequenceType = urid(LV2_ATOM__Sequence);
			m_midiType = urid(LV2_MIDI__MidiEvent);
			m_maxBlock = MaxBlock;
			// maxBlockLength is passed by pointer to m_maxBlock, so that member must outlive the
			// instance. The zeroed second entry ends the option list.
			m_options[0] = {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), urid(LV2_ATOM__Int), &m_maxBlock};
			m_options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
			m_mapFeature = {LV2_URID__map, uridMap()};
			m_optionsFeature = {LV2_OPTIONS__options, m_options};
			m_boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
			const LV2_Feature* features[] = {&m_mapFeature, &m_optionsFeature, &m_boundedFeature, nullptr};
			m_handle = m_desc->instantiate(m_desc, rate, bundlePath().c_str(), features);
			if (!m_handle)
				return;
			for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
			{
				// Each control starts at its parameter's default before its address is handed out,
				// and tests change it later through control().
				m_controls[i] = k1lib::g_params[i].m_default;
				m_desc->connect_port(m_handle, q7lv2::Port_FirstParameter + i, &m_controls[i]);
			}
			m_desc->connect_port(m_handle, q7lv2::Port_MidiIn, m_in.data());
			m_desc->connect_port(m_handle, q7lv2::Port_MidiOut, m_out.data());
			m_desc->connect_port(m_handle, q7lv2::Port_AudioLeft, m_left.data());
			m_desc->connect_port(m_handle, q7lv2::Port_AudioRight, m_right.data());
			// The input must be a valid empty sequence before the first run.
			clearInput();
			m_desc->activate(m_handle);
		}

		~Instance()
		{
			if (m_handle)
			{
				m_desc->deactivate(m_handle);
				m_desc->cleanup(m_handle);
			}
		}

		Instance(const Instance&) = delete;
		Instance& operator=(const Instance&) = delete;

		bool valid() const { return m_handle != nullptr; }
		// What the instance-access feature hands to the plug-in's UI.
		LV2_Handle handle() const { return m_handle; }

		float& control(k1lib::EParam p) { return m_controls[p]; }

		bool addMidi(const std::vector<uint8_t>& bytes, int64_t frame)
		{
			auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(m_in.data());
			const uint32_t needed = static_cast<uint32_t>(sizeof(LV2_Atom_Event) + lv2_atom_pad_size(static_cast<uint32_t>(bytes.size())));
			// The room check is in bytes: the header, the current body and this event must fit
			// together. A 3-byte note-on needs 16 bytes of event header plus 8 padded bytes, 24 in
			// all.
			if (sizeof(LV2_Atom) + seq->atom.size + needed > m_in.size() * 8)
				return false;
			// the event goes after the sequence's last one, its bytes right after its header
			uint8_t* at = reinterpret_cast<uint8_t*>(m_in.data()) + sizeof(LV2_Atom) + seq->atom.size;
			LV2_Atom_Event* ev = reinterpret_cast<LV2_Atom_Event*>(at);
			ev->time.frames = frame;
			ev->body.type = m_midiType;
			ev->body.size = static_cast<uint32_t>(bytes.size());
			std::memcpy(at + sizeof(LV2_Atom_Event), bytes.data(), bytes.size());
			// Growing the size by the padded length keeps the next event 8-byte aligned. Events
			// stay in call order and are not sorted by frame.
			seq->atom.size += needed;
			return true;
		}

		// Runs one block; the MIDI the plug-in sent is in midiOut() until the next run.
		void run(uint32_t frames)
		{
			auto* out = reinterpret_cast<LV2_Atom_Sequence*>(m_out.data());
			out->atom.type = m_chunkType;
			// The output atom offers its whole capacity as a Chunk before each block, and the
			// plug-in overwrites it with a Sequence when it writes.
			out->atom.size = static_cast<uint32_t>(m_out.size() * 8 - sizeof(LV2_Atom));
			m_desc->run(m_handle, frames);
			// Clearing after run drops this block's events, so events added for the next block
			// start from an empty sequence.
			clearInput();
		}

		std::vector<std::vector<uint8_t>> midiOut() const
		{
			std::vector<std::vector<uint8_t>> messages;
			const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(m_out.data());
			// If the output is still the Chunk set by run(), the plug-in wrote nothing and the
			// result is empty.
			if (seq->atom.type != m_sequenceType)
				return messages;
			LV2_ATOM_SEQUENCE_FOREACH(seq, ev)
			{
				const auto* b = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
				messages.emplace_back(b, b + ev->body.size);
			}
			return messages;
		}

		const float* left() const { return m_left.data(); }
		const float* right() const { return m_right.data(); }

		const LV2_State_Interface* state() const
		{
			return static_cast<const LV2_State_Interface*>(m_desc->extension_data(LV2_STATE__interface));
		}

		// The properties the plug-in stores, by key.
		struct Stored
		{
			// A key stored twice keeps only its last type and bytes.
			std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> values; // key -> type, bytes
		};

		LV2_State_Status save(Stored& out)
		{
			return state()->save(
				m_handle,
				[](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
				{
					const auto* b = static_cast<const uint8_t*>(value);
					// The bytes are copied out of the plug-in's buffer into the map.
					static_cast<Stored*>(h)->values[key] = {type, std::vector<uint8_t>(b, b + size)};
					return LV2_STATE_SUCCESS;
				},
				&out, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
		}

		// The bank chunk as the plug-in saves it (empty when it stored none).
		std::vector<uint8_t> chunk()
		{
			Stored s;
			// A failed save gives the same empty vector as a save that stored no chunk.
			if (save(s) != LV2_STATE_SUCCESS)
				return {};
			auto it = s.values.find(urid(q7lv2::BankChunkUri));
			return it == s.values.end() ? std::vector<uint8_t>() : it->second.second;
		}

		LV2_State_Status restore(const std::vector<uint8_t>& bytes, uint32_t type = urid(LV2_ATOM__Chunk))
		{
			struct Source
			{
				const std::vector<uint8_t>* bytes;
				uint32_t type;
			} source{&bytes, type};
			return state()->restore(
				m_handle,
				[](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
				{
					const auto* s = static_cast<const Source*>(h);
					// Only the bank chunk key is answered. Any other key, or empty bytes, returns
					// null, which the plug-in sees as no stored value.
					if (key != urid(q7lv2::BankChunkUri) || s->bytes->empty())
						return nullptr;
					*size = s->bytes->size();
					*type = s->type;
					*flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
					return s->bytes->data();
				},
				&source, 0, nullptr);
		}

	private:
		void clearInput()
		{
			auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(m_in.data());
			lv2_atom_sequence_clear(seq);
			// lv2_atom_sequence_clear resets only the body size, so the type is set here
			// explicitly for freshly zeroed memory.
			seq->atom.type = m_sequenceType;
		}

		const LV2_Descriptor* m_desc = nullptr;
		LV2_Handle m_handle = nullptr;
		// mapped once: the map's lookups allocate, and run() is counted
		LV2_URID m_chunkType = 0, m_sequenceType = 0, m_midiType = 0;
		int32_t m_maxBlock = 0;
		LV2_Options_Option m_options[2] = {};
		LV2_Feature m_mapFeature{}, m_optionsFeature{}, m_boundedFeature{};
		// Indexed by EParam, with one float per parameter port.
		float m_controls[k1lib::g_paramCount] = {};
		std::vector<uint64_t> m_in, m_out;
		std::vector<float> m_left, m_right;
	};
}
