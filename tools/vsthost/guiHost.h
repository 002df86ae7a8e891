// vsthost gui: the plug-in's editor in a window of its own, idled at about 30 Hz.
#pragma once

#include <cstdio>
#include <string>

namespace vsthost
{

	struct GuiOptions
	{
		std::string plugin;
		// How long the editor stays open; below 0: until its window is closed.
		double seconds = -1;
		// A PNG of the window, taken just before the editor closes.
		std::string screenshot;
		// The zoom the editor opens with (0.25 to 1); 0 keeps the plug-in's own.
		double zoom = 0;
	};

	// False when this build of vsthost has no X11 support (the 32-bit build).
	bool guiAvailable();

	// Runs the editor; `report` gets vsthost's own lines. Returns an exit code of supervisor.h.
	int runGui(const GuiOptions& options, std::FILE* report);

	// The editor size kept in a bank chunk of the Q7r layout (version 2, a 20-byte editor record):
	// sets its right and bottom to width and height. False when the chunk has another layout.
	bool setEditorSizeInChunk(std::string& chunk, int width, int height);

} // namespace vsthost
