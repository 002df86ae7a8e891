/*
 * Runs one idle step per host, refusing reentry, and keeps one knob mode that every panel in the
 * process shares.
 */
#include "panelhost.h"

#include <cstdio>

#include "threadhandoff.h"

namespace q7gui
{
	int32_t PanelHost::knobMode = 0;

	bool PanelHost::idlePanel()
	{
		if (m_inIdle)
		{
			fputs("idle: Caught recursive idle call\n", stderr);
			return false;
		}
		m_inIdle = true;
		GuiThread::setCurrent();
		showHandedChanges();
		if (frame)
			frame->idle();
		getRunLoop()->idle();
		m_inIdle = false;
		return true;
	}
}
