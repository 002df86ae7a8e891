#pragma once

// The editor as the host sees it: a rectangle, open/close into a host window, idle time
// and keys. The effect does not own its editor; the owner announces it with setEditor.

#include <cstdint>

#include "aeffect.h"

class AudioEffect;

class AEffEditor
{
public:
	explicit AEffEditor(AudioEffect* effect = nullptr)
		: m_effect(effect)
	{
	}
	virtual ~AEffEditor() = default;

	virtual AudioEffect* getEffect() { return m_effect; }
	virtual bool getRect(ERect** rect)
	{
		*rect = nullptr;
		return false;
	}
	virtual bool open(void* parentWindow)
	{
		m_systemWindow = parentWindow;
		return false;
	}
	virtual void close() { m_systemWindow = nullptr; }
	virtual bool isOpen() { return m_systemWindow != nullptr; }
	virtual void idle() {}
	virtual bool onKeyDown(VstKeyCode& keyCode) { return false; }
	virtual bool onKeyUp(VstKeyCode& keyCode) { return false; }
	virtual bool onWheel(float distance) { return false; }
	virtual bool setKnobMode(int32_t mode) { return false; }

protected:
	AudioEffect* m_effect;
	void* m_systemWindow = nullptr;
};
