#pragma once

// The editor base for Linux VST 2.4 plug-ins: the host's AEffEditor on the toolkit's panel host,
// the X11 run loop driven from the host's idle calls.
//
// Only the header-only AEffEditor of our VST layer is used; the host is reached through
// the effect's callback, so this library links nothing of the plug-in.

#include "toolkit/panelhost.h"
#include "vst/aeffeditor.h"

class AudioEffect;

namespace q7gui
{
	class LinuxAEffGUIEditor : public AEffEditor, public PanelHost
	{
	public:
		// Registers itself as the effect's editor (when there is an effect).
		explicit LinuxAEffGUIEditor(void* effect);
		~LinuxAEffGUIEditor() override;

		AudioEffect* getEffect() override { return m_effect; }
		bool getRect(ERect** rect) override;
		bool open(void* ptr) override;
		void close() override;
		bool isOpen() override { return m_systemWindow != nullptr; }
		// The panel host's idle step.
		void idle() override { idlePanel(); }
		bool onKeyDown(::VstKeyCode& keyCode) override;
		bool onKeyUp(::VstKeyCode& keyCode) override;
		bool onWheel(float distance) override { return false; }
		// Sets the knob mode of every panel (PanelHost::knobMode).
		bool setKnobMode(int32_t mode) override;
		virtual void setParameter(int32_t index, float value) {}

		bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) override;
		void beginEdit(int32_t index) override;
		void endEdit(int32_t index) override;

		void* getSystemWindow() const { return m_systemWindow; }

	protected:
		intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

		ERect rect{};
	};
}
