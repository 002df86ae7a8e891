/*
 * Implements the AudioEffect base class. The constructor fills the host-visible AEffect record
 * with static functions and sets `object` to the instance, so every host C call goes through
 * toEffect back to the C++ object. The static functions reject or clamp bad arguments, then call
 * the virtual methods. dispatcher maps each opcode to a virtual call after checking pointers and
 * index ranges. prepareAccumulator rebuilds the scratch buffers on resume and on every rate or
 * block-size change, and processAccumulating only runs while their sizes still match numOutputs ×
 * m_blockSize. effClose deletes the instance once it has been dispatched.
 */
#include "audioeffect.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "aeffeditor.h"

// The record must have the layout hosts expect on both x86_64 and i386.
#define Q7R_CHECK_OFFSET(field, off64, off32) \
	static_assert(offsetof(AEffect, field) == (sizeof(void*) == 8 ? (off64) : (off32)), "AEffect::" #field)

// Each field's offset is pinned for both pointer widths, so any change in aeffect.h that shifts
// the layout fails to compile instead of corrupting the host's view.
Q7R_CHECK_OFFSET(magic, 0, 0);
Q7R_CHECK_OFFSET(dispatcher, 8, 4);
Q7R_CHECK_OFFSET(process, 16, 8);
Q7R_CHECK_OFFSET(setParameter, 24, 12);
Q7R_CHECK_OFFSET(getParameter, 32, 16);
Q7R_CHECK_OFFSET(numPrograms, 40, 20);
Q7R_CHECK_OFFSET(numParams, 44, 24);
Q7R_CHECK_OFFSET(numInputs, 48, 28);
Q7R_CHECK_OFFSET(numOutputs, 52, 32);
Q7R_CHECK_OFFSET(flags, 56, 36);
Q7R_CHECK_OFFSET(resvd1, 64, 40);
Q7R_CHECK_OFFSET(resvd2, 72, 44);
Q7R_CHECK_OFFSET(initialDelay, 80, 48);
Q7R_CHECK_OFFSET(ioRatio, 92, 60);
Q7R_CHECK_OFFSET(object, 96, 64);
Q7R_CHECK_OFFSET(user, 104, 68);
Q7R_CHECK_OFFSET(uniqueID, 112, 72);
Q7R_CHECK_OFFSET(version, 116, 76);
Q7R_CHECK_OFFSET(processReplacing, 120, 80);
Q7R_CHECK_OFFSET(processDoubleReplacing, 128, 84);
// The total size is pinned too, so padding or a new trailing field also breaks the build.
static_assert(sizeof(AEffect) == (sizeof(void*) == 8 ? 192 : 144), "AEffect size");
// Pointers travel through the intptr_t value and return slots of the dispatcher and host callback,
// and getTimeInfo casts one back, so both types must have the same width.
static_assert(sizeof(intptr_t) == sizeof(void*), "pointer-sized integer");
#undef Q7R_CHECK_OFFSET

namespace
{
	// A null record yields null, and every static entry point then returns without doing anything.
	AudioEffect* toEffect(AEffect* e)
	{
		return e ? static_cast<AudioEffect*>(e->object) : nullptr;
	}

	// On 64-bit a chunk size of 0x100000000 would become 0 when cast to int32_t, so such sizes are
	// refused. When intptr_t is no wider than int32_t, every value fits.
	bool fitsInt32(intptr_t value)
	{
		if constexpr (sizeof(intptr_t) > sizeof(int32_t))
			return value >= INT32_MIN && value <= INT32_MAX;
		else
			return true;
	}

	// Requires a non-null array, a positive frame count and a non-null pointer for each declared
	// output. With zero channels, only the array and the count are checked.
	bool validFrames(float** outputs, int32_t frames, int32_t channels)
	{
		if (!outputs || frames <= 0)
			return false;
		for (int32_t c = 0; c < channels; ++c)
			if (!outputs[c])
				return false;
		return true;
	}
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
	: m_audioMaster(audioMaster)
	, m_numPrograms(numPrograms)
	, m_numParams(numParams)
{
	// Zeroing first leaves the reserved fields, flags, uniqueID and initialDelay at 0 until the
	// subclass sets them.
	std::memset(&m_effect, 0, sizeof(m_effect));
	m_effect.magic = kEffectMagic;
	m_effect.dispatcher = &AudioEffect::dispatchEffect;
	// The legacy `process` slot gets the accumulating adapter, which renders through
	// processReplacing.
	m_effect.process = &AudioEffect::processAccumulating;
	m_effect.setParameter = &AudioEffect::setParameterEffect;
	m_effect.getParameter = &AudioEffect::getParameterEffect;
	m_effect.processReplacing = &AudioEffect::processReplacingEffect;
	m_effect.processDoubleReplacing = &AudioEffect::processDoubleReplacingEffect;
	m_effect.numPrograms = numPrograms;
	m_effect.numParams = numParams;
	// These are defaults that setNumInputs and setNumOutputs can change. The accumulator is sized
	// from numOutputs, so after changing the output count, processAccumulating stays silent until
	// the next resume or rate or block-size change.
	m_effect.numInputs = 1;
	m_effect.numOutputs = 2;
	m_effect.ioRatio = 1.0f;
	// toEffect reads this pointer. The record is a member, so it lives exactly as long as the
	// instance.
	m_effect.object = this;
	m_effect.version = 1;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::setFlag(int32_t flag, bool state)
{
	if (state)
		m_effect.flags |= flag;
	else
		m_effect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* editor)
{
	m_editor = editor;
	// The flag follows whether an editor is present, so passing null also clears it.
	setFlag(effFlagsHasEditor, editor != nullptr);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
	// Without a host every query answers 0, which callers read as "no" or "unknown".
	if (!m_audioMaster)
		return 0;
	return m_audioMaster(&m_effect, opcode, index, value, ptr, opt);
}

int32_t AudioEffect::getMasterVersion()
{
	const intptr_t version = callHost(audioMasterVersion);
	// A 0 answer, including the one given when there is no host, is reported as version 1.
	return version ? static_cast<int32_t>(version) : 1;
}

int32_t AudioEffect::getCurrentUniqueId()
{
	return static_cast<int32_t>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
	callHost(audioMasterIdle);
}

void AudioEffect::setParameterAutomated(int32_t index, float value)
{
	// The value is applied locally before the host is told, and it is not clamped on this path.
	setParameter(index, value);
	callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::resume()
{
	prepareAccumulator();
}

void AudioEffect::prepareAccumulator()
{
	// Negative counts become 0, leaving both vectors empty.
	const size_t channels = m_effect.numOutputs > 0 ? static_cast<size_t>(m_effect.numOutputs) : 0;
	const size_t frames = m_blockSize > 0 ? static_cast<size_t>(m_blockSize) : 0;
	// There is one contiguous zeroed block, with channel c at offset c × frames. For example, 2
	// outputs and a block size of 1024 give 2048 floats, with pointers at offsets 0 and 1024.
	// assign may reallocate, so the pointers are rebuilt every time.
	m_accumulator.assign(channels * frames, 0.0f);
	m_accumulatorPointers.resize(channels);
	for (size_t c = 0; c < channels; ++c)
		m_accumulatorPointers[c] = m_accumulator.data() + c * frames;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
	const bool validParam = index >= 0 && index < m_numParams;

	switch (opcode)
	{
	case effOpen: open(); return 0;
	case effClose: close(); return 0;
	case effSetProgram:
		// Out-of-range program numbers are ignored, which also makes the narrowing cast safe.
		if (value >= 0 && value < m_numPrograms)
			setProgram(static_cast<int32_t>(value));
		return 0;
	case effGetProgram: return getProgram();
	case effSetProgramName:
		if (ptr)
			setProgramName(static_cast<char*>(ptr));
		return 0;
	case effGetProgramName:
		if (ptr)
			getProgramName(static_cast<char*>(ptr));
		return 0;
	case effGetParamLabel:
		if (ptr && validParam)
			getParameterLabel(index, static_cast<char*>(ptr));
		return 0;
	case effGetParamDisplay:
		if (ptr && validParam)
			getParameterDisplay(index, static_cast<char*>(ptr));
		return 0;
	case effGetParamName:
		if (ptr && validParam)
			getParameterName(index, static_cast<char*>(ptr));
		return 0;
	case effSetSampleRate:
		// NaN, infinite, zero and negative rates are ignored. The scratch buffer is rebuilt only
		// on a valid change.
		if (std::isfinite(opt) && opt > 0.0f)
		{
			setSampleRate(opt);
			prepareAccumulator();
		}
		return 0;
	case effSetBlockSize:
		if (value > 0)
		{
			setBlockSize(static_cast<int32_t>(value));
			prepareAccumulator();
		}
		return 0;
	case effMainsChanged:
		// Any nonzero value means "on". In the base class, resume rebuilds the accumulator.
		if (value)
			resume();
		else
			suspend();
		return 0;
	case effEditGetRect:
		if (!ptr)
			return 0;
		*static_cast<ERect**>(ptr) = nullptr;
		return m_editor && m_editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
	case effEditOpen: return m_editor && m_editor->open(ptr) ? 1 : 0;
	case effEditClose:
		if (m_editor)
			m_editor->close();
		return 0;
	case effEditIdle:
		if (m_editor)
			m_editor->idle();
		return 0;
	case effIdentify: return kEffectIdentify;
	case effGetChunk:
		if (!ptr)
			return 0;
		*static_cast<void**>(ptr) = nullptr;
		return getChunk(static_cast<void**>(ptr), index != 0);
	case effSetChunk:
		// The size must be positive and representable as int32_t before it is narrowed.
		if (!ptr || value <= 0 || !fitsInt32(value))
			return 0;
		return setChunk(ptr, static_cast<int32_t>(value), index != 0);
	default:
		// Deprecated or unknown: nothing to do.
		return 0;
	}
}

// The C side. The host's record carries the instance in `object`.

intptr_t AudioEffect::dispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
	AudioEffect* effect = toEffect(e);
	if (!effect)
		return 0;
	const intptr_t result = effect->dispatcher(opcode, index, value, ptr, opt);
	// After dispatcher has run close(), the instance is deleted along with its embedded record,
	// and any result is dropped. The editor is not owned here, so it is left alone.
	if (opcode == effClose)
	{
		// The record dies with its instance; the host does not touch it afterwards.
		delete effect;
		return 0;
	}
	return result;
}

void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames)
{
	AudioEffect* effect = toEffect(e);
	if (effect && validFrames(outputs, sampleFrames, effect->m_effect.numOutputs))
		effect->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::processAccumulating(AEffect* e, float** inputs, float** outputs, int32_t sampleFrames)
{
	// Old hosts add the plug-in's output to their buffers. Render into scratch prepared at the
	// last rate or block size change; a block larger than announced is rendered in pieces.
	AudioEffect* effect = toEffect(e);
	if (!effect || !validFrames(outputs, sampleFrames, effect->m_effect.numOutputs))
		return;
	const int32_t channels = effect->m_effect.numOutputs;
	const int32_t capacity = effect->m_blockSize;
	// If numOutputs or the block size changed without prepareAccumulator running, the sizes
	// disagree and nothing is added to the host's buffers.
	if (channels == 0 || capacity <= 0 || effect->m_accumulatorPointers.size() != static_cast<size_t>(channels) ||
		effect->m_accumulator.size() != static_cast<size_t>(channels) * static_cast<size_t>(capacity))
		return;

	for (int32_t done = 0; done < sampleFrames;)
	{
		// For example, 2500 frames with a capacity of 1024 render in pieces of 1024, 1024 and 452.
		const int32_t n = sampleFrames - done < capacity ? sampleFrames - done : capacity;
		effect->processReplacing(inputs, effect->m_accumulatorPointers.data(), n);
		for (int32_t c = 0; c < channels; ++c)
		{
			const float* src = effect->m_accumulatorPointers[c];
			float* dst = outputs[c] + done;
			for (int32_t i = 0; i < n; ++i)
				dst[i] += src[i];
		}
		done += n;
	}
}

void AudioEffect::processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs, int32_t sampleFrames)
{
	AudioEffect* effect = toEffect(e);
	// Unlike the float path, only the array and the frame count are checked here.
	if (effect && outputs && sampleFrames > 0)
		effect->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::setParameterEffect(AEffect* e, int32_t index, float value)
{
	// A host may send anything; the effect gets a normalised number.
	AudioEffect* effect = toEffect(e);
	if (!effect || index < 0 || index >= effect->m_numParams)
		return;
	// Written as !(value >= 0) so that NaN also becomes 0. For example, -0.2 → 0, NaN → 0 and 1.5
	// → 1.
	if (!(value >= 0.0f))
		value = 0.0f;
	else if (value > 1.0f)
		value = 1.0f;
	effect->setParameter(index, value);
}

float AudioEffect::getParameterEffect(AEffect* e, int32_t index)
{
	AudioEffect* effect = toEffect(e);
	if (effect && index >= 0 && index < effect->m_numParams)
		return effect->getParameter(index);
	// Out-of-range indices and a missing instance both read as 0.
	return 0.0f;
}
