// vsthost: a command-line host for Linux VST 2.4 plug-ins.
//
//   vsthost info PLUGIN.so
//   vsthost render PLUGIN.so --midi IN.mid --out OUT.wav [options]
//   vsthost compare A.wav B.wav
//   vsthost gui PLUGIN.so [--seconds N] [--screenshot FILE.png] [--zoom Z]
//
// The plug-in runs in a child process watched by the parent, so a plug-in that crashes or
// hangs is reported instead of taking the host down with it.

#include "guiHost.h"
#include "inputs.h"
#include "midiFile.h"
#include "outputFiles.h"
#include "pluginHost.h"
#include "supervisor.h"
#include "wavCompare.h"
#include "wavWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace vsthost;

namespace
{

	// Where the host writes its own report. What the plug-in writes to standard output (its log) goes
	// to standard error or to the --plugin-log file, so standard output carries only the report.
	std::FILE* g_out = stdout;

	// The commands, as the usage and the error messages name them.
	const char* const kCommands = "info, render, compare or gui";

	// Printed to standard output for --help, and to standard error before the missing-command
	// error.
	const char* const kUsage =
		"usage:\n"
		"  vsthost info PLUGIN.so [--programs] [--plugin-log FILE] [--timeout SECONDS]\n"
		"  vsthost render PLUGIN.so --midi IN.mid --out OUT.wav [--rate HZ] [--block N] [--program N]\n"
		"                 [--sysex-in FILE.syx]... [--param INDEX=VALUE]... [--state-in FILE] [--state-out FILE]\n"
		"                 [--preset-in FILE] [--preset-out FILE] [--sysex-out FILE.syx] [--tail SECONDS]\n"
		"                 [--plugin-log FILE] [--timeout SECONDS]\n"
		"  vsthost compare A.wav B.wav [--tolerance MAXDIFF]\n"
		"  vsthost gui PLUGIN.so [--seconds N] [--screenshot FILE.png] [--zoom Z] [--plugin-log FILE]\n"
		"              [--timeout SECONDS]\n"
		"  vsthost --help\n"
		"\n"
		"info     prints the plug-in's identity, capabilities and parameters; with --programs also the name of\n"
		"         every program.\n"
		"render   plays a Standard MIDI File (format 0 or 1) through the plug-in and writes a 32-bit float\n"
		"         stereo WAV file. Defaults: --rate 44100, --block 512, --tail 2, --timeout 30.\n"
		"         Before the MIDI starts: --state-in / --preset-in set the bank / program chunk, each message of\n"
		"         every --sysex-in file is sent as a system-exclusive event, then --program and --param apply.\n"
		"         After the render --state-out / --preset-out store the bank / program chunk and --sysex-out\n"
		"         stores every system-exclusive message the plug-in sent. A refused --state-in or --preset-in\n"
		"         stops the run. Every output is checked before the render and written through FILE.part,\n"
		"         renamed when the whole run succeeded; standard output and devices are refused.\n"

		"\n"
		"compare  checks that two 32-bit float WAV files hold the same audio: same rate, channels and length,\n"
		"         and no sample differing by more than MAXDIFF (default 1e-5).\n"
		"\n"
		"gui      opens the plug-in's editor in a window of its own and idles it about 30 times a second, until\n"
		"         the window is closed or, with --seconds, for N seconds. --screenshot saves the window as a PNG\n"
		"         just before the editor closes (after 4 seconds unless --seconds is given). --zoom opens a Q7r\n"
		"         editor at that zoom (0.25 to 1) by setting the editor size kept in its state. Needs an X display.\n"
		"         The watch counts an editor that does not return from an idle call for --timeout seconds\n"
		"         (default 300) as hung.\n"
		"\n"
		"info, render and gui send what the plug-in writes to standard output (its log) to standard error;\n"
		"with --plugin-log FILE, what it writes to standard output or standard error goes to FILE.\n"
		"Standard output carries only vsthost's report.\n"
		"\n"
		"exit status: 0 success, 1 bad arguments, unreadable input, unwritable output or an input file the\n"
		"             plug-in refused, 2 plug-in cannot be loaded or failed,\n"
		"             3 plug-in crashed, 4 plug-in stopped responding, 5 compared files differ.\n";

	int usageError(const std::string& message)
	{
		// Bad arguments take exit status 1 and end with a pointer to --help.
		return reportError("vsthost", kExitUsage, message, true);
	}

	// An output that cannot be written, or an input the plug-in refused: the run stops before
	// anything is rendered.
	int fileError(const std::string& message)
	{
		// Same status as a usage error, without the --help pointer, since the arguments themselves
		// were well formed.
		return reportError("vsthost", kExitUsage, message);
	}

	int pluginError(const std::string& message)
	{
		// Exit status 2; it also covers write failures during the render and missing chunks after
		// it.
		std::fprintf(messages(), "vsthost: %s\n", message.c_str());
		return kExitPlugin;
	}

	double cpuSeconds()
	{
		// Processor time of every thread in the process, so work the plug-in does on threads of
		// its own counts toward the real-time factor.
		timespec ts;
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
		return ts.tv_sec + ts.tv_nsec * 1e-9;
	}

	double wallSeconds()
	{
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return ts.tv_sec + ts.tv_nsec * 1e-9;
	}

	std::string decibels(double level)
	{
		// Silence prints -inf instead of reaching log10(0); a level of 0.5 gives 20 * log10(0.5),
		// about -6.02 dBFS.
		if (level <= 0)
			return "-inf dBFS";
		char text[32];
		std::snprintf(text, sizeof text, "%.2f dBFS", 20 * std::log10(level));
		return text;
	}

	// Sends the process's standard output (which the plug-in writes to) to the log file, or to
	// standard error when path is empty, and keeps the host's own report on the original standard
	// output. With a log file, the plug-in's standard error goes there too (a plug-in may write
	// its log there), and the host's own messages to the original standard error.
	bool redirectPluginOutput(const std::string& path, std::string& error)
	{
		// Without a log file the plug-in's standard output becomes a duplicate of standard error;
		// with one, the file is truncated and opened close-on-exec.
		const int target = path.empty() ? dup(STDERR_FILENO) : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (target < 0)
		{
			error = (path.empty() ? std::string("cannot use standard error") : "cannot write " + path) + ": " + std::strerror(errno);
			return false;
		}
		// Report text still in stdout's buffer is flushed first, so it reaches the real standard
		// output and not the log.
		std::fflush(stdout);
		// The duplicate keeps the real standard output; wrapped in a FILE it becomes g_out, the
		// report stream.
		const int original = dup(STDOUT_FILENO);
		std::FILE* report = original >= 0 ? fdopen(original, "w") : nullptr;
		if (!report || dup2(target, STDOUT_FILENO) < 0)
		{
			error = "cannot redirect the plug-in's output: " + std::string(std::strerror(errno));
			close(target);
			return false;
		}
		std::setvbuf(report, nullptr, _IOLBF, 0);
		g_out = report;
		if (!path.empty())
		{
			// Flushed for the same reason before descriptor 2 is pointed at the log file.
			std::fflush(stderr);
			const int originalError = dup(STDERR_FILENO);
			std::FILE* own = originalError >= 0 ? fdopen(originalError, "w") : nullptr;
			if (!own || dup2(target, STDERR_FILENO) < 0)
			{
				error = "cannot redirect the plug-in's standard error: " + std::string(std::strerror(errno));
				close(target);
				return false;
			}
			// Unbuffered like standard error, so the host's messages appear at once.
			std::setvbuf(own, nullptr, _IONBF, 0);
			setMessages(own);
		}
		// Descriptors 1 (and 2) now hold their own copies, so the original descriptor can go.
		close(target);
		return true;
	}

	// ---------------------------------------------------------------------------------------------
	// info

	const char* categoryName(VstIntPtr category)
	{
		static const char* const names[] = {"unknown", "effect", "synth", "analysis", "mastering", "spacializer", "room fx", "surround fx",
			"restoration", "offline process", "shell", "generator"};
		// Indexed by the effGetPlugCategory answer, e.g. 2 prints "synth"; any value outside the
		// table prints "?".
		return (category >= 0 && category < VstIntPtr(sizeof names / sizeof names[0])) ? names[category] : "?";
	}

	int runInfo(const std::string& path, bool listPrograms, const std::string& pluginLog)
	{
		PluginHost host;
		std::string error;
		// Redirection comes before loading, so whatever the plug-in writes while it loads already
		// lands in the log.
		if (!redirectPluginOutput(pluginLog, error))
			return usageError(error);
		if (!host.load(path, error))
			return pluginError(error);
		AEffect* e = host.effect();
		host.dispatch(effOpen);
		host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.f);
		host.dispatch(effSetBlockSize, 0, 512);

		std::fprintf(g_out, "file:            %s\n", path.c_str());
		std::fprintf(g_out, "entry point:     %s\n", host.entryName().c_str());
		std::fprintf(g_out, "effect name:     %s\n", host.queryString(effGetEffectName).c_str());
		std::fprintf(g_out, "vendor:          %s\n", host.queryString(effGetVendorString).c_str());
		std::fprintf(g_out, "product:         %s\n", host.queryString(effGetProductString).c_str());
		std::fprintf(g_out, "vendor version:  %ld\n", long(host.dispatch(effGetVendorVersion)));
		std::fprintf(g_out, "version:         %d\n", int(e->version));
		std::fprintf(g_out, "unique ID:       '%s' (0x%08X)\n", fourCharacters(e->uniqueID).c_str(), unsigned(e->uniqueID));
		std::fprintf(g_out, "VST version:     %ld\n", long(host.dispatch(effGetVstVersion)));
		const VstIntPtr category = host.dispatch(effGetPlugCategory);
		std::fprintf(g_out, "category:        %ld (%s)\n", long(category), categoryName(category));
		std::fprintf(g_out, "inputs:          %d\n", int(e->numInputs));
		std::fprintf(g_out, "outputs:         %d\n", int(e->numOutputs));
		std::fprintf(g_out, "parameters:      %d\n", int(e->numParams));
		std::fprintf(g_out, "programs:        %d\n", int(e->numPrograms));
		std::fprintf(g_out, "flags:           0x%04X (%s)\n", unsigned(e->flags), describeFlags(e->flags).c_str());
		std::fprintf(g_out, "initial delay:   %d\n", int(e->initialDelay));
		std::fprintf(g_out, "current program: %ld '%s'\n", long(host.dispatch(effGetProgram)), host.queryString(effGetProgramName).c_str());
		std::fprintf(g_out, "can do:         ");
		// effCanDo takes a writable char pointer, so each name is copied into a buffer instead of
		// passing the literal.
		for (const char* what : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent"})
		{
			char text[64];
			std::snprintf(text, sizeof text, "%s", what);
			std::fprintf(g_out, " %s=%ld", what, long(host.dispatch(effCanDo, 0, 0, text)));
		}
		std::fprintf(g_out, "\n");
		std::fprintf(g_out, "parameter list:  index: name [label] = display (value)\n");
		for (VstInt32 i = 0; i < e->numParams; ++i)
		{
			const std::string name = host.queryString(effGetParamName, i);
			const std::string label = host.queryString(effGetParamLabel, i);
			const std::string display = host.queryString(effGetParamDisplay, i);
			const float value = e->getParameter ? e->getParameter(e, i) : 0.f;
			// Reports progress to the watch after each parameter's queries, so a long parameter
			// list does not count as a hang while each query returns.
			heartbeat();
			std::fprintf(g_out, "  %4d: %s [%s] = %s (%.4f)\n", int(i), name.c_str(), label.c_str(), display.c_str(), value);
		}
		if (listPrograms)
		{
			std::fprintf(g_out, "program list:    index: name\n");
			for (VstInt32 i = 0; i < e->numPrograms; ++i)
			{
				char name[512] = {};
				// The name buffer is zeroed and its last byte forced to 0, so the printed name is
				// terminated even if the plug-in fills all 512 bytes; an answer of 0 is marked as
				// no name given.
				const VstIntPtr known = host.dispatch(effGetProgramNameIndexed, i, -1, name);
				name[sizeof name - 1] = 0;
				std::fprintf(g_out, "  %4d: %s%s\n", int(i), name, known ? "" : " (no name given)");
			}
		}
		host.close();
		return kExitOk;
	}

	// ---------------------------------------------------------------------------------------------
	// render

	struct RenderOptions
	{
		std::string plugin;
		std::string midi;
		std::string out;
		long rate = 44100;
		long block = 512;
		// -1 means no --program was given and no program is set.
		long program = -1;
		double tail = 2.0;
		std::vector<std::string> sysexIn;
		// Parameter index and value, the value parsed within 0..1.
		std::vector<std::pair<long, double>> params;
		std::string stateIn, stateOut, presetIn, presetOut, sysexOut, pluginLog;
	};

	// Everything the render reads, loaded and checked in main before the plug-in starts.
	struct RenderInput
	{
		MidiSong song;
		std::vector<std::vector<uint8_t>> sysexIn;
		std::vector<uint8_t> stateIn, presetIn;
	};

	// Event records for one block, kept alive while the plug-in reads them.
	class EventBlock
	{
	public:
		void clear()
		{
			m_midi.clear();
			m_sysex.clear();
			m_order.clear();
		}
		// A message starting with 0xF0 becomes a sysex event that points into bytes without a
		// copy, so bytes must outlive the block; any other becomes a MIDI event of up to three
		// bytes, the rest dropped and missing ones left 0. m_order keeps the order of the adds
		// across both arrays.
		void add(const std::vector<uint8_t>& bytes, VstInt32 deltaFrames)
		{
			if (!bytes.empty() && bytes[0] == 0xF0)
			{
				VstMidiSysexEvent s{};
				s.type = kVstSysExType;
				s.byteSize = sizeof(VstMidiSysexEvent);
				s.deltaFrames = deltaFrames;
				s.dumpBytes = VstInt32(bytes.size());
				s.sysexDump = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data()));
				m_sysex.push_back(s);
				m_order.push_back({true, m_sysex.size() - 1});
			}
			else
			{
				VstMidiEvent m{};
				m.type = kVstMidiType;
				m.byteSize = sizeof(VstMidiEvent);
				m.deltaFrames = deltaFrames;
				for (size_t i = 0; i < bytes.size() && i < 3; ++i)
					m.midiData[i] = char(bytes[i]);
				m_midi.push_back(m);
				m_order.push_back({false, m_midi.size() - 1});
			}
		}
		bool empty() const { return m_order.empty(); }
		size_t size() const { return m_order.size(); }
		// The block in the interface's layout: header and the event pointers inline.
		VstEvents* events()
		{
			const size_t n = m_order.size();
			// Sized as the header up to events plus one pointer per event, and never less than the
			// whole struct, so zero or one event still gives a full header.
			m_storage.assign(std::max(sizeof(VstEvents), offsetof(VstEvents, events) + n * sizeof(VstEvent*)), 0);
			VstEvents* block = reinterpret_cast<VstEvents*>(m_storage.data());
			block->numEvents = VstInt32(n);
			block->reserved = 0;
			// Pointers are taken here, after all adds, because push_back may move the vectors'
			// elements; an add after events() leaves these pointers stale.
			for (size_t i = 0; i < n; ++i)
				block->events[i] = m_order[i].first ? reinterpret_cast<VstEvent*>(&m_sysex[m_order[i].second])
													: reinterpret_cast<VstEvent*>(&m_midi[m_order[i].second]);
			return block;
		}

	private:
		std::vector<VstMidiEvent> m_midi;
		std::vector<VstMidiSysexEvent> m_sysex;
		std::vector<std::pair<bool, size_t>> m_order;
		std::vector<uint8_t> m_storage; // pointer-aligned enough: vector storage comes from operator new
	};

	class AudioBuffers
	{
	public:
		// At least one input buffer and two output buffers exist, so a mono plug-in still leaves a
		// right channel to read; with no inputs the plug-in gets one null input pointer.
		AudioBuffers(int inputs, int outputs, int frames)
			: m_in(std::max(inputs, 1), std::vector<float>(frames, 0.f))
			, m_out(std::max(outputs, 2), std::vector<float>(frames, 0.f))
		{
			for (int i = 0; i < inputs; ++i)
				m_inPtr.push_back(m_in[i].data());
			if (m_inPtr.empty())
				m_inPtr.push_back(nullptr);
			for (auto& b : m_out)
				m_outPtr.push_back(b.data());
		}
		float** inputs() { return m_inPtr.data(); }
		float** outputs() { return m_outPtr.data(); }
		// Outputs are zeroed before every call, so a process() that adds into them starts from
		// silence and unused outputs stay silent.
		void clearOutputs()
		{
			for (auto& b : m_out)
				std::fill(b.begin(), b.end(), 0.f);
		}
		const float* out(int channel) const { return m_out[channel].data(); }

	private:
		std::vector<std::vector<float>> m_in, m_out;
		std::vector<float*> m_inPtr, m_outPtr;
	};

	// The block's events are sent before its audio call; processReplacing is used when flagged and
	// present, process otherwise, bracketed by setProcessing.
	void processBlock(PluginHost& host, AudioBuffers& buffers, EventBlock& events, VstInt32 frames)
	{
		AEffect* e = host.effect();
		host.setProcessing(true);
		if (!events.empty())
			host.dispatch(effProcessEvents, 0, 0, events.events());
		buffers.clearOutputs();
		if ((e->flags & effFlagsCanReplacing) && e->processReplacing)
			e->processReplacing(e, buffers.inputs(), buffers.outputs(), frames);
		else if (e->process)
			e->process(e, buffers.inputs(), buffers.outputs(), frames);
		host.setProcessing(false);
		heartbeat();
	}

	// True when the plug-in answers its own current chunk with something other than 0, so that its
	// answer 0 means a refusal. Many plug-ins answer 0 even for a chunk they took.
	bool answersChunksMeaningfully(PluginHost& host, VstInt32 index)
	{
		void* data = nullptr;
		const VstIntPtr size = host.dispatch(effGetChunk, index, 0, &data);
		if (size <= 0 || !data)
			return false;
		std::vector<uint8_t> own(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
		return host.dispatch(effSetChunk, index, VstIntPtr(own.size()), own.data()) != 0;
	}

	// Hands a chunk file to the plug-in. It refused it when it answers 0 where it answers its own
	// chunk otherwise.
	bool setChunk(
		PluginHost& host, VstInt32 index, std::vector<uint8_t>& data, const std::string& what, const std::string& path, std::string& error)
	{
		if (!(host.effect()->flags & effFlagsProgramChunks))
			std::fprintf(messages(), "vsthost: warning: the plug-in does not announce chunks; sending the %s anyway\n", what.c_str());
		const VstIntPtr answer = host.dispatch(effSetChunk, index, VstIntPtr(data.size()), data.data());
		// A 0 counts as refusal only when the plug-in answers non-zero for its own chunk;
		// otherwise the run goes on with a note.
		if (answer == 0 && answersChunksMeaningfully(host, index))
		{
			error = "the plug-in refused the " + what + " in " + path + " (" + std::to_string(data.size()) +
				" bytes; it answered 0); nothing was rendered";
			return false;
		}
		if (answer == 0)
			std::fprintf(messages(),
				"vsthost: note: the plug-in answered 0 for the %s, as it does for a chunk of its own, "
				"so whether it took it cannot be told\n",
				what.c_str());
		std::fprintf(
			g_out, "%s chunk: %zu bytes from %s sent (the plug-in answered %ld)\n", what.c_str(), data.size(), path.c_str(), long(answer));
		return true;
	}

	bool getChunk(PluginHost& host, VstInt32 index, const std::string& path, const std::string& what, std::string& error)
	{
		void* data = nullptr;
		const VstIntPtr size = host.dispatch(effGetChunk, index, 0, &data);
		if (size <= 0 || !data)
		{
			error = "the plug-in gave no " + what + " chunk";
			return false;
		}
		// Written to the temporary name; the caller commits or discards all outputs together.
		if (!writePart(path, data, size_t(size), error))
			return false;
		std::fprintf(g_out, "%s chunk: %ld bytes written to %s\n", what.c_str(), long(size), path.c_str());
		return true;
	}

	int runRender(const RenderOptions& o, RenderInput& in, const PendingOutputs& outputs)
	{
		PluginHost host;
		std::string error;
		if (!redirectPluginOutput(o.pluginLog, error))
			return usageError(error);
		if (!host.load(o.plugin, error))
			return pluginError(error);
		AEffect* e = host.effect();
		// The output count must be at least 1, and both counts at most 256, before buffers are
		// allocated for them.
		if (e->numOutputs < 1)
			return pluginError("the plug-in has no audio outputs");
		if (e->numOutputs > 256 || e->numInputs < 0 || e->numInputs > 256)
			return pluginError("the plug-in declares " + std::to_string(e->numInputs) + " inputs and " + std::to_string(e->numOutputs) +
				" outputs; this host handles at most 256 of each");
		if (!((e->flags & effFlagsCanReplacing) && e->processReplacing) && !e->process)
			return pluginError("the plug-in has no process function");
		// Program and parameter indexes are checked against the plug-in before it is opened.
		if (o.program >= 0 && o.program >= e->numPrograms)
			return pluginError("program " + std::to_string(o.program) + " does not exist (the plug-in has " +
				std::to_string(e->numPrograms) + " programs)");
		for (const auto& p : o.params)
			if (p.first >= e->numParams)
				return pluginError("parameter " + std::to_string(p.first) + " does not exist (the plug-in has " +
					std::to_string(e->numParams) + " parameters)");

		const double rate = double(o.rate);
		const VstInt32 block = VstInt32(o.block);
		host.setSampleRate(rate);
		host.setBlockSize(block);

		host.dispatch(effOpen);
		host.dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
		host.dispatch(effSetBlockSize, 0, block);
		// Chunks are set right after opening, before mains on; a refusal is status 1, a refused
		// input file.
		if (!o.stateIn.empty() && !setChunk(host, 0, in.stateIn, "bank state", o.stateIn, error))
			return fileError(error);
		if (!o.presetIn.empty() && !setChunk(host, 1, in.presetIn, "program state", o.presetIn, error))
			return fileError(error);

		WavWriter wav;
		// The WAV output is opened before any processing, so an unwritable file stops the run
		// first.
		if (!wav.open(o.out, uint32_t(o.rate), error))
			return usageError(error);

		host.dispatch(effMainsChanged, 0, 1);
		host.dispatch(effStartProcess);

		AudioBuffers buffers(e->numInputs, e->numOutputs, block);
		EventBlock events;

		// System-exclusive messages before the music, in one block whose audio is not kept.
		if (!in.sysexIn.empty())
		{
			// Every message sits at offset 0 of one block at transport position 0; the block's
			// audio is never written.
			for (const auto& m : in.sysexIn)
				events.add(m, 0);
			host.setTransport(0, 0, in.song.tempoAtSeconds(0), in.song.timeSigNumerator(), in.song.timeSigDenominator());
			processBlock(host, buffers, events, block);
			events.clear();
		}
		// Program and parameters come after the sysex, so they override what the messages set.
		if (o.program >= 0)
			host.dispatch(effSetProgram, 0, o.program);
		for (const auto& p : o.params)
		{
			e->setParameter(e, VstInt32(p.first), float(p.second));
			heartbeat();
		}

		// Event times in samples at the output rate.
		const auto& songEvents = in.song.events();
		std::vector<uint64_t> times(songEvents.size());
		for (size_t i = 0; i < songEvents.size(); ++i)
			times[i] = in.song.sampleAt(songEvents[i].tick, rate);
		const uint64_t musicEnd = in.song.sampleAt(in.song.lastTick(), rate);
		// Last event plus the tail: a song ending at sample 88200 at 44100 Hz with the default 2 s
		// tail renders 176400 frames.
		const uint64_t total = musicEnd + uint64_t(std::llround(o.tail * rate));
		if (total > uint64_t(rate * 3600))
			return usageError("the MIDI file plays for " + std::to_string(total / rate) + " s; the limit is one hour");
		// Progress is shown only for renders longer than five seconds.
		const bool showProgress = total > uint64_t(5 * rate);

		const double cpuStart = cpuSeconds();
		const double wallStart = wallSeconds();
		size_t next = 0;
		uint64_t midiSent = 0, sysexSent = 0;
		int reported = 0;
		for (uint64_t pos = 0; pos < total;)
		{
			// The last block may be shorter: 1000 frames with --block 512 gives 512, then 488.
			const VstInt32 frames = VstInt32(std::min<uint64_t>(uint64_t(block), total - pos));
			events.clear();
			// Song events are taken in order while their sample time falls before this block's
			// end, each with its offset inside the block as delta.
			while (next < songEvents.size() && times[next] < pos + uint64_t(frames))
			{
				events.add(songEvents[next].bytes, VstInt32(times[next] - pos));
				(songEvents[next].isSysex() ? sysexSent : midiSent)++;
				++next;
			}
			const double seconds = pos / rate;
			host.setTransport(double(pos), in.song.quartersAtSeconds(seconds), in.song.tempoAtSeconds(seconds), in.song.timeSigNumerator(),
				in.song.timeSigDenominator());
			processBlock(host, buffers, events, frames);
			// A plug-in with one output has it written to both WAV channels.
			const float* right = e->numOutputs >= 2 ? buffers.out(1) : buffers.out(0);
			if (!wav.write(buffers.out(0), right, uint32_t(frames), error))
				return pluginError(error);
			pos += uint64_t(frames);
			// Reports each new tenth once: when pos / total passes 0.3, reported becomes 3 and 30%
			// is printed.
			if (showProgress && int(pos * 10 / total) > reported)
			{
				reported = int(pos * 10 / total);
				std::fprintf(messages(), "vsthost: rendered %d%% (%.1f of %.1f s)\n", reported * 10, pos / rate, total / rate);
			}
		}
		const double cpu = cpuSeconds() - cpuStart;
		const double wall = wallSeconds() - wallStart;

		// Processing stops and mains go off before any chunk is read, so chunks reflect the state
		// after the whole render.
		host.dispatch(effStopProcess);
		host.dispatch(effMainsChanged, 0, 0);

		if (!wav.close(error))
			return pluginError(error);

		// Every output under its temporary name first; all of them move to their names together.
		int status = kExitOk;
		if (!o.stateOut.empty() && !getChunk(host, 0, o.stateOut, "bank state", error))
			status = pluginError(error);
		if (status == kExitOk && !o.presetOut.empty() && !getChunk(host, 1, o.presetOut, "program state", error))
			status = pluginError(error);
		if (status == kExitOk && !o.sysexOut.empty())
		{
			std::vector<uint8_t> all;
			for (const auto& m : host.sysexOut())
				all.insert(all.end(), m.begin(), m.end());
			if (!writePart(o.sysexOut, all.data(), all.size(), error))
				status = pluginError(error);
			else
				std::fprintf(
					g_out, "sysex out: %zu messages, %zu bytes written to %s\n", host.sysexOut().size(), all.size(), o.sysexOut.c_str());
		}
		// The plug-in is closed before the outputs move; on any failure every pending output, the
		// WAV included, is discarded.
		host.close();
		if (status != kExitOk)
		{
			outputs.discard();
			return status;
		}
		// Renames every temporary file to its name together, only after all succeeded.
		if (!outputs.commit(error))
			return pluginError(error);

		const double duration = double(wav.frames()) / rate;
		std::fprintf(g_out, "rendered %s: %.3f s at %ld Hz, 2 channels, 32-bit float (%llu frames)\n", o.out.c_str(), duration, o.rate,
			(unsigned long long)wav.frames());
		std::fprintf(
			g_out, "peak %.6f (%s), RMS %.6f (%s)\n", wav.peak(), decibels(wav.peak()).c_str(), wav.rms(), decibels(wav.rms()).c_str());
		if (wav.nonFiniteSamples())
			std::fprintf(g_out, "warning: %llu samples were not finite numbers\n", (unsigned long long)wav.nonFiniteSamples());
		std::fprintf(g_out, "CPU time %.3f s (wall %.3f s) for %.3f s of audio: %.4f x real time\n", cpu, wall, duration,
			duration > 0 ? cpu / duration : 0.0);
		std::fprintf(g_out,
			"events in: %llu MIDI, %llu sysex (+%zu before the music); out: %llu MIDI, %zu sysex; "
			"%llu automations, %llu display updates\n",
			(unsigned long long)midiSent, (unsigned long long)sysexSent, in.sysexIn.size(), (unsigned long long)host.midiOutCount(),
			host.sysexOut().size(), (unsigned long long)host.automationCount(), (unsigned long long)host.displayUpdateCount());
		return status;
	}

	// ---------------------------------------------------------------------------------------------
	// compare

	int runCompare(const std::string& pathA, const std::string& pathB, double tolerance)
	{
		FloatWav a, b;
		std::vector<uint8_t> data;
		std::string error;
		// Both files get the same read and format checks; failures there are usage errors, not
		// differences.
		for (const auto& item : {std::make_pair(&pathA, &a), std::make_pair(&pathB, &b)})
		{
			if (!readFile(*item.first, data, error))
				return usageError(error);
			if (!readFloatWav(data, *item.second, error))
				return usageError(*item.first + ": " + error);
		}
		// Different rate, channels or length count as DIFFERENT with exit status 5.
		if (a.sampleRate != b.sampleRate || a.channels != b.channels)
		{
			std::fprintf(g_out, "compare: %s is %u Hz with %d channels, %s is %u Hz with %d channels: DIFFERENT\n", pathA.c_str(),
				a.sampleRate, a.channels, pathB.c_str(), b.sampleRate, b.channels);
			return kExitDiffer;
		}
		const size_t framesA = a.samples.size() / a.channels, framesB = b.samples.size() / b.channels;
		if (framesA != framesB)
		{
			std::fprintf(g_out, "compare: %zu frames against %zu frames: DIFFERENT\n", framesA, framesB);
			return kExitDiffer;
		}
		double maxDiff = 0, peak = 0;
		size_t at = 0;
		bool nonFinite = false;
		for (size_t i = 0; i < a.samples.size(); ++i)
		{
			const double x = a.samples[i], y = b.samples[i];
			// Two NaNs or two equal infinities count as the same; any other non-finite sample
			// marks the files different, and such samples stay out of the peak and difference.
			if (!std::isfinite(x) || !std::isfinite(y))
			{
				if (!(std::isnan(x) && std::isnan(y)) && x != y)
					nonFinite = true; // a NaN or infinity where the other file has something else
				continue;
			}
			peak = std::max(peak, std::fabs(x));
			if (std::fabs(x - y) > maxDiff)
			{
				maxDiff = std::fabs(x - y);
				// at holds the first sample index of the largest difference; in stereo index 7 is
				// frame 3, channel 1.
				at = i;
			}
		}
		const bool same = !nonFinite && maxDiff <= tolerance;
		std::fprintf(g_out,
			"compare: %zu frames, %d channels at %u Hz, peak %.6f; max abs difference %.3g at frame %zu "
			"channel %zu (tolerance %.3g): %s\n",
			framesA, a.channels, a.sampleRate, peak, maxDiff, at / a.channels, at % a.channels, tolerance,
			same ? "identical within tolerance" : "DIFFERENT");
		return same ? kExitOk : kExitDiffer;
	}

} // namespace

// ---------------------------------------------------------------------------------------------
// gui

int runGuiCommand(const std::vector<std::string>& args)
{
	// A plug-in path that starts with '-' is taken as a missing file, not an option.
	if (args.size() < 2 || args[1].empty() || args[1][0] == '-')
		return usageError("gui: missing plug-in file");
	GuiOptions o;
	o.plugin = args[1];
	std::string pluginLog;
	// The editor's questions wait for the user with its idle calls stopped, so the watch is patient.
	double timeout = 300;
	for (size_t i = 2; i < args.size(); ++i)
	{
		const std::string& a = args[i];
		const bool hasValue = i + 1 < args.size();
		const std::string v = hasValue ? args[i + 1] : std::string();
		if (a == "--seconds")
		{
			if (!hasValue || !parseDouble(v, 0, 86400, o.seconds))
				return usageError("--seconds needs a number of seconds between 0 and 86400");
		}
		else if (a == "--screenshot")
		{
			if (!hasValue || v.empty())
				return usageError("--screenshot needs a file");
			o.screenshot = v;
		}
		else if (a == "--zoom")
		{
			if (!hasValue || !parseDouble(v, 0.25, 1, o.zoom))
				return usageError("--zoom needs a number between 0.25 and 1");
		}
		else if (a == "--plugin-log")
		{
			if (!hasValue || v.empty())
				return usageError("--plugin-log needs a file");
			pluginLog = v;
		}
		else if (a == "--timeout")
		{
			if (!hasValue || !parseDouble(v, 1, 86400, timeout))
				return usageError("--timeout needs a number of seconds between 1 and 86400");
		}
		else
		{
			return usageError("gui: unknown option '" + a + "'");
		}
		// Every gui option takes a value, skipped here after it was read.
		++i;
	}
	if (!guiAvailable())
		return runGui(o, stdout);
	std::string error;
	if (!o.screenshot.empty())
	{
		// The screenshot path is checked before the plug-in is started, and must differ from the
		// log file.
		if (!checkOutputPath("--screenshot", o.screenshot, error))
			return fileError(error);
		if (!pluginLog.empty() && sameFile(pluginLog, o.screenshot))
			return usageError("--screenshot " + o.screenshot + ": also given as --plugin-log");
	}
	// Without a time limit the editor stays open as long as the user likes: the watch only looks
	// for a plug-in that stops answering its idle calls.
	return runSupervised(
		[&]
		{
			std::string why;
			// Redirection happens inside the supervised run, so only that process's descriptors
			// change.
			if (!redirectPluginOutput(pluginLog, why))
				return usageError(why);
			return runGui(o, g_out);
		},
		timeout);
}

int main(int argc, char** argv)
{
	std::vector<std::string> args(argv + 1, argv + argc);
	if (args.empty())
	{
		std::fputs(kUsage, stderr);
		return usageError(std::string("missing command (") + kCommands + ")");
	}
	if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
	{
		std::fputs(kUsage, stdout);
		return kExitOk;
	}
	const std::string command = args[0];
	if (command == "compare")
	{
		double tolerance = 1e-5;
		// compare takes exactly two files, or two files followed by --tolerance and its value.
		if (args.size() != 3 && !(args.size() == 5 && args[3] == "--tolerance"))
			return usageError("compare needs two WAV files and optionally --tolerance MAXDIFF");
		if (args.size() == 5 && !parseDouble(args[4], 0, 2, tolerance))
			return usageError("--tolerance needs a number between 0 and 2");
		return runCompare(args[1], args[2], tolerance);
	}
	if (command == "gui")
		return runGuiCommand(args);
	if (command != "info" && command != "render")
		return usageError("unknown command '" + command + "' (expected " + kCommands + ")");
	// A path starting with '-' is taken as a missing file, not an option.
	if (args.size() < 2 || args[1].empty() || args[1][0] == '-')
		return usageError(command + ": missing plug-in file");

	RenderOptions o;
	o.plugin = args[1];
	double timeout = 30;
	bool listPrograms = false;
	for (size_t i = 2; i < args.size(); ++i)
	{
		const std::string& a = args[i];
		// Advances i past the value it takes, so the loop's own ++i moves to the next option.
		auto value = [&](std::string& out)
		{
			if (i + 1 >= args.size())
				return false;
			out = args[++i];
			return true;
		};
		std::string v;
		if (a == "--timeout")
		{
			if (!value(v) || !parseDouble(v, 1, 86400, timeout))
				return usageError("--timeout needs a number of seconds between 1 and 86400");
			continue;
		}
		if (command == "info" && a == "--programs")
		{
			listPrograms = true;
			continue;
		}
		if (command == "info" && a == "--plugin-log")
		{
			if (!value(o.pluginLog) || o.pluginLog.empty())
				return usageError("--plugin-log needs a file");
			continue;
		}
		// info accepts only --timeout, --programs and --plugin-log; anything else ends the run
		// here.
		if (command == "info")
			return usageError("info: unexpected argument '" + a + "'");
		if (a == "--midi")
		{
			if (!value(o.midi))
				return usageError("--midi needs a file");
		}
		else if (a == "--out")
		{
			if (!value(o.out))
				return usageError("--out needs a file");
		}
		else if (a == "--rate")
		{
			if (!value(v) || !parseLong(v, 1000, 768000, o.rate))
				return usageError("--rate needs a whole number of Hz between 1000 and 768000");
		}
		else if (a == "--block")
		{
			if (!value(v) || !parseLong(v, 1, 65536, o.block))
				return usageError("--block needs a number of frames between 1 and 65536");
		}
		else if (a == "--program")
		{
			if (!value(v) || !parseLong(v, 0, 0x7FFFFFFF, o.program))
				return usageError("--program needs a program number of 0 or more");
		}
		else if (a == "--tail")
		{
			if (!value(v) || !parseDouble(v, 0, 600, o.tail))
				return usageError("--tail needs a number of seconds between 0 and 600");
		}
		else if (a == "--param")
		{
			long index = 0;
			double x = 0;
			// find runs only when a value was taken: "3=0.5" sets parameter 3 to 0.5, and text
			// without '=' fails.
			const size_t eq = value(v) ? v.find('=') : std::string::npos;
			if (eq == std::string::npos || !parseLong(v.substr(0, eq), 0, 0x7FFFFFFF, index) || !parseDouble(v.substr(eq + 1), 0, 1, x))
				return usageError("--param needs INDEX=VALUE with a value between 0 and 1");
			o.params.emplace_back(index, x);
		}
		else if (a == "--sysex-in")
		{
			if (!value(v))
				return usageError("--sysex-in needs a file");
			o.sysexIn.push_back(v);
		}
		else if (a == "--state-in" || a == "--state-out" || a == "--preset-in" || a == "--preset-out" || a == "--sysex-out" ||
			a == "--plugin-log")
		{
			// Picks which field the option fills; each of these needs a non-empty file name.
			std::string& target = a == "--state-in" ? o.stateIn
				: a == "--state-out"                ? o.stateOut
				: a == "--preset-in"                ? o.presetIn
				: a == "--preset-out"               ? o.presetOut
				: a == "--sysex-out"                ? o.sysexOut
													: o.pluginLog;
			if (!value(target) || target.empty())
				return usageError(a + " needs a file");
		}
		else
		{
			return usageError("render: unknown option '" + a + "'");
		}
	}

	if (command == "info")
		return runSupervised([&] { return runInfo(o.plugin, listPrograms, o.pluginLog); }, timeout);

	if (o.midi.empty())
		return usageError("render: --midi IN.mid is required");
	if (o.out.empty())
		return usageError("render: --out OUT.wav is required");

	// Read and check every input before the plug-in is touched.
	RenderInput in;
	std::string error;
	std::vector<uint8_t> data;
	if (!readFile(o.midi, data, error))
		return usageError(error);
	if (!in.song.parse(data, error))
		return usageError(o.midi + ": " + error);
	// The length limit is checked in seconds here, before the plug-in runs, with the tail
	// included.
	if (in.song.secondsAt(in.song.lastTick()) + o.tail > 3600.0L)
		return usageError(o.midi + " plays for more than one hour (with the tail); the limit is one hour");
	for (const std::string& path : o.sysexIn)
	{
		std::vector<std::vector<uint8_t>> messages;
		if (!readFile(path, data, error))
			return usageError(error);
		// Each file is split into its messages, which are sent in the order the files were given.
		if (!splitSysexFile(data, messages, error))
			return usageError(path + ": " + error);
		in.sysexIn.insert(in.sysexIn.end(), messages.begin(), messages.end());
	}
	if (!o.stateIn.empty() && !readFile(o.stateIn, in.stateIn, error))
		return usageError(error);
	if (!o.presetIn.empty() && !readFile(o.presetIn, in.presetIn, error))
		return usageError(error);
	// An empty chunk file is refused rather than sent to the plug-in.
	if (!o.stateIn.empty() && in.stateIn.empty())
		return usageError(o.stateIn + " is empty; a bank state file holds the plug-in's chunk");
	if (!o.presetIn.empty() && in.presetIn.empty())
		return usageError(o.presetIn + " is empty; a program state file holds the plug-in's chunk");

	// Every output can be written, and no two of them are the same file.
	PendingOutputs outputs;
	const std::pair<const char*, const std::string*> outputOptions[] = {
		{"--out", &o.out}, {"--state-out", &o.stateOut}, {"--preset-out", &o.presetOut}, {"--sysex-out", &o.sysexOut}};
	for (const auto& output : outputOptions)
	{
		if (output.second->empty())
			continue;
		if (!checkOutputPath(output.first, *output.second, error))
			return fileError(error);
		// Each output is compared with those already added, so the later of two options naming one
		// file is reported.
		for (const std::string& earlier : outputs.paths())
			if (sameFile(earlier, *output.second))
				return usageError(std::string(output.first) + " " + *output.second + ": already written by another option");
		if (!o.pluginLog.empty() && sameFile(o.pluginLog, *output.second))
			return usageError(std::string(output.first) + " " + *output.second + ": also given as --plugin-log");
		outputs.add(*output.second);
	}

	const int status = runSupervised([&] { return runRender(o, in, outputs); }, timeout);
	// After a crash or hang the parent discards the temporary files the plug-in's process left
	// behind.
	if (status == kExitCrash || status == kExitHang)
		outputs.discard();
	return status;
}
