/*
 * Declares AudioEffectX, which adds 2.x virtuals that the host reaches only through
 * AudioEffectX::dispatcher, plus helpers built on callHost for calls to the host. Most defaults
 * answer as unsupported (false, 0 or -1). The exceptions are canParameterBeAutomated, which is
 * true; setProcessPrecision, which accepts precision 0; and getVstVersion, which reports 2400. A
 * subclass overrides what it supports, and the dispatcher has already checked pointers and indices
 * for most of these calls.
 */
#pragma once

// The 2.x extensions: events in and out, names and capabilities, MIDI program names,
// and the host queries that belong to them.

#include "audioeffect.h"

class AudioEffectX : public AudioEffect
{
public:
	AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);

	// Every opcode this override does not handle falls through to AudioEffect::dispatcher.
	intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

	// Events from the host, valid only during the call.
	virtual int32_t processEvents(VstEvents* events) { return 0; }

	// Parameters
	virtual bool canParameterBeAutomated(int32_t index) { return true; }
	// Called only with non-null text and a valid index, and only a true result is reported as 1.
	virtual bool string2parameter(int32_t index, char* text) { return false; }
	virtual bool getParameterProperties(int32_t index, VstParameterProperties* p) { return false; }

	// Programs
	virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text) { return false; }
	virtual bool beginSetProgram() { return false; }
	virtual bool endSetProgram() { return false; }
	// These integer results go back to the host unchanged.
	virtual int32_t beginLoadBank(VstPatchChunkInfo* info) { return 0; }
	virtual int32_t beginLoadProgram(VstPatchChunkInfo* info) { return 0; }

	// Pins and processing
	virtual bool getInputProperties(int32_t index, VstPinProperties* properties) { return false; }
	virtual bool getOutputProperties(int32_t index, VstPinProperties* properties) { return false; }
	virtual bool setBypass(bool onOff) { return false; }
	// Returned directly as the answer to effGetTailSize.
	virtual int32_t getGetTailSize() { return 0; }
	virtual int32_t startProcess() { return 0; }
	virtual int32_t stopProcess() { return 0; }
	virtual bool setProcessPrecision(int32_t precision) { return precision == 0; } // 32-bit float only
	// The dispatcher calls prepareAccumulator right after this, so an override need not do so.
	virtual void setBlockSizeAndSampleRate(int32_t blockSize, float sampleRate);

	// Identity
	virtual bool getEffectName(char* name) { return false; }
	virtual bool getVendorString(char* text) { return false; }
	virtual bool getProductString(char* text) { return false; }
	virtual int32_t getVendorVersion() { return 0; }
	virtual int32_t getPlugCategory() { return kPlugCategUnknown; }
	virtual int32_t canDo(char* text) { return 0; }
	virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) { return 0; }
	virtual int32_t getVstVersion() { return 2400; }

	// MIDI
	virtual int32_t getNumMidiInputChannels() { return 0; }
	virtual int32_t getNumMidiOutputChannels() { return 0; }
	// name may be null, and the return value is answered to the host as is.
	virtual int32_t getMidiProgramName(int32_t channel, MidiProgramName* name) { return 0; }
	// The default of -1 is what the host receives when no override exists.
	virtual int32_t getCurrentMidiProgram(int32_t channel, MidiProgramName* current) { return -1; }
	virtual int32_t getMidiProgramCategory(int32_t channel, MidiProgramCategory* category) { return 0; }
	virtual bool hasMidiProgramsChanged(int32_t channel) { return false; }
	virtual bool getMidiKeyName(int32_t channel, MidiKeyName* keyName) { return false; }

	// Calls to the host
	virtual bool sendVstEventsToHost(VstEvents* events);
	virtual bool updateDisplay();
	virtual bool sizeWindow(int32_t width, int32_t height);
	virtual bool ioChanged();
	virtual bool beginEdit(int32_t index);
	virtual bool endEdit(int32_t index);
	virtual VstTimeInfo* getTimeInfo(int32_t filter);
	// The filter is sent to the host in the value slot.
	virtual void wantEvents(int32_t filter = 1);
	// 1 yes, 0 don't know, -1 no.
	virtual int32_t canHostDo(const char* text);
	virtual bool getHostVendorString(char* text);
	virtual bool getHostProductString(char* text);

	// Runs the base resume first, so the scratch buffer is ready before any MIDI request.
	void resume() override;
};
