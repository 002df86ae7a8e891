#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "midiEvent.h"
#include "k1lib/params/parameter.h"
#include "k1lib/patch/singlePreset.h"
#include "synth.h"
#include "k1lib/patch/sysex.h"

namespace k1lib
{
	class PatchMemory;

	// The instrument's system-exclusive protocol as a decoder: it says what a received event asks
	// for (store these singles, send these replies, apply these parameter changes to the current
	// single) and builds the replies and the echoes of edits. The engine carries it out. It reads
	// only what it is given and changes nothing but its own buffers.
	class SysexHandler
	{
	public:
		// What a received event's parameter changes did to a single.
		struct Edit
		{
			bool applied = false; // at least one change was applied
			bool swap12 = false; // S1>S2 amplitude modulation was switched on or off: S1 and S2 trade places
			bool swap34 = false; // likewise for S3 and S4
		};

		// Reserves every buffer once: decoding and building replies allocate nothing.
		SysexHandler();
		SysexHandler(const SysexHandler&) = delete;
		SysexHandler& operator=(const SysexHandler&) = delete;

		// Decodes one received event (one message or several), filtered by the receive channel
		// of `config`. What it asks for, in order: its singles are stored, each where its own
		// dump's header puts it (`singles[i]` at `singlePositions[i]`); then its replies go out;
		// then its parameter changes edit the current single (applyParameterChanges).
		const Sysex::SysexResult& decode(const uint8_t* bytes, size_t size, const Synth::Config& config);
		// The replies to the event last decoded: a write result per single and per multi, a dump
		// (or a refusal) per request, a refusal per multi request and the machine ID.
		size_t replyCount() const;
		// Reply `i` (below replyCount), built from `memory` after the event's singles were
		// stored; the event is the handler's own and stays valid until the next call.
		const SMidiEvent& reply(size_t i, const PatchMemory& memory);
		// Applies the parameter changes of the event last decoded to `single` (the current one),
		// in order; rejected changes are skipped.
		Edit applyParameterChanges(SinglePreset& single) const;

		// The message that echoes an edit of `current`; false when the parameter has no such
		// message. Reads nothing but its arguments.
		static bool parameterChangeMessage(std::vector<uint8_t>& message, const SinglePreset& current, EParam param, float normalised);
		// Writes a readable description of a single to the log, without allocating.
		static void dumpSingle(const SinglePreset& single);

	private:
		Sysex::SysexResult m_message; // reserved once: decoding a received message allocates nothing
		SMidiEvent m_reply; // an outgoing message, its bytes reserved once
	};
}
