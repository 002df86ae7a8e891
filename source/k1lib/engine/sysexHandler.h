#pragma once

#include <cstddef>
#include <cstdint>

#include "midiEvent.h"
#include "k1lib/params/parameter.h"
#include "k1lib/patch/singlePreset.h"
#include "k1lib/patch/sysex.h"

namespace k1lib
{
	class Engine;
	class IEngineListener;
	class PatchMemory;
	class Synth;

	// The instrument's system-exclusive protocol: stores received dumps and confirms each write,
	// answers dump and machine-ID requests, applies received parameter changes, and echoes edits
	// as parameter-change messages. Replies go to the listener's sendMidi at once.
	class SysexHandler
	{
	public:
		// Received dumps are stored through `engine`, which reports them; `memory` is read for
		// requests and edited in place by parameter changes; `synth` follows those edits.
		SysexHandler(Engine& engine, PatchMemory& memory, Synth& synth, IEngineListener* listener);
		SysexHandler(const SysexHandler&) = delete;
		SysexHandler& operator=(const SysexHandler&) = delete;

		// One received message (or several in one event). Allocates nothing.
		void processMidiSysex(const uint8_t* bytes, size_t size);
		// The message that echoes an edit of `current`; false when the parameter has no such
		// message. Reads nothing but its arguments.
		static bool parameterChangeMessage(std::vector<uint8_t>& message, const SinglePreset& current, EParam param, float normalised);
		// Writes a readable description of a single to the log, without allocating.
		static void dumpSingle(const SinglePreset& single);

	private:
		// Sends the reply built in m_reply.
		void sendReply();

		Engine& m_engine;
		PatchMemory& m_memory;
		Synth& m_synth;
		IEngineListener* m_listener;
		Sysex::SysexResult m_sysexResult;	// reserved once: decoding a received message allocates nothing
		SMidiEvent m_reply;	// an outgoing message, its bytes reserved once
	};
}
