/*
 * Implements AudioEffectX. Its dispatcher handles the 2.x opcodes and passes every other opcode to
 * AudioEffect::dispatcher. Before calling a virtual, it checks the pointer and the parameter
 * index, and it turns bool answers into 1 or 0. The remaining methods wrap callHost for requests
 * from the plug-in to the host, so without a host they yield 0, false or null. resume chains to
 * the base, which rebuilds the accumulator, and then asks for MIDI when the synth flag is set.
 */
#include "audioeffectx.h"

#include <cmath>
#include <cstring>

#include "aeffeditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
	: AudioEffect(audioMaster, numPrograms, numParams)
{
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
	const bool validParam = index >= 0 && index < m_numParams;

	switch (opcode)
	{
	// A null event list answers 0 without calling processEvents.
	case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
	case effCanBeAutomated: return validParam && canParameterBeAutomated(index) ? 1 : 0;
	case effString2Parameter: return ptr && validParam && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
	// The host's value is passed as the category and its index as the program number.
	case effGetProgramNameIndexed: return ptr && getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
	case effGetInputProperties: return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
	case effGetOutputProperties: return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
	case effGetPlugCategory: return getPlugCategory();
	case effSetBlockSizeAndSampleRate:
		// Invalid parts are skipped. The accumulator is rebuilt anyway, from whatever block size
		// is then current.
		setBlockSizeAndSampleRate(static_cast<int32_t>(value), opt);
		prepareAccumulator();
		return 0;
	case effSetBypass: return setBypass(value != 0) ? 1 : 0;
	case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
	case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
	case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
	case effGetVendorVersion: return getVendorVersion();
	case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
	case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
	case effGetTailSize: return getGetTailSize();
	case effGetParameterProperties:
		return ptr && validParam && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
	case effGetVstVersion: return getVstVersion();
	case effEditKeyDown:
	case effEditKeyUp:
	{
		if (!m_editor)
			return 0;
		// The key is assembled from index (the character), value (the virtual key) and opt (the
		// modifiers, sent as a float), each narrowed. For example, an opt of 3.0f gives modifier
		// 3.
		VstKeyCode key;
		key.character = index;
		key.virt = static_cast<unsigned char>(value);
		key.modifier = static_cast<unsigned char>(static_cast<int>(opt));
		const bool used = opcode == effEditKeyDown ? m_editor->onKeyDown(key) : m_editor->onKeyUp(key);
		return used ? 1 : 0;
	}
	case effSetEditKnobMode: return m_editor && m_editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
	case effGetMidiProgramName:
		// The answer is the number of programs even when there is no record to fill.
		return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
	// Unlike the category query, ptr is forwarded here even when null.
	case effGetCurrentMidiProgram: return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
	case effGetMidiProgramCategory: return ptr ? getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr)) : 0;
	case effHasMidiProgramsChanged: return hasMidiProgramsChanged(index) ? 1 : 0;
	case effGetMidiKeyName: return ptr && getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
	case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
	case effEndSetProgram: return endSetProgram() ? 1 : 0;
	case effStartProcess: return startProcess();
	case effStopProcess: return stopProcess();
	// The total is echoed back and not stored.
	case effSetTotalSampleToProcess: return value;
	case effBeginLoadBank: return ptr ? beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
	case effBeginLoadProgram: return ptr ? beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
	case effSetProcessPrecision: return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
	case effGetNumMidiInputChannels: return getNumMidiInputChannels();
	case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
	default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
	}
}

void AudioEffectX::setBlockSizeAndSampleRate(int32_t blockSize, float sampleRate)
{
	// Each part is checked on its own. For example, a block size of 0 with a rate of 48000 changes
	// only the rate.
	if (blockSize > 0)
		setBlockSize(blockSize);
	if (std::isfinite(sampleRate) && sampleRate > 0.0f)
		setSampleRate(sampleRate);
}

void AudioEffectX::resume()
{
	AudioEffect::resume();
	// wantEvents uses its default filter of 1.
	if (m_effect.flags & effFlagsIsSynth)
		wantEvents();
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
	// Only an answer of exactly 1 from the host counts as accepted.
	return events && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::updateDisplay()
{
	return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::sizeWindow(int32_t width, int32_t height)
{
	return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::ioChanged()
{
	return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::beginEdit(int32_t index)
{
	return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(int32_t index)
{
	return callHost(audioMasterEndEdit, index) != 0;
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter)
{
	// The host's pointer-sized answer is reinterpreted, and 0 becomes null.
	return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

void AudioEffectX::wantEvents(int32_t filter)
{
	callHost(audioMasterWantMidi, 0, filter);
}

int32_t AudioEffectX::canHostDo(const char* text)
{
	if (!text)
		return 0;
	const intptr_t answer = callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text));
	// Any answer is reduced to its sign. For example, 2 → 1 and -5 → -1.
	return answer > 0 ? 1 : answer < 0 ? -1 : 0;
}

bool AudioEffectX::getHostVendorString(char* text)
{
	if (!text)
		return false;
	// Writing an empty string first means the caller sees "" if the host writes nothing.
	text[0] = 0;
	return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text)
{
	if (!text)
		return false;
	text[0] = 0;
	return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}
