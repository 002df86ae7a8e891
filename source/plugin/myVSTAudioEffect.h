#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "k1lib/facade/listeners.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/facade/outgoingMidiQueue.h"
#include "vst/audioeffectx.h"

class k1ui;

// The instrument as a VST 2.4 effect: host calls go to the facade, facade reports go to the host.
class MyVSTAudioEffect : public AudioEffectX, public k1lib::IPluginListener
{
public:
	// Sends short messages in one host call, then system-exclusive messages in a second one.
	void sendMidiEventsToHost(const k1lib::SMidiEvent* events, size_t count);
	void sendMidiEventsToHost(const std::vector<k1lib::SMidiEvent>& events) { sendMidiEventsToHost(events.data(), events.size()); }

	static constexpr int32_t ParameterCount = 109;
	static constexpr int32_t UniqueId = VST_FOURCC('v', 'Q', '7', 'r');
	static constexpr int32_t VendorVersion = 111;

	explicit MyVSTAudioEffect(audioMasterCallback audioMaster);
	~MyVSTAudioEffect() override;

	// AudioEffect
	intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
	void setSampleRate(float sampleRate) override;
	void setBlockSize(int32_t blockSize) override;
	void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
	void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) override;
	void setParameter(int32_t index, float value) override;
	float getParameter(int32_t index) override;
	void getParameterName(int32_t index, char* text) override;
	void getParameterLabel(int32_t index, char* text) override;
	void getParameterDisplay(int32_t index, char* text) override;
	void setProgram(int32_t program) override;
	int32_t getProgram() override;
	void getProgramName(char* text) override;
	void setProgramName(char* text) override;
	int32_t getChunk(void** data, bool isPreset) override;
	int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

	// AudioEffectX
	int32_t processEvents(VstEvents* events) override;
	bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
	bool getParameterProperties(int32_t index, VstParameterProperties* properties) override;
	int32_t getMidiProgramName(int32_t channel, MidiProgramName* info) override;
	int32_t canDo(char* text) override;
	bool getEffectName(char* name) override;
	bool getProductString(char* text) override;
	bool getVendorString(char* text) override;
	int32_t getVendorVersion() override;
	int32_t getPlugCategory() override;
	int32_t getNumMidiInputChannels() override;
	int32_t getNumMidiOutputChannels() override;
	bool beginSetProgram() override;
	bool endSetProgram() override;
	int32_t beginLoadBank(VstPatchChunkInfo* info) override;
	int32_t beginLoadProgram(VstPatchChunkInfo* info) override;

	// k1lib::IPluginListener
	void onActiveProgramChanged(unsigned program) override;
	void onSingleModified(unsigned single) override;
	void onActiveSingleModified(unsigned single) override;
	void sendMidi(const k1lib::SMidiEvent& event) override;
	void onSinglesModified(unsigned first, unsigned count) override;
	void onParameterChanged(k1lib::EParam param, float value) override;
	void serializeCustomData(std::vector<uint8_t>& bytes) override;
	void deserializeCustomData(const std::vector<uint8_t>& bytes) override;

	// Room for messages made between two blocks (the panel's echoes, 10 bytes each).
	static constexpr size_t OutgoingEvents = 4096;
	static constexpr size_t OutgoingBytes = 128 * 1024;

private:
	bool formatProgramName(char* text, unsigned index) const;
	// True on the thread that is inside processReplacing.
	bool onAudioThread() const { return m_audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
	// Asks the host to read names and parameters again: after the block on the audio thread (once
	// per block at most), after the host's call or at the editor's next idle elsewhere, never with
	// the engine lock held.
	void requestDisplayUpdate();
	void makePendingDisplayUpdate();
	// Audio thread, at the start of a block: hands the queued messages to the host, in order.
	void sendQueuedMidi();

	// The chunk whose address getChunk handed to each thread that asked, kept until that thread
	// asks again (hosts ask from more than one thread).
	struct ThreadChunk
	{
		std::thread::id thread;
		std::vector<uint8_t> bytes;
	};
	static constexpr size_t MaxChunkThreads = 8;
	std::vector<ThreadChunk> m_chunks;
	std::mutex m_chunkLock;
	k1ui* m_editorWindow = nullptr;
	// Host-side reports wait until the instance is complete.
	bool m_ready = false;
	// Messages made outside the audio thread go out with the next block (hosts collect a
	// plug-in's output only while it processes); messages made inside a block go out at once.
	OutgoingMidiQueue m_outgoing{OutgoingEvents, OutgoingBytes};
	// The records and the event list handed to the host for the queued messages, reserved once.
	union OutgoingRecord
	{
		VstMidiEvent midi;
		VstMidiSysexEvent sysex;
	};
	std::vector<OutgoingRecord> m_outgoingRecords;
	std::vector<unsigned char> m_outgoingList;
	std::atomic<std::thread::id> m_audioThread{std::thread::id()};
	// Asked for while the engine lock was held; made after it, at most once per block.
	std::atomic<bool> m_displayUpdatePending{false};
	k1lib::Plugin m_plugin;
};

extern "C"
{
	__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster);
	__attribute__((visibility("default"))) AEffect* main_plugin(audioMasterCallback audioMaster);
}
