// lv2host: plays a Standard MIDI File through an LV2 instrument with lilv and writes a WAV file,
// as vsthost does for VST 2.4 plug-ins, so that the two forms of a plug-in can be compared.
//
//   lv2host render BUNDLE.lv2 --midi IN.mid --out OUT.wav [options]

#include "inputs.h"
#include "midiFile.h"
#include "outputFiles.h"
#include "wavWriter.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vsthost;

namespace
{

	// Where the host writes its report. What the plug-in writes to standard output (its log) goes to
	// standard error, so standard output carries only the report.
	std::FILE* g_out = stdout;

	// Exit statuses returned by main and by the Host methods: 0 after a full render, 1 for bad
	// arguments or files, 2 when the plug-in itself cannot be used or refuses its state.
	constexpr int kExitOk = 0, kExitUsage = 1, kExitPlugin = 2;

	// Printed by --help on the real standard output; this happens before main redirects file
	// descriptor 1 to standard error.
	const char* const kUsage =
		"usage:\n"
		"  lv2host render BUNDLE.lv2 --midi IN.mid --out OUT.wav [--rate HZ] [--block N] [--tail SECONDS]\n"
		"                 [--sysex-in FILE.syx]... [--state-in DIR] [--state-out DIR] [--chunk-out FILE]\n"
		"                 [--sysex-out FILE.syx]\n"
		"  lv2host --help\n"
		"\n"
		"render   loads the one plug-in of the bundle through lilv and plays a Standard MIDI File (format 0 or 1)\n"
		"         through it, sample-accurately, into a 32-bit float stereo WAV file (its first two audio outputs).\n"
		"         Defaults: --rate 44100, --block 512, --tail 2; parameter ports stay at their defaults.\n"
		"         Before the MIDI starts: --state-in restores the plug-in state saved in DIR (DIR/state.ttl), then\n"
		"         each message of every --sysex-in file is sent, in one block whose audio is not kept.\n"
		"         After the render: --state-out saves the plug-in state into DIR (lilv's state.ttl and files),\n"
		"         --chunk-out writes the value the plug-in stores in its state (its first property) as it is, and\n"
		"         --sysex-out stores every system-exclusive message the plug-in sent.\n"
		"\n"
		"exit status: 0 success, 1 bad arguments, unreadable input or unwritable output,\n"
		"             2 the plug-in cannot be loaded, refuses its state or failed.\n";

	// Every argument or input problem goes through here, so it always yields kExitUsage. Callers
	// return the result as their exit status.
	int usageError(const std::string& message)
	{
		return reportError("lv2host", kExitUsage, message, true);
	}

	// Lets callers pick the exit status (kExitUsage or kExitPlugin) while keeping the same
	// "lv2host" prefix on the message.
	int fail(int status, const std::string& message)
	{
		return reportError("lv2host", status, message);
	}

	// Process CPU time, not wall time: it counts every thread of the process, so work the plug-in
	// does on its own threads is included in the real-time ratio.
	double cpuSeconds()
	{
		timespec t{};
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
		return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
	}

	// urid:map and urid:unmap over one table.
	class UridMap
	{
	public:
		// The lambdas capture nothing, so they convert to the plain function pointers LV2 expects;
		// the object is reached through the handle instead. The UridMap must therefore stay at its
		// address while the plug-in holds these features.
		UridMap()
		{
			m_map.handle = this;
			m_map.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
			m_unmap.handle = this;
			m_unmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); };
		}
		// IDs are 1-based positions in m_uris, so 0 is never handed out. For example, the first
		// new URI gets 1 and the second gets 2; a URI seen before returns its existing ID without
		// growing the table.
		LV2_URID map(const char* uri)
		{
			auto it = m_ids.find(uri);
			if (it != m_ids.end())
				return it->second;
			m_uris.emplace_back(uri);
			return m_ids[uri] = LV2_URID(m_uris.size());
		}
		// Accepts only 1..size; 0 or an ID this map never issued yields nullptr.
		const char* unmap(LV2_URID id) const { return id >= 1 && id <= m_uris.size() ? m_uris[id - 1].c_str() : nullptr; }
		LV2_URID_Map* mapFeature() { return &m_map; }
		LV2_URID_Unmap* unmapFeature() { return &m_unmap; }

	private:
		LV2_URID_Map m_map{};
		LV2_URID_Unmap m_unmap{};
		// The lookup from URI text to ID; its values index m_uris plus one.
		std::unordered_map<std::string, LV2_URID> m_ids;
		// URIs in ID order, so unmap is a direct index with id - 1.
		std::vector<std::string> m_uris;
	};

	// The host's log (log:log): the plug-in's lines on standard error, each marked as the
	// plug-in's with its kind ("lv2host: plug-in log, warning: ...").
	class HostLog
	{
	public:
		// printf and vprintf both end in print(); printLine only unpacks its variadic arguments
		// into a va_list.
		explicit HostLog(UridMap& map)
			: m_map(map)
		{
			m_log.handle = this;
			m_log.printf = printLine;
			m_log.vprintf = [](LV2_Log_Handle h, LV2_URID type, const char* format, va_list args)
			{ return static_cast<HostLog*>(h)->print(type, format, args); };
		}
		LV2_Log_Log* feature() { return &m_log; }

	private:
		static int printLine(LV2_Log_Handle h, LV2_URID type, const char* format, ...)
		{
			va_list args;
			va_start(args, format);
			const int n = static_cast<HostLog*>(h)->print(type, format, args);
			va_end(args);
			return n;
		}

		// The log type's URI is unmapped and its namespace prefix stripped to name the kind: a
		// type mapped from LV2_LOG__Warning prints "Warning". A type that is unmapped or outside
		// the log namespace prints "?". The returned count covers only the plug-in's own text, not
		// the prefix.
		int print(LV2_URID type, const char* format, va_list args)
		{
			const char* uri = m_map.unmap(type);
			const char* kind =
				uri && std::strncmp(uri, LV2_LOG_PREFIX, std::strlen(LV2_LOG_PREFIX)) == 0 ? uri + std::strlen(LV2_LOG_PREFIX) : "?";
			std::fprintf(stderr, "lv2host: plug-in log, %s: ", kind);
			return std::vfprintf(stderr, format, args);
		}

		UridMap& m_map;
		LV2_Log_Log m_log{};
	};

	// Owns one LilvNode and frees it on destruction. Copying is deleted because two copies would
	// free the same node twice. The conversion lets a Node be passed straight to lilv calls.
	struct Node
	{
		LilvNode* node;
		explicit Node(LilvNode* n)
			: node(n)
		{
		}
		~Node() { lilv_node_free(node); }
		Node(const Node&) = delete;
		Node& operator=(const Node&) = delete;
		operator const LilvNode*() const { return node; }
	};

	// An atom sequence port's buffer.
	struct AtomBuffer
	{
		// Atoms must be 8-byte aligned, which a vector of 64-bit words guarantees.
		std::vector<uint64_t> storage; // 8-byte aligned
		// Rounded up to whole words: a request for 65537 bytes gives 8193 words, so capacity is
		// 65544.
		size_t capacity = 0;
		explicit AtomBuffer(size_t bytes)
			: storage((bytes + 7) / 8)
			, capacity(storage.size() * 8)
		{
		}
		LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
	};

	// Defaults match the ones the usage text promises; main overwrites them from the command line.
	struct RenderOptions
	{
		std::string bundle, midi, out, stateIn, stateOut, chunkOut, sysexOut;
		long rate = 44100;
		long block = 512;
		double tail = 2.0;
		std::vector<std::string> sysexIn;
	};

	class Host
	{
	public:
		// Only a reference is kept, so the options must outlive the Host.
		Host(const RenderOptions& o)
			: m_o(o)
		{
		}
		// The instance is freed before the world that owns its plug-in description.
		~Host()
		{
			if (m_instance)
				lilv_instance_free(m_instance);
			if (m_world)
				lilv_world_free(m_world);
		}

		// Must return kExitOk before render is called; render relies on m_in, m_audioOutputs and
		// m_instance being set.
		int load();
		int render(const MidiSong& song, const std::vector<std::vector<uint8_t>>& sysexIn, PendingOutputs& outputs);

	private:
		// Leaves an empty sequence holding only its body header. The type is set again because the
		// plug-in reads it to recognise the buffer as a Sequence.
		void clearInput()
		{
			lv2_atom_sequence_clear(m_in->sequence());
			m_in->sequence()->atom.type = m_urids.sequence;
		}
		bool addEvent(const std::vector<uint8_t>& bytes, int64_t frame);
		void runBlock(uint32_t frames);
		int saveState(std::string& error);
		int restoreState(std::string& error);
		bool takeChunk(std::vector<uint8_t>& chunk);

		// Static so lilv can call them as plain callbacks; the data argument is always the Host
		// passed by saveState or restoreState.
		static const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type);
		static void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type);

		const RenderOptions& m_o;
		LilvWorld* m_world = nullptr;
		const LilvPlugin* m_plugin = nullptr;
		LilvInstance* m_instance = nullptr;
		UridMap m_map;
		// Declared after m_map, so the map already exists when the log is built with it.
		HostLog m_log{m_map};
		struct
		{
			LV2_URID sequence, chunk, midiEvent, atomInt, atomFloat;
		} m_urids{};
		// The options point at these two fields, so they must live and stay put as long as the
		// instance.
		int32_t m_blockLength = 0;
		float m_sampleRate = 0;
		// m_options.data() and the addresses in m_featureStore are handed to the plug-in. Neither
		// vector may be resized after load builds them.
		std::vector<LV2_Options_Option> m_options;
		std::vector<LV2_Feature> m_featureStore;
		std::vector<const LV2_Feature*> m_features;

		// One slot per port index, connected to control ports. The size is fixed before any slot
		// is connected, so the plug-in's pointers stay valid.
		std::vector<float> m_controls;
		// Indexed by port index; only audio ports get a buffer of one block.
		std::vector<std::vector<float>> m_audio;
		// Audio output port indices in port order; render takes the first two as left and right.
		std::vector<uint32_t> m_audioOutputs;
		std::unique_ptr<AtomBuffer> m_in;
		std::vector<std::unique_ptr<AtomBuffer>> m_outs;
		// Every system-exclusive message the plug-in sent, concatenated as raw bytes.
		std::vector<uint8_t> m_sysexOut;
		size_t m_sysexOutCount = 0;
		uint64_t m_midiOutCount = 0;
	};

	int Host::load()
	{
		m_world = lilv_world_new();
		// lilv bundle URIs end in a slash, so "Q7r.lv2" becomes "Q7r.lv2/"; without it the
		// equality check below would never match.
		std::string dir = m_o.bundle;
		if (dir.empty() || dir.back() != '/')
			dir += '/';
		Node bundleUri(lilv_new_file_uri(m_world, nullptr, dir.c_str()));
		lilv_world_load_bundle(m_world, bundleUri);
		const LilvPlugins* plugins = lilv_world_get_all_plugins(m_world);
		// Takes the first plug-in whose bundle is the loaded one; any others in the bundle are
		// ignored.
		LILV_FOREACH(plugins, i, plugins)
		{
			const LilvPlugin* p = lilv_plugins_get(plugins, i);
			if (lilv_node_equals(lilv_plugin_get_bundle_uri(p), bundleUri))
			{
				m_plugin = p;
				break;
			}
		}
		if (!m_plugin)
			return fail(kExitPlugin, "no plug-in found in " + m_o.bundle);

		// The URIDs are mapped before the options, which refer to atomInt and atomFloat.
		m_urids.sequence = m_map.map(LV2_ATOM__Sequence);
		m_urids.chunk = m_map.map(LV2_ATOM__Chunk);
		m_urids.midiEvent = m_map.map(LV2_MIDI__MidiEvent);
		m_urids.atomInt = m_map.map(LV2_ATOM__Int);
		m_urids.atomFloat = m_map.map(LV2_ATOM__Float);
		// Minimum, maximum and nominal block length all point at this one value.
		m_blockLength = int32_t(m_o.block);
		m_sampleRate = float(m_o.rate);
		m_options = {{LV2_OPTIONS_INSTANCE, 0, m_map.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), m_urids.atomInt, &m_blockLength},
			{LV2_OPTIONS_INSTANCE, 0, m_map.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), m_urids.atomInt, &m_blockLength},
			{LV2_OPTIONS_INSTANCE, 0, m_map.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), m_urids.atomInt, &m_blockLength},
			{LV2_OPTIONS_INSTANCE, 0, m_map.map(LV2_PARAMETERS__sampleRate), sizeof(float), m_urids.atomFloat, &m_sampleRate},
			{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
		// boundedBlockLength carries no data; offering it is the whole message.
		m_featureStore = {{LV2_URID__map, m_map.mapFeature()}, {LV2_URID__unmap, m_map.unmapFeature()},
			{LV2_OPTIONS__options, m_options.data()}, {LV2_BUF_SIZE__boundedBlockLength, nullptr}, {LV2_LOG__log, m_log.feature()}};
		for (const auto& f : m_featureStore)
			m_features.push_back(&f);
		// LV2 feature arrays end with a null pointer.
		m_features.push_back(nullptr);

		// every required feature must be one of ours
		LilvNodes* required = lilv_plugin_get_required_features(m_plugin);
		LILV_FOREACH(nodes, i, required)
		{
			const char* feature = lilv_node_as_uri(lilv_nodes_get(required, i));
			// Compares URI strings against the offered features. A missing one stops the load
			// before instantiation, and the node list is freed on both paths.
			if (std::none_of(
					m_featureStore.begin(), m_featureStore.end(), [&](const LV2_Feature& f) { return !std::strcmp(f.URI, feature); }))
			{
				lilv_nodes_free(required);
				return fail(kExitPlugin, std::string("the plug-in requires ") + feature + ", which this host does not offer");
			}
		}
		lilv_nodes_free(required);

		m_instance = lilv_plugin_instantiate(m_plugin, double(m_o.rate), m_features.data());
		if (!m_instance)
			return fail(kExitPlugin, "the plug-in could not be instantiated");

		Node audioClass(lilv_new_uri(m_world, LV2_CORE__AudioPort));
		Node controlClass(lilv_new_uri(m_world, LV2_CORE__ControlPort));
		Node atomClass(lilv_new_uri(m_world, LV2_ATOM__AtomPort));
		Node inputClass(lilv_new_uri(m_world, LV2_CORE__InputPort));
		Node minimumSize(lilv_new_uri(m_world, LV2_RESIZE_PORT__minimumSize));
		Node optional(lilv_new_uri(m_world, LV2_CORE__connectionOptional));
		const uint32_t ports = lilv_plugin_get_num_ports(m_plugin);
		m_controls.assign(ports, 0.0f);
		std::vector<float> defaults(ports, 0.0f);
		// lilv writes NaN for ports without a declared default; those become 0 below.
		lilv_plugin_get_port_ranges_float(m_plugin, nullptr, nullptr, defaults.data());
		m_audio.assign(ports, std::vector<float>());
		for (uint32_t i = 0; i < ports; ++i)
		{
			const LilvPort* port = lilv_plugin_get_port_by_index(m_plugin, i);
			// Any port not declared an input is treated as an output.
			const bool input = lilv_port_is_a(m_plugin, port, inputClass);
			if (lilv_port_is_a(m_plugin, port, controlClass))
			{
				m_controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
				lilv_instance_connect_port(m_instance, i, &m_controls[i]);
			}
			else if (lilv_port_is_a(m_plugin, port, audioClass))
			{
				// Sized to one full block, since runBlock never runs more frames than that.
				m_audio[i].assign(size_t(m_o.block), 0.0f);
				lilv_instance_connect_port(m_instance, i, m_audio[i].data());
				if (!input)
					m_audioOutputs.push_back(i);
			}
			else if (lilv_port_is_a(m_plugin, port, atomClass))
			{
				// 65536 bytes unless the port asks for more through resize-port:minimumSize; for
				// example, a minimum of 262144 raises it to 262144.
				size_t size = 65536;
				if (LilvNodes* sizes = lilv_port_get_value(m_plugin, port, minimumSize))
				{
					size = std::max<size_t>(size, size_t(lilv_node_as_int(lilv_nodes_get_first(sizes))));
					lilv_nodes_free(sizes);
				}
				if (input)
				{
					// room for the largest bank file in one block
					m_in = std::make_unique<AtomBuffer>(std::max<size_t>(size, 1 << 20));
					clearInput();
					lilv_instance_connect_port(m_instance, i, m_in->sequence());
				}
				else
				{
					m_outs.push_back(std::make_unique<AtomBuffer>(size));
					lilv_instance_connect_port(m_instance, i, m_outs.back()->sequence());
				}
			}
			else if (!lilv_port_has_property(m_plugin, port, optional))
			{
				return fail(kExitPlugin, "port " + std::to_string(i) + " is of a kind this host does not know");
			}
		}
		if (m_audioOutputs.empty())
			return fail(kExitPlugin, "the plug-in has no audio outputs");
		if (!m_in)
			return fail(kExitPlugin, "the plug-in has no atom input for MIDI");
		return kExitOk;
	}

	bool Host::addEvent(const std::vector<uint8_t>& bytes, int64_t frame)
	{
		// Appends one MIDI event at the sequence's end. Callers must add events in non-decreasing
		// frame order, and frame counts from the start of the current block.
		LV2_Atom_Sequence* seq = m_in->sequence();
		const uint32_t size = uint32_t(bytes.size());
		// Event header plus body padded to 8 bytes: a 3-byte note message needs 16 + 8 = 24 bytes.
		const size_t needed = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(size);
		// Counts the sequence's own atom header as well. On overflow the buffer is left as it was
		// and false is returned.
		if (sizeof(LV2_Atom) + seq->atom.size + needed > m_in->capacity)
			return false;
		LV2_Atom_Event* ev = lv2_atom_sequence_end(&seq->body, seq->atom.size);
		ev->time.frames = frame;
		ev->body.type = m_urids.midiEvent;
		ev->body.size = size;
		std::memcpy(LV2_ATOM_BODY(&ev->body), bytes.data(), size);
		seq->atom.size += uint32_t(needed);
		return true;
	}

	void Host::runBlock(uint32_t frames)
	{
		// Before a run, each output holds a Chunk whose size is the free space; this tells the
		// plug-in how much it may write. The plug-in replaces it with a Sequence.
		for (auto& out : m_outs)
		{
			out->sequence()->atom.type = m_urids.chunk;
			out->sequence()->atom.size = uint32_t(out->capacity - sizeof(LV2_Atom));
		}
		// Cleared so an output the plug-in does not write in this block comes out as silence.
		for (uint32_t i : m_audioOutputs)
			std::fill(m_audio[i].begin(), m_audio[i].end(), 0.0f);
		lilv_instance_run(m_instance, frames);
		// Input events are consumed by one run; clearing keeps them from being sent again in the
		// next block.
		clearInput();
		for (auto& out : m_outs)
		{
			LV2_Atom_Sequence* seq = out->sequence();
			// An output still typed as Chunk was not written by the plug-in and is skipped.
			if (seq->atom.type != m_urids.sequence)
				continue;
			LV2_ATOM_SEQUENCE_FOREACH(seq, ev)
			{
				if (ev->body.type != m_urids.midiEvent || ev->body.size == 0)
					continue;
				const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
				// Messages starting with 0xF0 are kept as system exclusive; every other MIDI event
				// is only counted.
				if (bytes[0] == 0xF0)
				{
					m_sysexOut.insert(m_sysexOut.end(), bytes, bytes + ev->body.size);
					++m_sysexOutCount;
				}
				else
				{
					++m_midiOutCount;
				}
			}
		}
	}

	// lilv asks for a port's value while taking the state. Only control inputs answer, with a
	// pointer into m_controls; any other symbol yields nullptr and is left out of the state.
	const void* Host::portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type)
	{
		auto* host = static_cast<Host*>(data);
		const LilvPort* port = nullptr;
		{
			Node sym(lilv_new_string(host->m_world, symbol));
			port = lilv_plugin_get_port_by_symbol(host->m_plugin, sym);
		}
		if (!port)
			return nullptr;
		const uint32_t index = lilv_port_get_index(host->m_plugin, port);
		Node controlClass(lilv_new_uri(host->m_world, LV2_CORE__ControlPort));
		Node inputClass(lilv_new_uri(host->m_world, LV2_CORE__InputPort));
		if (!lilv_port_is_a(host->m_plugin, port, controlClass) || !lilv_port_is_a(host->m_plugin, port, inputClass))
			return nullptr;
		*size = sizeof(float);
		*type = host->m_urids.atomFloat;
		return &host->m_controls[index];
	}

	void Host::setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
	{
		auto* host = static_cast<Host*>(data);
		Node sym(lilv_new_string(host->m_world, symbol));
		const LilvPort* port = lilv_plugin_get_port_by_symbol(host->m_plugin, sym);
		// Only 32-bit float values are taken. Anything else is ignored, so the port keeps its
		// current value.
		if (!port || type != host->m_urids.atomFloat || size != sizeof(float))
			return;
		// Written into the connected slot, so the plug-in sees the value on its next run.
		host->m_controls[lilv_port_get_index(host->m_plugin, port)] = *static_cast<const float*>(value);
	}

	int Host::saveState(std::string& error)
	{
		const std::string dir = m_o.stateOut;
		// Only the save directory is given: files the plug-in hands over are stored under DIR next
		// to state.ttl.
		LilvState* state = lilv_state_new_from_instance(m_plugin, m_instance, m_map.mapFeature(), nullptr, nullptr, nullptr, dir.c_str(),
			portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, m_features.data());
		if (!state)
		{
			error = "the plug-in's state could not be taken";
			// Failing to take the state is the plug-in's fault (status 2); failing to write it
			// below is an output problem (status 1).
			return kExitPlugin;
		}
		const int result = lilv_state_save(m_world, m_map.mapFeature(), m_map.unmapFeature(), state, nullptr, dir.c_str(), "state.ttl");
		lilv_state_free(state);
		if (result)
		{
			error = "the state could not be saved into " + dir;
			return kExitUsage;
		}
		std::fprintf(g_out, "state saved into %s/state.ttl\n", dir.c_str());
		return kExitOk;
	}

	int Host::restoreState(std::string& error)
	{
		const std::string path = m_o.stateIn + "/state.ttl";
		// A missing or unreadable DIR/state.ttl is a bad input, so it gives kExitUsage rather than
		// a plug-in failure.
		LilvState* state = lilv_state_new_from_file(m_world, m_map.mapFeature(), nullptr, path.c_str());
		if (!state)
		{
			error = "no plug-in state could be read from " + path;
			return kExitUsage;
		}
		// lilv hides the plug-in's answer: it is asked again through the interface below (--chunk-out)
		lilv_state_restore(state, m_instance, setPortValue, this, 0, m_features.data());
		lilv_state_free(state);
		std::fprintf(g_out, "state restored from %s\n", path.c_str());
		return kExitOk;
	}

	// The first property the plug-in stores when its state is saved, through its state interface.
	bool Host::takeChunk(std::vector<uint8_t>& chunk)
	{
		// Without a state interface with save, there is nothing to ask.
		const auto* iface = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(m_instance, LV2_STATE__interface));
		if (!iface || !iface->save)
			return false;
		struct Store
		{
			std::vector<uint8_t>* chunk;
			bool stored = false;
		} store{&chunk};
		const LV2_State_Status status = iface->save(
			lilv_instance_get_handle(m_instance),
			[](LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
			{
				// Only the first property's bytes are kept. Later ones are acknowledged but
				// dropped, and keys, types and flags are ignored.
				auto* s = static_cast<Store*>(h);
				if (!s->stored)
				{
					const auto* bytes = static_cast<const uint8_t*>(value);
					s->chunk->assign(bytes, bytes + size);
					s->stored = true;
				}
				return LV2_STATE_SUCCESS;
			},
			&store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, m_features.data());
		// Succeeds only if the plug-in reported success and stored at least one property.
		return status == LV2_STATE_SUCCESS && store.stored;
	}

	int Host::render(const MidiSong& song, const std::vector<std::vector<uint8_t>>& sysexIn, PendingOutputs& outputs)
	{
		std::string error;
		// The state is restored before activation, so the plug-in starts the render already in
		// that state.
		if (!m_o.stateIn.empty())
		{
			const int status = restoreState(error);
			if (status != kExitOk)
				return fail(status, error);
		}
		WavWriter wav;
		if (!wav.open(m_o.out, uint32_t(m_o.rate), error))
			return usageError(error);

		lilv_instance_activate(m_instance);
		const uint32_t block = uint32_t(m_o.block);
		const double rate = double(m_o.rate);
		// All --sysex-in messages go at frame 0 of one extra block. That block's audio is never
		// written to the WAV file.
		if (!sysexIn.empty())
		{
			for (const auto& m : sysexIn)
				if (!addEvent(m, 0))
					return fail(kExitUsage, "the --sysex-in messages do not fit into one block's buffer");
			runBlock(block);
		}

		const auto& events = song.events();
		std::vector<uint64_t> times(events.size());
		for (size_t i = 0; i < events.size(); ++i)
			times[i] = song.sampleAt(events[i].tick, rate);
		// Frame of the last tick plus the tail, rounded: with 44100 Hz and a 2-second tail, 88200
		// frames are added after the last event.
		const uint64_t total = song.sampleAt(song.lastTick(), rate) + uint64_t(std::llround(m_o.tail * rate));
		// One hour at 44100 Hz is 158760000 frames.
		if (total > uint64_t(rate * 3600))
			return usageError("the MIDI file plays for more than an hour");

		const uint32_t left = m_audioOutputs[0];
		// A plug-in with a single audio output is written to both channels.
		const uint32_t right = m_audioOutputs.size() > 1 ? m_audioOutputs[1] : left;
		const double cpuStart = cpuSeconds();
		size_t next = 0;
		uint64_t midiSent = 0, sysexSent = 0;
		for (uint64_t pos = 0; pos < total;)
		{
			// The last block may be shorter: 1000 frames with blocks of 512 run as 512 and then
			// 488.
			const uint32_t frames = uint32_t(std::min<uint64_t>(block, total - pos));
			// Every event due before this block's end goes in with its offset inside the block: at
			// pos 1024, an event at frame 1300 gets offset 276.
			while (next < events.size() && times[next] < pos + frames)
			{
				if (!addEvent(events[next].bytes, int64_t(times[next] - pos)))
					return fail(kExitUsage, "the events of one block do not fit into the MIDI buffer");
				(events[next].isSysex() ? sysexSent : midiSent)++;
				++next;
			}
			runBlock(frames);
			if (!wav.write(m_audio[left].data(), m_audio[right].data(), frames, error))
				return fail(kExitPlugin, error);
			pos += frames;
		}
		const double cpu = cpuSeconds() - cpuStart;
		// Deactivated before the state is queried, so the state value and the saved state reflect
		// the end of the render.
		lilv_instance_deactivate(m_instance);
		if (!wav.close(error))
			return fail(kExitPlugin, error);

		if (!m_o.chunkOut.empty())
		{
			std::vector<uint8_t> chunk;
			if (!takeChunk(chunk))
				return fail(kExitPlugin, "the plug-in stored no state");
			if (!writePart(m_o.chunkOut, chunk.data(), chunk.size(), error))
				return fail(kExitUsage, error);
			std::fprintf(g_out, "state value: %zu bytes written to %s\n", chunk.size(), m_o.chunkOut.c_str());
		}
		if (!m_o.sysexOut.empty())
		{
			if (!writePart(m_o.sysexOut, m_sysexOut.data(), m_sysexOut.size(), error))
				return fail(kExitUsage, error);
			std::fprintf(
				g_out, "sysex out: %zu messages, %zu bytes written to %s\n", m_sysexOutCount, m_sysexOut.size(), m_o.sysexOut.c_str());
		}
		if (!m_o.stateOut.empty())
		{
			const int status = saveState(error);
			if (status != kExitOk)
			{
				// Once the state cannot be saved, the pending output files are dropped rather than
				// committed.
				outputs.discard();
				return fail(status, error);
			}
		}
		// The output files registered in main are committed only here, after every step has
		// succeeded.
		if (!outputs.commit(error))
			return fail(kExitPlugin, error);

		const double duration = double(wav.frames()) / rate;
		std::fprintf(g_out, "rendered %s: %.3f s at %ld Hz, 2 channels, 32-bit float (%llu frames)\n", m_o.out.c_str(), duration, m_o.rate,
			(unsigned long long)wav.frames());
		std::fprintf(g_out, "peak %.6f, RMS %.6f\n", wav.peak(), wav.rms());
		// The guard avoids dividing by zero when nothing was rendered, which happens when the last
		// tick is 0 and the tail is 0.
		std::fprintf(g_out, "CPU time %.3f s for %.3f s of audio: %.4f x real time\n", cpu, duration, duration > 0 ? cpu / duration : 0.0);
		std::fprintf(g_out, "events in: %llu MIDI, %llu sysex (+%zu before the music); out: %llu MIDI, %zu sysex\n",
			(unsigned long long)midiSent, (unsigned long long)sysexSent, sysexIn.size(), (unsigned long long)m_midiOutCount,
			m_sysexOutCount);
		return kExitOk;
	}

} // namespace

int main(int argc, char** argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	if (args.empty())
		return usageError("a command is required");
	if (args[0] == "--help" || args[0] == "-h")
	{
		std::fputs(kUsage, stdout);
		return kExitOk;
	}
	if (args[0] != "render")
		return usageError("unknown command '" + args[0] + "'");
	if (args.size() < 2)
		return usageError("render: the bundle is required");
	RenderOptions o;
	o.bundle = args[1];
	// Every option takes a value, so the arguments are consumed in pairs; a trailing option
	// without one is an error.
	for (size_t i = 2; i < args.size(); ++i)
	{
		const std::string& a = args[i];
		if (i + 1 >= args.size())
			return usageError("render: " + a + " needs a value");
		const std::string& v = args[++i];
		if (a == "--midi")
			o.midi = v;
		else if (a == "--out")
			o.out = v;
		else if (a == "--state-in")
			o.stateIn = v;
		else if (a == "--state-out")
			o.stateOut = v;
		else if (a == "--chunk-out")
			o.chunkOut = v;
		else if (a == "--sysex-out")
			o.sysexOut = v;
		else if (a == "--sysex-in")
			o.sysexIn.push_back(v);
		else if (a == "--rate")
		{
			if (!parseLong(v, 8000, 384000, o.rate))
				return usageError("render: --rate must be 8000..384000");
		}
		else if (a == "--block")
		{
			if (!parseLong(v, 1, 8192, o.block))
				return usageError("render: --block must be 1..8192");
		}
		else if (a == "--tail")
		{
			if (!parseDouble(v, 0, 60, o.tail))
				return usageError("render: --tail must be 0..60 seconds");
		}
		else
			return usageError("render: unknown option '" + a + "'");
	}
	if (o.midi.empty())
		return usageError("render: --midi IN.mid is required");
	if (o.out.empty())
		return usageError("render: --out OUT.wav is required");

	std::string error;
	PendingOutputs outputs;
	// Each output file is checked and registered before any work is done. --state-out is a
	// directory and is not among them.
	for (const auto& [option, path] :
		{std::make_pair("--out", o.out), std::make_pair("--chunk-out", o.chunkOut), std::make_pair("--sysex-out", o.sysexOut)})
	{
		if (path.empty())
			continue;
		if (!checkOutputPath(option, path, error))
			return usageError(error);
		outputs.add(path);
	}

	// The same buffer is reused for the MIDI file and then for each sysex file.
	std::vector<uint8_t> data;
	MidiSong song;
	if (!readFile(o.midi, data, error))
		return usageError(error);
	if (!song.parse(data, error))
		return usageError(o.midi + ": " + error);
	// The messages of all --sysex-in files are kept in command-line order and then in file order.
	std::vector<std::vector<uint8_t>> sysexIn;
	for (const auto& path : o.sysexIn)
	{
		std::vector<std::vector<uint8_t>> messages;
		if (!readFile(path, data, error))
			return usageError(error);
		if (!splitSysexFile(data, messages, error))
			return usageError(path + ": " + error);
		sysexIn.insert(sysexIn.end(), messages.begin(), messages.end());
	}

	// the plug-in's standard output becomes standard error; the report keeps the real one
	const int report = dup(STDOUT_FILENO);
	// The real standard output is kept as a new descriptor for the report, and descriptor 1 is
	// pointed at standard error. If any step fails, g_out stays stdout.
	if (report >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
		if (std::FILE* f = fdopen(report, "w"))
			g_out = f;

	Host host(o);
	int status = host.load();
	if (status != kExitOk)
	{
		outputs.discard();
		return status;
	}
	status = host.render(song, sysexIn, outputs);
	if (status != kExitOk)
		outputs.discard();
	// The report is flushed before host goes out of scope and frees the plug-in.
	std::fflush(g_out);
	return status;
}
