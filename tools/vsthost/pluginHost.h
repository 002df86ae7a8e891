// Loads one VST 2.4 plug-in from a shared object and answers its host callbacks.
#pragma once

#include "vst/aeffect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsthost
{

	class MidiSong;

	class PluginHost
	{
	public:
		PluginHost();
		~PluginHost();
		PluginHost(const PluginHost&) = delete;
		PluginHost& operator=(const PluginHost&) = delete;

		// dlopen, entry point (VSTPluginMain, else main), magic check.
		bool load(const std::string& path, std::string& error);
		// effClose; the record is dead afterwards.
		void close();

		AEffect* effect() const { return m_effect; }
		const std::string& entryName() const { return m_entryName; }

		VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f);
		// A string query with a generous zero-filled buffer; the text is cut at its first zero.
		std::string queryString(VstInt32 opcode, VstInt32 index = 0, size_t* written = nullptr);

		void setSampleRate(double rate) { m_sampleRate = rate; }
		void setBlockSize(VstInt32 frames) { m_blockSize = frames; }
		// Transport information answered to audioMasterGetTime.
		void setTransport(double samplePos, double ppqPos, double tempo, int sigNumerator, int sigDenominator);
		void setProcessing(bool processing) { m_processing = processing; }

		// With a handler the host says it can resize the editor's window (canDo "sizeWindow") and
		// asks the handler for each new size (width, height in pixels; true when resized).
		void setSizeWindowHandler(std::function<bool(int, int)> handler) { m_sizeWindow = std::move(handler); }

		// What the plug-in sent while running.
		const std::vector<std::vector<uint8_t>>& sysexOut() const { return m_sysexOut; }
		uint64_t midiOutCount() const { return m_midiOut; }
		uint64_t automationCount() const { return m_automations; }
		uint64_t displayUpdateCount() const { return m_displayUpdates; }

	private:
		static VstIntPtr VSTCALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
		VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
		void receiveEvents(const VstEvents* events);

		static PluginHost* s_instance;

		void* m_library = nullptr;
		AEffect* m_effect = nullptr;
		std::string m_entryName;
		double m_sampleRate = 44100;
		VstInt32 m_blockSize = 512;
		bool m_processing = false;
		VstTimeInfo m_time{};
		std::vector<std::vector<uint8_t>> m_sysexOut;
		uint64_t m_midiOut = 0;
		uint64_t m_automations = 0;
		uint64_t m_displayUpdates = 0;
		std::function<bool(int, int)> m_sizeWindow;
	};

	// Describes the flag bits as names, e.g. "CanReplacing IsSynth".
	std::string describeFlags(VstInt32 flags);
	// A four-character code as text, e.g. 'VstP'; unprintable characters as '?'.
	std::string fourCharacters(VstInt32 code);

} // namespace vsthost
