#pragma once

// The panel's pictures, drawn with cairo at the pixel sizes the description states.

#include <cairo.h>

#include <string>
#include <vector>

#include "layout.h"

namespace artgen
{
	struct Bitmap
	{
		std::string name;
		cairo_surface_t* surface; // owned
	};

	// Every bitmap of the description, in document order.
	std::vector<Bitmap> drawAll(const Layout& layout);
}
