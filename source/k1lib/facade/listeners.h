#pragma once

#include <cstdint>
#include <vector>

#include "k1lib/engine/midiEvent.h"
#include "k1lib/params/parameter.h"

namespace k1lib
{
	// Reports from the facade to the host adapter.
	class IPluginListener
	{
	public:
		virtual void onActiveProgramChanged(unsigned single) = 0;
		virtual void onSingleModified(unsigned single) = 0;
		virtual void onActiveSingleModified(unsigned single) = 0;
		virtual void sendMidi(const SMidiEvent& event) = 0;
		virtual void onSinglesModified(unsigned first, unsigned count) = 0;
		virtual void onParameterChanged(EParam param, float normalised) = 0;
		// The host side's own record in the state chunk (the editor's rectangle): written when the
		// facade saves the state, handed back when it loads one.
		virtual void serializeCustomData(std::vector<uint8_t>& data) = 0;
		virtual void deserializeCustomData(const std::vector<uint8_t>& data) = 0;

	protected:
		~IPluginListener() = default;
	};

	// Reports from the facade to the open editor.
	class IEditor
	{
	public:
		virtual void onParamChanged(EParam param, float normalised) = 0;
		virtual void onSinglesModified(unsigned first, unsigned count) = 0;
		virtual void onSingleModified(unsigned single) = 0;
		virtual void onActiveSingleModified(unsigned single) = 0;
		virtual void onActiveProgramChanged(unsigned single) = 0;
		virtual ~IEditor() = default;
	};
}
