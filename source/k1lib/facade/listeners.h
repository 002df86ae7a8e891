#pragma once

#include <cstdint>
#include <vector>

#include "k1lib/engine/engineListener.h"
#include "k1lib/params/parameter.h"

namespace k1lib
{
	// Reports from the facade to the host adapter: the engine's reports, passed on as they come,
	// and the facade's own.
	class IPluginListener : public IEngineListener
	{
	public:
		virtual void onParameterChanged(EParam param, float normalised) = 0;
		// The host side's own record in the state chunk (the editor's rectangle): written when the
		// facade saves the state, handed back when it loads one.
		virtual void serializeCustomData(std::vector<uint8_t>& data) = 0;
		virtual void deserializeCustomData(const std::vector<uint8_t>& data) = 0;

	protected:
		~IPluginListener() = default;
	};

	// Reports from the facade to the open editor. What changed together is told once: the
	// parameters that moved, then one report, the widest that applies (another current single,
	// else an edit of the current single, else other singles stored). A report about the current
	// single covers the singles stored with it: the editor shows the current single and the list
	// of singles anew.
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
