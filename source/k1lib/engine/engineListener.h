#pragma once

#include "midiEvent.h"

namespace k1lib
{
	// Reports from the engine to the facade, each change once when the operation that made it is
	// done: a received event that stores several singles gives one onSinglesModified, from the
	// first to the last position it stored, and onActiveSingleModified before it when the current
	// single was among them. (The host side's own record in the state chunk is the facade's
	// business: the engine never asks for it.)
	class IEngineListener
	{
	public:
		virtual void onActiveProgramChanged(unsigned single) = 0;
		virtual void onSingleModified(unsigned single) = 0;
		virtual void onActiveSingleModified(unsigned single) = 0;
		virtual void sendMidi(const SMidiEvent& event) = 0;
		virtual void onSinglesModified(unsigned first, unsigned count) = 0;

	protected:
		~IEngineListener() = default;
	};
}
