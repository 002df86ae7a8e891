#pragma once

// The X11 side of the toolkit: one xcb connection per process, the frames' child windows,
// the event pump with motion coalescing, keyboard through xkbcommon, cursors through
// xcb-cursor, and double-buffered painting with xcb_put_image. GUI thread only.

#include "cframe.h"

namespace q7gui
{
	namespace X11
	{
		// The run loop the editor drives from its idle calls: window events, due timers,
		// then repainting of every frame with a dirty region.
		class RunLoop
		{
		public:
			static RunLoop& instance();
			void idle();
			// Handles pending window events only; returns how many were dispatched.
			int processEvents();
			// Paints what is dirty in every open frame.
			void redrawFrames();
		};

		// Handed to CFrame::open; carries the run loop the frame's window is served by.
		class FrameConfig : public IPlatformFrameConfig
		{
		public:
			RunLoop* runLoop = nullptr;
		};

		// Whether a display can be reached (opens the process's connection on first use).
		bool isDisplayAvailable();
		// The window id of an open frame's child window (0 when not open on X11).
		uint32_t getFrameWindow(CFrame* frame);
	}
}
