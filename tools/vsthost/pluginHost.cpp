/*
 * Loads a VST 2.4 plug-in with dlopen, finds its entry point, and checks the effect record that
 * entry returns before anything is dispatched to it. The plug-in calls back through one static
 * function, which forwards to the registered PluginHost. That host answers time, sample rate,
 * block size, capability and string queries from its own fields, and counts the automation,
 * display updates, MIDI and SysEx the plug-in sends. Every dispatch and every callback calls
 * heartbeat, so a supervising parent sees progress. describeFlags and fourCharacters turn effect
 * flags and codes into text for reports.
 */
#include "pluginHost.h"

#include "supervisor.h"

#include <cstring>
#include <dlfcn.h>
#include <strings.h>

namespace vsthost
{

	// The static callback reaches its object only through this pointer, and the most recently
	// constructed host is the one that answers.
	PluginHost* PluginHost::s_instance = nullptr;

	namespace
	{

		// Strings here get 1 from audioMasterCanDo, those in kHostCannotDo get -1, and any other
		// string gets 0.
		const char* const kHostCanDo[] = {
			"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents", "receiveVstMidiEvent", "startStopProcess"};
		const char* const kHostCannotDo[] = {
			"sizeWindow", "offline", "openFileSelector", "closeFileSelector", "editFile", "shellCategory", "supportShell"};

		constexpr size_t kStringBuffer = 512;
		// SysEx from the plug-in longer than 16 MiB is not copied.
		constexpr VstInt32 kMaxSysexOut = 16 * 1024 * 1024;

	} // namespace

	PluginHost::PluginHost()
	{
		// Set in the constructor so that calls the plug-in makes from inside its entry point
		// already reach this object.
		s_instance = this;
	}

	PluginHost::~PluginHost()
	{
		close();
		// Cleared only while it still points here, so destroying an older host leaves a newer one
		// registered.
		if (s_instance == this)
			s_instance = nullptr;
	}

	bool PluginHost::load(const std::string& path, std::string& error)
	{
		// A name without a slash would make dlopen search the library path instead of the file.
		const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
		// RTLD_NOW resolves every symbol at once, so a missing dependency fails here rather than
		// in the middle of a render. RTLD_LOCAL keeps the plug-in's symbols out of later symbol
		// lookups.
		m_library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
		// Loading runs the library's constructors, which may take time, so progress is reported
		// right after.
		heartbeat();
		if (!m_library)
		{
			const char* why = dlerror();
			error = "cannot load " + path + ": " + (why ? why : "unknown error");
			return false;
		}
		VstPluginEntryProc entry = nullptr;
		// VSTPluginMain is tried before main, and the name found is kept for error messages.
		for (const char* name : {"VSTPluginMain", "main"})
		{
			entry = reinterpret_cast<VstPluginEntryProc>(dlsym(m_library, name));
			if (entry)
			{
				m_entryName = name;
				break;
			}
		}
		if (!entry)
		{
			error = path + " is not a VST 2.4 plug-in: it exports neither VSTPluginMain nor main";
			return false;
		}
		// The entry receives the host callback and may call it before it returns.
		m_effect = entry(&PluginHost::callback);
		heartbeat();
		if (!m_effect)
		{
			error = "the plug-in refused to start: " + m_entryName + " returned no effect";
			return false;
		}
		// A record with the wrong magic or no dispatcher is dropped by clearing m_effect, so close
		// never sends effClose to it.
		if (m_effect->magic != kEffectMagic)
		{
			char hex[16];
			std::snprintf(hex, sizeof hex, "0x%08X", unsigned(m_effect->magic));
			error = path + " is not a VST 2.4 plug-in: its effect record has the magic " + hex;
			m_effect = nullptr;
			return false;
		}
		if (!m_effect->dispatcher)
		{
			error = "the plug-in's effect record has no dispatcher";
			m_effect = nullptr;
			return false;
		}
		return true;
	}

	void PluginHost::close()
	{
		if (m_effect)
		{
			dispatch(effClose);
			m_effect = nullptr;
		}
		// The library stays loaded: some plug-ins leave threads or handlers behind, and the
		// process ends soon after.
	}

	// Every call into the plug-in goes through here, and a loaded effect is required.
	VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
	{
		const VstIntPtr r = m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
		heartbeat();
		return r;
	}

	std::string PluginHost::queryString(VstInt32 opcode, VstInt32 index, size_t* written)
	{
		char buffer[kStringBuffer];
		// The buffer is zeroed so that a plug-in writing nothing yields an empty string. The last
		// byte is forced to zero so strlen stops inside the buffer even when the plug-in fills it.
		std::memset(buffer, 0, sizeof buffer);
		dispatch(opcode, index, 0, buffer, 0.f);
		buffer[kStringBuffer - 1] = 0;
		if (written)
			*written = std::strlen(buffer);
		return buffer;
	}

	void PluginHost::setTransport(double samplePos, double ppqPos, double tempo, int sigNumerator, int sigDenominator)
	{
		// Resetting the record clears every field not set below, and the flags mark only playing,
		// PPQ position, tempo and time signature as valid.
		m_time = VstTimeInfo{};
		m_time.samplePos = samplePos;
		m_time.sampleRate = m_sampleRate;
		m_time.ppqPos = ppqPos;
		m_time.tempo = tempo;
		m_time.timeSigNumerator = sigNumerator;
		m_time.timeSigDenominator = sigDenominator;
		m_time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
	}

	VstIntPtr VSTCALLBACK PluginHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
	{
		// A call that arrives while no host object exists gets only the VST version, and 0 for
		// everything else.
		if (!s_instance)
			return opcode == audioMasterVersion ? kVstVersion : 0;
		return s_instance->answer(effect, opcode, index, value, ptr, opt);
	}

	VstIntPtr PluginHost::answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
	{
		heartbeat();
		switch (opcode)
		{
		case audioMasterAutomate: ++m_automations; return 0;
		case audioMasterVersion: return kVstVersion;
		case audioMasterCurrentId: return 0;
		case audioMasterIdle:
		case audioMasterWantMidi: return 0;
		case audioMasterPinConnected: return 0; // connected
		// The plug-in gets a pointer to the member record, valid while the host lives. The sample
		// rate is refreshed in case setSampleRate ran after setTransport.
		case audioMasterGetTime: m_time.sampleRate = m_sampleRate; return reinterpret_cast<VstIntPtr>(&m_time);
		case audioMasterProcessEvents: receiveEvents(static_cast<const VstEvents*>(ptr)); return 1;
		// Without a handler the resize request is declined with 0.
		case audioMasterSizeWindow: return m_sizeWindow && m_sizeWindow(int(index), int(value)) ? 1 : 0;
		case audioMasterGetSampleRate: return VstIntPtr(m_sampleRate);
		case audioMasterGetBlockSize: return m_blockSize;
		case audioMasterGetInputLatency:
		case audioMasterGetOutputLatency: return 0;
		case audioMasterWillReplaceOrAccumulate: return 1;
		// The caller sets m_processing around audio processing, so the plug-in can tell processing
		// calls from the others.
		case audioMasterGetCurrentProcessLevel: return m_processing ? kVstProcessLevelRealtime : kVstProcessLevelUser;
		case audioMasterGetAutomationState: return kVstAutomationOff;
		case audioMasterGetVendorString:
			if (ptr)
				std::strncpy(static_cast<char*>(ptr), "Q7r project", kVstMaxVendorStrLen - 1);
			return 1;
		case audioMasterGetProductString:
			if (ptr)
				std::strncpy(static_cast<char*>(ptr), "vsthost", kVstMaxProductStrLen - 1);
			return 1;
		case audioMasterGetVendorVersion: return 1000;
		case audioMasterCanDo:
		{
			const char* text = static_cast<const char*>(ptr);
			if (!text)
				return 0;
			// sizeWindow is claimed only when a handler is set; otherwise it is found in
			// kHostCannotDo and gets -1.
			if (m_sizeWindow && std::strcmp(text, "sizeWindow") == 0)
				return 1;
			for (const char* s : kHostCanDo)
				if (std::strcmp(text, s) == 0)
					return 1;
			for (const char* s : kHostCannotDo)
				if (std::strcmp(text, s) == 0)
					return -1;
			return 0;
		}
		case audioMasterGetLanguage: return kVstLangEnglish;
		case audioMasterUpdateDisplay: ++m_displayUpdates; return 1;
		case audioMasterBeginEdit:
		case audioMasterEndEdit: return 1;
		case audioMasterIOChanged:
		default: return 0;
		}
	}

	void PluginHost::receiveEvents(const VstEvents* events)
	{
		// A null list or a count of zero or less is ignored, and null entries are skipped.
		if (!events || events->numEvents <= 0)
			return;
		for (VstInt32 i = 0; i < events->numEvents; ++i)
		{
			const VstEvent* e = events->events[i];
			if (!e)
				continue;
			// MIDI events are only counted. A SysEx dump is copied into m_sysexOut only when its
			// pointer is set and its size is 1 to kMaxSysexOut bytes.
			if (e->type == kVstMidiType)
			{
				++m_midiOut;
			}
			else if (e->type == kVstSysExType)
			{
				const VstMidiSysexEvent* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
				if (s->sysexDump && s->dumpBytes > 0 && s->dumpBytes <= kMaxSysexOut)
					m_sysexOut.emplace_back(
						reinterpret_cast<const uint8_t*>(s->sysexDump), reinterpret_cast<const uint8_t*>(s->sysexDump) + s->dumpBytes);
			}
		}
	}

	std::string describeFlags(VstInt32 flags)
	{
		static const struct
		{
			VstInt32 bit;
			const char* name;
		} names[] = {{effFlagsHasEditor, "HasEditor"}, {effFlagsHasClip, "HasClip"}, {effFlagsHasVu, "HasVu"}, {effFlagsCanMono, "CanMono"},
			{effFlagsCanReplacing, "CanReplacing"}, {effFlagsProgramChunks, "ProgramChunks"}, {effFlagsIsSynth, "IsSynth"},
			{effFlagsNoSoundInStop, "NoSoundInStop"}, {effFlagsExtIsAsync, "ExtIsAsync"}, {effFlagsExtHasBuffer, "ExtHasBuffer"},
			{effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
		std::string text;
		VstInt32 known = 0;
		// known collects every listed bit, so any bits left over are printed in hex. CanReplacing,
		// IsSynth and one unlisted bit give "CanReplacing IsSynth unknown 0x…".
		for (const auto& n : names)
		{
			known |= n.bit;
			if (flags & n.bit)
				text += std::string(text.empty() ? "" : " ") + n.name;
		}
		if (flags & ~known)
		{
			char hex[32];
			std::snprintf(hex, sizeof hex, "%sunknown 0x%X", text.empty() ? "" : " ", unsigned(flags & ~known));
			text += hex;
		}
		return text.empty() ? "none" : text;
	}

	std::string fourCharacters(VstInt32 code)
	{
		std::string s;
		// The highest byte comes first, so the code 'VstP' reads back as "VstP". Bytes outside
		// 0x20..0x7E become '?'.
		for (int shift = 24; shift >= 0; shift -= 8)
		{
			const unsigned char c = (unsigned(code) >> shift) & 0xFF;
			s += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
		}
		return s;
	}

} // namespace vsthost
