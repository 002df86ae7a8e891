#pragma once

// Keys as the editor interface carries them: a character, or a virtual key, and modifier
// bits. The record and its constants are those of the VST 2.4 interface header (plain C
// definitions), so the toolkit and the host's editor calls share one type.

#include "plugin/vst/aeffect.h"

namespace q7gui
{
	using ::VstKeyCode;
	using ::VstModifierKey;
	using ::VstVirtualKey;
}
