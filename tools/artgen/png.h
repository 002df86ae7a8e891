#pragma once

#include <cairo.h>

#include <string>

namespace artgen
{
	// The surface as an RGBA PNG file; false on failure.
	bool encodePng(cairo_surface_t* surface, std::string& out);
}
