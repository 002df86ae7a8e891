#pragma once

#include <cairo.h>

#include <string>

namespace artgen
{
	// The surface as a PNG file (RGB when every pixel is opaque, RGBA otherwise); false on failure.
	bool encodePng(cairo_surface_t* surface, std::string& out);
}
