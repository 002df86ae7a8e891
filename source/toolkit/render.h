#pragma once

// Headless rendering: view trees and UI description templates to pictures, without a display.

#include <cstddef>
#include <string>

#include "cview.h"

namespace q7gui
{
	// Draws `view` (not attached anywhere) scaled by `zoom` into a new ARGB32 image of
	// round(size × zoom) pixels. The caller destroys the surface.
	cairo_surface_t* renderView(CView* view, double zoom);

	bool writePng(cairo_surface_t* surface, const std::string& path);

	// Parses the description in `xml`, creates `templateName` and writes it at `zoom` as a PNG.
	// On failure returns false and says why in `error`.
	bool renderTemplateToPng(const void* xml, size_t size, const std::string& templateName, double zoom, const std::string& pngPath,
		std::string* error = nullptr);

	// The colour of the pixel at (x, y) of an ARGB32 image, un-premultiplied.
	CColor getPixel(cairo_surface_t* surface, int x, int y);
}
