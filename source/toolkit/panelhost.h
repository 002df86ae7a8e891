#pragma once

// What every host of a panel does, whatever the plug-in format or the window it lives in: it
// answers the frame's questions (the knob mode) and gives the panel its time on the GUI thread.
// The VST editor base, the LV2 UI and the standalone program's window all derive from it.

#include <cstdint>

#include "cframe.h"
#include "x11platform.h"

namespace q7gui
{
	class PanelHost : public VSTGUIEditorInterface
	{
	public:
		int32_t getKnobMode() const override { return knobMode; }

		X11::RunLoop* getRunLoop() { return &X11::RunLoop::instance(); }

		// Shared by every panel of the process; a VST host sets it with effSetEditKnobMode.
		static int32_t knobMode;

	protected:
		// One idle step. Refuses a call made from inside another (false); otherwise marks this
		// thread as the GUI thread, lets the host show what other threads handed to the panel,
		// then gives the frame its idle and the run loop its due timers, window events and painting.
		bool idlePanel();
		// The host's part of the step, before the frame's idle.
		virtual void showHandedChanges() {}

	private:
		bool m_inIdle = false;
	};
}
