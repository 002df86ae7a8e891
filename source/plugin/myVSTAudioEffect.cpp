#include "myVSTAudioEffect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "k1lib/engine/k1engine.h"
#include "k1lib/log/logging.h"
#include "k1lib/params/parameter.h"
#include "k1ui.h"

namespace
{
	constexpr const char* g_effectName = "Vels' Q7r";
	constexpr const char* g_vendorName = "Vels Tamborg";

	// The parameters as hosts group them: runs of neighbours in catalogue order.
	struct ParameterCategory
	{
		const char* label;
		int32_t first, last;
	};
	constexpr ParameterCategory g_parameterCategories[] = {
		{"Name", k1lib::Param_Name01, k1lib::Param_Name10},
		{"Common", k1lib::Param_Volume, k1lib::Param_AutoBendKeyScaleToTime},
		{"Sources", k1lib::Param_SourceS1Mute, k1lib::Param_SourceS4FreqKeyScaleToFreq},
		{"Source Mix", k1lib::Param_SourceMix12, k1lib::Param_SourceMix34},
	};

	const ParameterCategory& parameterCategory(int32_t index)
	{
		for (const ParameterCategory& c : g_parameterCategories)
			if (index <= c.last)
				return c;
		return g_parameterCategories[std::size(g_parameterCategories) - 1];
	}

	// Copies at most maxChars characters of text and a terminating zero right after them.
	void copyText(char* dst, const std::string& text, size_t maxChars)
	{
		const size_t n = std::min(text.size(), maxChars);
		std::memcpy(dst, text.data(), n);
		dst[n] = 0;
	}

	// Writes text into a zero-filled buffer of `size` bytes.
	void fillText(char* dst, const char* text, size_t size)
	{
		std::memset(dst, 0, size);
		std::strncpy(dst, text, size - 1);
	}

	bool equalsIgnoringCase(const char* a, const char* b)
	{
		for (; *a && *b; ++a, ++b)
		{
			const auto ca = static_cast<unsigned char>(*a);
			const auto cb = static_cast<unsigned char>(*b);
			if (std::tolower(ca) != std::tolower(cb))
				return false;
		}
		return *a == *b;
	}

	// A host's sample offset, kept where the engine's timing arithmetic stays exact: offsets
	// past a block are late events, negative ones are due at once.
	int32_t eventOffset(int32_t deltaFrames)
	{
		constexpr int32_t Latest = 1 << 24;
		return deltaFrames < 0 ? 0 : std::min(deltaFrames, Latest);
	}

	// A VstEvents block for up to InlineCount events lives on the stack, so that sending a
	// message from the audio thread allocates nothing in the usual case.
	constexpr size_t InlineCount = 16;

	struct EventBlock
	{
		EventBlock(size_t count)
		{
			const size_t bytes = sizeof(VstEvents) + (count > 2 ? count - 2 : 0) * sizeof(VstEvent*);
			if (count <= InlineCount)
				m_block = reinterpret_cast<VstEvents*>(m_inline);
			else
			{
				m_heap.resize(bytes / sizeof(VstEvents) + 1);
				m_block = m_heap.data();
			}
			std::memset(m_block, 0, bytes);
			m_block->numEvents = static_cast<int32_t>(count);
		}

		VstEvents* get() { return m_block; }

	private:
		alignas(VstEvents) unsigned char m_inline[sizeof(VstEvents) + (InlineCount - 2) * sizeof(VstEvent*)];
		std::vector<VstEvents> m_heap;
		VstEvents* m_block;
	};
}

MyVSTAudioEffect::MyVSTAudioEffect(audioMasterCallback audioMaster)
	: AudioEffectX(audioMaster, static_cast<int32_t>(k1lib::Engine::singleCount()), ParameterCount)
	, m_outgoingRecords(OutgoingEvents)
	, m_outgoingList(sizeof(VstEvents) + (OutgoingEvents - 2) * sizeof(VstEvent*))
	, m_plugin(this)
{
	K1_LOG("Initializing plugin");
	setNumInputs(0);
	setNumOutputs(2);
	setUniqueID(UniqueId);
	canProcessReplacing();
	isSynth();
	programsAreChunks();

	// The editor window announces itself to the host (builds without the panel toolkit keep
	// only the editor rectangle for the project and announce no editor).
	m_editorWindow = new k1ui(this, m_plugin);

	setSampleRate(getSampleRate());
	m_ready = true;
	K1_LOG("Initialization completed");
}

MyVSTAudioEffect::~MyVSTAudioEffect()
{
	m_ready = false;
	k1ui* window = m_editorWindow;
	m_editorWindow = nullptr;
	delete window;
	setEditor(nullptr);
}

// --- audio ---

intptr_t MyVSTAudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
	// Any call but event delivery comes from a thread other than the audio thread's block: the
	// lines the audio thread logged are written out here (the host's idle calls, closing).
	if (opcode == effProcessEvents)
		return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
	m_plugin.flushLog();
	makePendingDisplayUpdate();
	const intptr_t result = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
	makePendingDisplayUpdate();
	return result;
}

void MyVSTAudioEffect::setSampleRate(float sampleRate)
{
	m_plugin.setSampleRate(sampleRate);
}

void MyVSTAudioEffect::setBlockSize(int32_t blockSize)
{
	AudioEffectX::setBlockSize(blockSize);
	if (blockSize > 0)
		m_plugin.setMaxBlockSize(static_cast<unsigned>(blockSize));
}

void MyVSTAudioEffect::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
	k1lib::DeferredLogScope deferredLog;
	m_audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
	sendQueuedMidi();
	m_plugin.process(outputs, static_cast<unsigned>(sampleFrames));
	if (m_displayUpdatePending.exchange(false, std::memory_order_relaxed))
		updateDisplay();
	m_audioThread.store(std::thread::id(), std::memory_order_relaxed);
}

void MyVSTAudioEffect::processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {}

int32_t MyVSTAudioEffect::processEvents(VstEvents* events)
{
	// nothing here allocates or writes: the events go into the facade's fixed queue (hosts call
	// this on the audio thread, or on another thread just before the block)
	k1lib::DeferredLogScope deferredLog;
	for (int32_t i = 0; i < events->numEvents; ++i)
	{
		const VstEvent* e = events->events[i];
		if (!e)
			continue;
		if (e->type == kVstMidiType)
		{
			const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
			m_plugin.addMidiEvent(static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
				static_cast<uint8_t>(midi->midiData[2]), eventOffset(midi->deltaFrames));
		}
		else if (e->type == kVstSysExType)
		{
			const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(e);
			K1_LOG("Got Sysex! Length " << sysex->byteSize);
			if (!sysex->sysexDump || sysex->dumpBytes <= 0)
				continue;
			const auto* bytes = reinterpret_cast<const uint8_t*>(sysex->sysexDump);
			m_plugin.addSysexEvent(bytes, static_cast<size_t>(sysex->dumpBytes), eventOffset(sysex->deltaFrames));
		}
		else
		{
			K1_LOG("Unknown event type " << e->type);
		}
	}
	return 1;
}

// --- parameters ---

void MyVSTAudioEffect::setParameter(int32_t index, float value)
{
	m_plugin.setParameter(static_cast<k1lib::EParam>(index), value);
}

float MyVSTAudioEffect::getParameter(int32_t index)
{
	return m_plugin.getParameter(static_cast<k1lib::EParam>(index));
}

void MyVSTAudioEffect::getParameterName(int32_t index, char* text)
{
	copyText(text, m_plugin.getParameterName(static_cast<k1lib::EParam>(index)), kVstMaxParamStrLen);
}

void MyVSTAudioEffect::getParameterLabel(int32_t index, char* text)
{
	copyText(text, m_plugin.getParameterLabel(static_cast<k1lib::EParam>(index)), kVstMaxParamStrLen);
}

void MyVSTAudioEffect::getParameterDisplay(int32_t index, char* text)
{
	copyText(text, m_plugin.getParameterDisplay(static_cast<k1lib::EParam>(index)), kVstMaxParamStrLen);
}

// Hosts that read parameter properties show the readable name instead of the eight characters,
// and whole-number parameters as steps (switches as switches).
bool MyVSTAudioEffect::getParameterProperties(int32_t index, VstParameterProperties* properties)
{
	if (index < 0 || index >= ParameterCount || !properties)
		return false;
	const k1lib::CParam& param = k1lib::g_params[index];
	std::memset(properties, 0, sizeof(*properties));
	copyText(properties->label, param.m_longName, kVstMaxLabelLen - 1);
	copyText(properties->shortLabel, param.getDisplayName(), kVstMaxShortLabelLen - 1);

	// Values cross in 0..1 both ways. An integer minimum and maximum would be taken by hosts as
	// the range of the values they send (Ardour does), so whole-number parameters give their
	// steps in 0..1 instead: one step is one value, and the display texts show the value itself.
	if (param.m_type == k1lib::Bool)
		properties->flags |= kVstParameterIsSwitch;
	else if (param.isInteger())
	{
		const float range = param.m_range;
		properties->flags |= kVstParameterUsesFloatStep;
		properties->stepFloat = 1.0f / range;
		properties->smallStepFloat = 1.0f / range;
		properties->largeStepFloat = std::max(1.0f, std::floor(range / 10.0f)) / range;
	}

	const ParameterCategory& category = parameterCategory(index);
	properties->flags |= kVstParameterSupportsDisplayCategory;
	properties->category = static_cast<int16_t>(&category - g_parameterCategories + 1);
	properties->numParametersInCategory = static_cast<int16_t>(category.last - category.first + 1);
	copyText(properties->categoryLabel, category.label, kVstMaxCategLabelLen - 1);
	return true;
}

// --- programs ---

void MyVSTAudioEffect::setProgram(int32_t program)
{
	if (program < 0 || static_cast<unsigned>(program) >= m_plugin.getSingleCount())
		return;
	m_curProgram = program;
	m_plugin.setCurrentSingleIndex(static_cast<unsigned>(program));
}

int32_t MyVSTAudioEffect::getProgram()
{
	// the single that plays, whichever thread or MIDI message chose it
	return static_cast<int32_t>(m_plugin.getCurrentSingleIndex());
}

bool MyVSTAudioEffect::formatProgramName(char* text, unsigned index) const
{
	k1lib::SinglePreset single;
	if (!m_plugin.getSingle(single, index))
		return false;
	char name[32];
	std::snprintf(name, sizeof(name), "%s %s", m_plugin.getSingleNumberAsName(index).c_str(), single.getName().c_str());
	copyText(text, name, kVstMaxProgNameLen);
	return true;
}

void MyVSTAudioEffect::getProgramName(char* text)
{
	const unsigned index = m_plugin.getCurrentSingleIndex();
	if (index < m_plugin.getSingleCount())
		formatProgramName(text, index);
}

void MyVSTAudioEffect::setProgramName(char* text) {}

bool MyVSTAudioEffect::getProgramNameIndexed(int32_t category, int32_t index, char* text)
{
	return index >= 0 && formatProgramName(text, static_cast<unsigned>(index));
}

int32_t MyVSTAudioEffect::getMidiProgramName(int32_t channel, MidiProgramName* info)
{
	const unsigned count = m_plugin.getSingleCount();
	k1lib::SinglePreset single;
	if (info && info->thisProgramIndex >= 0 && static_cast<unsigned>(info->thisProgramIndex) < count &&
		m_plugin.getSingle(single, static_cast<unsigned>(info->thisProgramIndex)))
	{
		const int32_t index = info->thisProgramIndex;
		// Programs are addressed as banks of 64: bank select LSB, then a program change.
		info->midiProgram = static_cast<char>(index % 64);
		info->midiBankMsb = -1;
		info->midiBankLsb = static_cast<char>(index / 64);
		info->reserved = 0;
		info->parentCategoryIndex = -1;
		info->flags |= kMidiIsOmni;
		copyText(info->name, single.getName(), sizeof(info->name) - 1);
	}
	return static_cast<int32_t>(count);
}

bool MyVSTAudioEffect::beginSetProgram()
{
	return true;
}

bool MyVSTAudioEffect::endSetProgram()
{
	return true;
}

int32_t MyVSTAudioEffect::beginLoadBank(VstPatchChunkInfo* info)
{
	return 1;
}

int32_t MyVSTAudioEffect::beginLoadProgram(VstPatchChunkInfo* info)
{
	return 1;
}

// --- chunks ---

int32_t MyVSTAudioEffect::getChunk(void** data, bool isPreset)
{
	std::vector<uint8_t> chunk;
	const bool ok = isPreset ? m_plugin.getCurrentSingle(chunk) : m_plugin.getState(chunk);
	if (!ok || chunk.empty() || !data)
		return 0;
	// Each thread's chunk stays where it is until that thread asks again: a host copying one
	// never sees it freed by another thread's getChunk or setChunk.
	std::lock_guard<std::mutex> lock(m_chunkLock);
	const std::thread::id self = std::this_thread::get_id();
	auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [self](const ThreadChunk& c) { return c.thread == self; });
	if (it == m_chunks.end())
	{
		if (m_chunks.size() >= MaxChunkThreads)
			m_chunks.erase(m_chunks.begin());
		m_chunks.push_back(ThreadChunk{self, {}});
		it = m_chunks.end() - 1;
	}
	it->bytes.swap(chunk); // this thread's previous chunk is freed on return, after the lock
	*data = it->bytes.data();
	return static_cast<int32_t>(it->bytes.size());
}

int32_t MyVSTAudioEffect::setChunk(void* data, int32_t byteSize, bool isPreset)
{
	if (!data || byteSize <= 0)
		return 0;
	// Read from a copy of its own: a host may hand back the very buffer getChunk gave it.
	const auto* bytes = static_cast<const uint8_t*>(data);
	const std::vector<uint8_t> copy(bytes, bytes + byteSize);
	const bool ok = isPreset ? m_plugin.setCurrentSingle(copy) : m_plugin.setState(copy);
	return ok ? byteSize : 0;
}

// --- identity ---

int32_t MyVSTAudioEffect::canDo(char* text)
{
	static const char* const s_yes[] = {"receiveVstMidiEvent", "receiveVstMidiEvents", "receiveVstEvents", "receiveVstTimeInfo", "2in2out",
		"0in2out", "sendVstMidiEvent", "sendVstMidiEvents", "sendVstEvents"};
	for (const char* yes : s_yes)
		if (equalsIgnoringCase(text, yes))
			return 1;
	K1_LOG("canDo: " << text);
	return 0;
}

bool MyVSTAudioEffect::getEffectName(char* name)
{
	fillText(name, g_effectName, kVstMaxEffectNameLen + 1);
	return true;
}

bool MyVSTAudioEffect::getProductString(char* text)
{
	fillText(text, g_effectName, kVstMaxProductStrLen + 1);
	return true;
}

bool MyVSTAudioEffect::getVendorString(char* text)
{
	fillText(text, g_vendorName, kVstMaxVendorStrLen + 1);
	return true;
}

int32_t MyVSTAudioEffect::getVendorVersion()
{
	return VendorVersion;
}

int32_t MyVSTAudioEffect::getPlugCategory()
{
	return kPlugCategSynth;
}

int32_t MyVSTAudioEffect::getNumMidiInputChannels()
{
	return 1;
}

int32_t MyVSTAudioEffect::getNumMidiOutputChannels()
{
	return 1;
}

// --- reports from the facade ---

void MyVSTAudioEffect::requestDisplayUpdate()
{
	// Reports come with the engine lock released. Inside a block the host hears of it once, when
	// the block is done, so that a burst of program changes or received dumps makes one call;
	// elsewhere at once.
	m_displayUpdatePending.store(true, std::memory_order_relaxed);
	makePendingDisplayUpdate();
}

void MyVSTAudioEffect::makePendingDisplayUpdate()
{
	if (m_ready && !onAudioThread() && !m_plugin.callerHoldsEngineLock() &&
		m_displayUpdatePending.exchange(false, std::memory_order_relaxed))
		updateDisplay();
}

void MyVSTAudioEffect::onActiveProgramChanged(unsigned program)
{
	if (!m_ready)
		return;
	// the engine has switched already: the host's program number follows, without a call back
	m_curProgram = static_cast<int32_t>(program);
	requestDisplayUpdate();
}

void MyVSTAudioEffect::onSingleModified(unsigned single)
{
	if (m_ready)
		requestDisplayUpdate();
}

void MyVSTAudioEffect::onActiveSingleModified(unsigned single)
{
	if (m_ready)
		requestDisplayUpdate();
}

void MyVSTAudioEffect::onSinglesModified(unsigned first, unsigned count)
{
	if (m_ready)
		requestDisplayUpdate();
}

void MyVSTAudioEffect::onParameterChanged(k1lib::EParam param, float value)
{
	// the facade holds the value already: only the host is told
	if (m_ready)
		callHost(audioMasterAutomate, static_cast<int32_t>(param), 0, nullptr, value);
}

void MyVSTAudioEffect::sendMidi(const k1lib::SMidiEvent& event)
{
	if (!m_ready)
		return;
	// Hosts collect a plug-in's MIDI output while it processes (some drop whatever comes at
	// other times): a message made inside a block goes out at once, any other waits for the
	// next block.
	if (onAudioThread())
		sendMidiEventsToHost(&event, 1);
	else if (!m_outgoing.push(event) && m_outgoing.dropped() == 1)
		K1_WARN("Outgoing MIDI messages are being dropped: the queue is full until the host processes audio");
}

namespace
{
	void fillRecord(VstMidiEvent& r, const k1lib::SMidiEventRef& e)
	{
		std::memset(&r, 0, sizeof(r));
		r.type = kVstMidiType;
		r.byteSize = sizeof(VstMidiEvent);
		r.deltaFrames = e.offset;
		r.midiData[0] = static_cast<char>(e.status);
		r.midiData[1] = static_cast<char>(e.data1);
		r.midiData[2] = static_cast<char>(e.data2);
	}

	void fillRecord(VstMidiSysexEvent& r, const k1lib::SMidiEventRef& e)
	{
		std::memset(&r, 0, sizeof(r));
		r.type = kVstSysExType;
		// The record's real size, so that a host copying byteSize bytes gets all of it.
		r.byteSize = sizeof(VstMidiSysexEvent);
		r.deltaFrames = e.offset;
		r.dumpBytes = static_cast<int32_t>(e.sysexSize);
		r.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(e.sysex));
	}

	// Hands the events of one kind to the host in one call. Up to InlineCount events need no
	// allocation, so messages sent from the audio thread normally allocate nothing.
	template <typename Record> void sendGroup(AudioEffectX& effect, const k1lib::SMidiEvent* events, size_t count, bool wantSysex)
	{
		size_t n = 0;
		for (size_t i = 0; i < count; ++i)
			if (events[i].sysex.empty() != wantSysex)
				++n;
		if (n == 0)
			return;

		Record inlineRecords[InlineCount];
		std::vector<Record> heapRecords(n > InlineCount ? n : 0);
		Record* records = n > InlineCount ? heapRecords.data() : inlineRecords;

		EventBlock block(n);
		size_t k = 0;
		for (size_t i = 0; i < count; ++i)
		{
			if (events[i].sysex.empty() == wantSysex)
				continue;
			fillRecord(records[k], k1lib::SMidiEventRef::of(events[i]));
			block.get()->events[k] = reinterpret_cast<VstEvent*>(&records[k]);
			++k;
		}
		effect.sendVstEventsToHost(block.get());
	}
}

void MyVSTAudioEffect::sendQueuedMidi()
{
	const k1lib::SMidiEventRef* events = nullptr;
	const size_t count = m_outgoing.drain(events);
	if (const unsigned dropped = m_outgoing.takeDropped())
		K1_WARN(dropped << " outgoing MIDI messages were dropped: the queue was full");
	if (count == 0)
		return;
	// one host call, the messages in the order they were made, at the block's first sample
	auto* list = reinterpret_cast<VstEvents*>(m_outgoingList.data());
	list->reserved = 0;
	list->numEvents = static_cast<int32_t>(count);
	for (size_t i = 0; i < count; ++i)
	{
		OutgoingRecord& r = m_outgoingRecords[i];
		if (events[i].isSysex())
			fillRecord(r.sysex, events[i]);
		else
			fillRecord(r.midi, events[i]);
		list->events[i] = reinterpret_cast<VstEvent*>(&r);
	}
	sendVstEventsToHost(list);
}

void MyVSTAudioEffect::sendMidiEventsToHost(const k1lib::SMidiEvent* events, size_t count)
{
	sendGroup<VstMidiEvent>(*this, events, count, false);
	sendGroup<VstMidiSysexEvent>(*this, events, count, true);
}

void MyVSTAudioEffect::serializeCustomData(std::vector<uint8_t>& bytes)
{
	if (m_editorWindow)
		m_editorWindow->saveState(bytes);
}

void MyVSTAudioEffect::deserializeCustomData(const std::vector<uint8_t>& bytes)
{
	if (m_editorWindow)
		m_editorWindow->loadState(bytes);
}

// --- entry points ---

extern "C"
{
	AEffect* VSTPluginMain(audioMasterCallback audioMaster)
	{
		if (!audioMaster)
			return nullptr;
		if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
			return nullptr;
		try
		{
			auto* effect = new MyVSTAudioEffect(audioMaster);
			return effect->getAeffect();
		}
		catch (...)
		{
			return nullptr;
		}
	}

	AEffect* main_plugin(audioMasterCallback audioMaster)
	{
		return VSTPluginMain(audioMaster);
	}

	// Several Linux hosts look the entry point up as "main"; a library cannot define a C
	// function of that name, so the symbol is an alias of main_plugin.
	__attribute__((visibility("default"), alias("main_plugin"))) AEffect* q7rMainAlias(audioMasterCallback audioMaster) __asm__("main");
}
