/*
 * Adapts the toolkit's panel host to a VST 2.4 host's editor interface. The constructor registers
 * the editor with the effect. open marks the calling thread as the GUI thread before the base
 * class opens, and close clears the frame before the base class closes. Host keys are copied field
 * by field into the toolkit's key record and passed to the frame. Every call back to the host goes
 * through callHost, which answers 0 when there is no effect or no callback.
 */
#include "linuxaeffguieditor.h"

#include "vst/audioeffect.h"
#include "toolkit/threadhandoff.h"

namespace q7gui
{
	LinuxAEffGUIEditor::LinuxAEffGUIEditor(void* effect)
		: AEffEditor(static_cast<AudioEffect*>(effect))
	{
		if (m_effect)
			m_effect->setEditor(this);
	}

	LinuxAEffGUIEditor::~LinuxAEffGUIEditor() = default;

	intptr_t LinuxAEffGUIEditor::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
	{
		if (!m_effect)
			return 0;
		audioMasterCallback host = m_effect->getAudioMaster();
		return host ? host(m_effect->getAeffect(), opcode, index, value, ptr, opt) : 0;
	}

	bool LinuxAEffGUIEditor::getRect(ERect** r)
	{
		*r = &rect;
		return true;
	}

	bool LinuxAEffGUIEditor::open(void* ptr)
	{
		GuiThread::setCurrent();
		AEffEditor::open(ptr);
		return true;
	}

	void LinuxAEffGUIEditor::close()
	{
		frame = nullptr;
		AEffEditor::close();
	}

	// The toolkit's key record carries the host's fields with the same numbers.
	static_assert(int(VKEY_BACK) == int(::VKEY_BACK) && int(VKEY_F1) == int(::VKEY_F1) && int(VKEY_EQUALS) == int(::VKEY_EQUALS));
	static_assert(int(MODIFIER_SHIFT) == int(::MODIFIER_SHIFT) && int(MODIFIER_ALTERNATE) == int(::MODIFIER_ALTERNATE) &&
		int(MODIFIER_COMMAND) == int(::MODIFIER_COMMAND) && int(MODIFIER_CONTROL) == int(::MODIFIER_CONTROL));

	// The values are copied unchanged; the static_asserts above guarantee that the numbers mean
	// the same in both records.
	static KeyCode toolkitKey(const ::VstKeyCode& k)
	{
		KeyCode key;
		key.character = k.character;
		key.virt = k.virt;
		key.modifier = k.modifier;
		return key;
	}

	bool LinuxAEffGUIEditor::onKeyDown(::VstKeyCode& keyCode)
	{
		KeyCode key = toolkitKey(keyCode);
		// Only a result of exactly 1 counts as handled. Without a frame, the key goes back to the
		// host as unused.
		return frame && frame->onKeyDown(key) == 1;
	}

	bool LinuxAEffGUIEditor::onKeyUp(::VstKeyCode& keyCode)
	{
		KeyCode key = toolkitKey(keyCode);
		return frame && frame->onKeyUp(key) == 1;
	}

	bool LinuxAEffGUIEditor::setKnobMode(int32_t mode)
	{
		knobMode = mode;
		return true;
	}

	bool LinuxAEffGUIEditor::beforeSizeChange(const CRect& newSize, const CRect& oldSize)
	{
		// Without an effect there is no host to ask, so any size is accepted.
		if (!m_effect)
			return true;
		// Any non-zero answer counts as yes, as the SDK's own query does.
		if (callHost(audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow")) == 0)
			return true;
		// For example, a 400 by 300 newSize asks the host for a 400 by 300 window. A non-zero
		// answer accepts the change.
		return callHost(audioMasterSizeWindow, int32_t(newSize.getWidth()), int32_t(newSize.getHeight())) != 0;
	}

	void LinuxAEffGUIEditor::beginEdit(int32_t index)
	{
		callHost(audioMasterBeginEdit, index);
	}

	void LinuxAEffGUIEditor::endEdit(int32_t index)
	{
		callHost(audioMasterEndEdit, index);
	}
}
