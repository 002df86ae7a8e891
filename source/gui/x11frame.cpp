/*
 * Opening a frame always fails here, whatever the parent or platform.
 */
#include "cframe.h"

namespace q7gui
{
	bool CFrame::open(void* parent, PlatformType type, IPlatformFrameConfig* config)
	{
		return false;
	}
}
