#pragma once

// The plug-in side of the VST 2.4 binary interface as a C++ base class: AudioEffect owns the
// AEffect record the host sees, turns the host's C calls into virtual calls, and wraps the
// host callback so that nothing is ever sent to a missing host.

#include <atomic>
#include <cstdint>
#include <vector>

#include "aeffect.h"

class AEffEditor;

class AudioEffect
{
public:
	AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
	virtual ~AudioEffect();

	AudioEffect(const AudioEffect&) = delete;
	AudioEffect& operator=(const AudioEffect&) = delete;

	// The record handed to the host.
	AEffect* getAeffect() { return &m_effect; }

	// Every host opcode lands here; unknown or unsupported ones answer 0.
	virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

	// Lifecycle
	virtual void open() {}
	virtual void close() {}
	virtual void suspend() {}
	virtual void resume();

	virtual void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }
	virtual void setBlockSize(int32_t blockSize) { m_blockSize = blockSize; }
	float getSampleRate() const { return m_sampleRate; }
	int32_t getBlockSize() const { return m_blockSize; }

	// Audio
	virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) = 0;
	virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {}

	// Parameters
	virtual void setParameter(int32_t index, float value) {}
	virtual float getParameter(int32_t index) { return 0.0f; }
	virtual void setParameterAutomated(int32_t index, float value);
	virtual void getParameterLabel(int32_t index, char* label) { *label = 0; }
	virtual void getParameterDisplay(int32_t index, char* text) { *text = 0; }
	virtual void getParameterName(int32_t index, char* text) { *text = 0; }

	// Programs
	virtual int32_t getProgram() { return m_curProgram; }
	virtual void setProgram(int32_t program) { m_curProgram = program; }
	virtual void setProgramName(char* name) {}
	virtual void getProgramName(char* name) { *name = 0; }

	// Chunks: the returned buffer belongs to the plug-in.
	virtual int32_t getChunk(void** data, bool isPreset = false) { return 0; }
	virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false) { return 0; }

	// Declarations made from the constructor
	virtual void setUniqueID(int32_t id) { m_effect.uniqueID = id; }
	virtual void setNumInputs(int32_t inputs) { m_effect.numInputs = inputs; }
	virtual void setNumOutputs(int32_t outputs) { m_effect.numOutputs = outputs; }
	virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
	virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
	virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
	virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
	virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
	virtual void setInitialDelay(int32_t delay) { m_effect.initialDelay = delay; }

	// The editor is not owned here; announcing one sets the editor flag.
	virtual void setEditor(AEffEditor* editor);
	AEffEditor* getEditor() const { return m_editor; }

	// Host queries
	virtual int32_t getMasterVersion();
	virtual int32_t getCurrentUniqueId();
	virtual void masterIdle();

	audioMasterCallback getAudioMaster() const { return m_audioMaster; }

protected:
	// The host callback, never called when the host gave none.
	intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

	void setFlag(int32_t flag, bool state);

	// Scratch for the deprecated accumulating process call, sized outside the audio thread
	// whenever the rate or the block size changes.
	void prepareAccumulator();

	AEffect m_effect;
	audioMasterCallback m_audioMaster;
	AEffEditor* m_editor = nullptr;
	float m_sampleRate = 44100.0f;
	int32_t m_blockSize = 1024;
	int32_t m_numPrograms;
	int32_t m_numParams;
	// Read by the audio thread while the host may switch programs from another one.
	std::atomic<int32_t> m_curProgram{0};

private:
	// The C functions stored in the record.
	static intptr_t dispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
	static void processAccumulating(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames);
	static void processReplacingEffect(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames);
	static void processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs, int32_t sampleFrames);
	static void setParameterEffect(AEffect* e, int32_t index, float value);
	static float getParameterEffect(AEffect* e, int32_t index);

	std::vector<float> m_accumulator;
	std::vector<float*> m_accumulatorPointers;
};
