#pragma once

// A small host for the tests: loads build/Q7r.so with dlopen, creates instances through the
// entry point and talks to them only through the AEffect record. The host callback records
// what the plug-in asks of the host.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace vsttest
{
	// What the plug-in sent to the host through audioMasterProcessEvents: one entry per call.
	struct EventGroup
	{
		std::vector<int32_t> types;
		std::vector<std::vector<uint8_t>> messages; // short messages as 3 bytes, sysex whole
	};

	struct HostRecord
	{
		std::mutex lock;
		std::vector<int32_t> opcodes;
		std::vector<std::pair<int32_t, float>> automations;
		std::vector<EventGroup> eventGroups;
		int updateDisplays = 0;
		intptr_t versionAnswer = 2400;

		void clear()
		{
			std::lock_guard<std::mutex> l(lock);
			opcodes.clear();
			automations.clear();
			eventGroups.clear();
			updateDisplays = 0;
		}
	};

	inline HostRecord& host()
	{
		static HostRecord record;
		return record;
	}

	inline intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
	{
		HostRecord& h = host();
		std::lock_guard<std::mutex> l(h.lock);
		h.opcodes.push_back(opcode);
		switch (opcode)
		{
		case audioMasterVersion: return h.versionAnswer;
		case audioMasterAutomate: h.automations.emplace_back(index, opt); return 0;
		case audioMasterUpdateDisplay: ++h.updateDisplays; return 1;
		case audioMasterProcessEvents:
		{
			EventGroup group;
			const auto* events = static_cast<const VstEvents*>(ptr);
			for (int32_t i = 0; events && i < events->numEvents; ++i)
			{
				const VstEvent* e = events->events[i];
				group.types.push_back(e->type);
				if (e->type == kVstMidiType)
				{
					const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
					group.messages.push_back(
						{static_cast<uint8_t>(m->midiData[0]), static_cast<uint8_t>(m->midiData[1]), static_cast<uint8_t>(m->midiData[2])});
				}
				else if (e->type == kVstSysExType)
				{
					const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
					const auto* b = reinterpret_cast<const uint8_t*>(s->sysexDump);
					group.messages.emplace_back(b, b + s->dumpBytes);
				}
			}
			h.eventGroups.push_back(std::move(group));
			return 1;
		}
		case audioMasterCanDo: return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstEvents") == 0 ? 1 : 0;
		default: return 0;
		}
	}

	// The library stays loaded for the whole test program. Its log shows every line on standard
	// error (Q7R_LOG=all, read as it loads), where the tests look for them.
	inline void* library()
	{
		static void* handle = []
		{
			setenv("Q7R_LOG", "all", 1);
			return dlopen(Q7R_BUILD_DIR "/Q7r.so", RTLD_NOW | RTLD_LOCAL);
		}();
		return handle;
	}

	inline VstPluginEntryProc entryPoint(const char* name = "VSTPluginMain")
	{
		void* lib = library();
		return lib ? reinterpret_cast<VstPluginEntryProc>(dlsym(lib, name)) : nullptr;
	}

	// One instance, closed with effClose when it goes out of scope.
	// A short MIDI message `delta` frames into the next block.
	inline VstMidiEvent midiEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta)
	{
		VstMidiEvent e{};
		e.type = kVstMidiType;
		e.byteSize = sizeof(e);
		e.deltaFrames = delta;
		e.midiData[0] = static_cast<char>(status);
		e.midiData[1] = static_cast<char>(data1);
		e.midiData[2] = static_cast<char>(data2);
		return e;
	}

	// A system-exclusive message `delta` frames into the next block; it points into `bytes`,
	// which the plug-in only reads and which must outlive the event.
	inline VstMidiSysexEvent sysexEvent(const std::vector<uint8_t>& bytes, int32_t delta)
	{
		VstMidiSysexEvent e{};
		e.type = kVstSysExType;
		e.byteSize = sizeof(e);
		e.deltaFrames = delta;
		e.dumpBytes = static_cast<int32_t>(bytes.size());
		e.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
		return e;
	}

	class Instance
	{
	public:
		explicit Instance(audioMasterCallback callback = &hostCallback)
		{
			if (VstPluginEntryProc entry = entryPoint())
				m_effect = entry(callback);
		}
		~Instance()
		{
			if (m_effect)
				call(effClose);
		}
		Instance(const Instance&) = delete;
		Instance& operator=(const Instance&) = delete;

		AEffect* effect() const { return m_effect; }
		explicit operator bool() const { return m_effect != nullptr; }

		intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) const
		{
			return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
		}

		// The usual start: rate and block size, open, resume.
		void start(float rate = 44100.0f, int32_t block = 512) const
		{
			call(effSetSampleRate, 0, 0, nullptr, rate);
			call(effSetBlockSize, 0, block);
			call(effOpen);
			call(effMainsChanged, 0, 1);
		}

		std::string text(int32_t opcode, int32_t index = 0, intptr_t value = 0) const
		{
			char buffer[256] = {};
			call(opcode, index, value, buffer);
			return buffer;
		}

		std::vector<uint8_t> chunk(bool program) const
		{
			void* data = nullptr;
			const intptr_t size = call(effGetChunk, program ? 1 : 0, 0, &data);
			if (size <= 0 || !data)
				return {};
			const auto* b = static_cast<const uint8_t*>(data);
			return std::vector<uint8_t>(b, b + size);
		}

		intptr_t setChunk(const std::vector<uint8_t>& bytes, bool program) const
		{
			// The host owns the bytes; hand over a copy that dies right after the call.
			std::vector<uint8_t> copy(bytes);
			return call(effSetChunk, program ? 1 : 0, static_cast<intptr_t>(copy.size()), copy.empty() ? nullptr : copy.data());
		}

		void sendEvents(const std::vector<VstEvent*>& list) const
		{
			std::vector<unsigned char> storage(sizeof(VstEvents) + list.size() * sizeof(VstEvent*));
			auto* events = reinterpret_cast<VstEvents*>(storage.data());
			events->numEvents = static_cast<int32_t>(list.size());
			for (size_t i = 0; i < list.size(); ++i)
				events->events[i] = list[i];
			call(effProcessEvents, 0, 0, events);
		}

		void sendMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta = 0) const
		{
			VstMidiEvent e = midiEvent(status, data1, data2, delta);
			sendEvents({reinterpret_cast<VstEvent*>(&e)});
		}

		void sendSysex(const std::vector<uint8_t>& bytes, int32_t delta = 0) const
		{
			VstMidiSysexEvent e = sysexEvent(bytes, delta);
			sendEvents({reinterpret_cast<VstEvent*>(&e)});
		}

		// Renders `frames` frames in blocks of `block` and returns them interleaved L, R.
		std::vector<float> render(int frames, int block = 512, bool nullInputs = true) const
		{
			std::vector<float> left(block), right(block), out;
			out.reserve(static_cast<size_t>(frames) * 2);
			float* outputs[2] = {left.data(), right.data()};
			for (int done = 0; done < frames; done += block)
			{
				const int n = std::min(block, frames - done);
				m_effect->processReplacing(m_effect, nullInputs ? nullptr : outputs, outputs, n);
				for (int i = 0; i < n; ++i)
				{
					out.push_back(left[i]);
					out.push_back(right[i]);
				}
			}
			return out;
		}

	private:
		AEffect* m_effect = nullptr;
	};
}
