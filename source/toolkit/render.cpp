/*
 * Renders views off-screen into cairo image surfaces and reads pixels back from them. renderView
 * attaches the view for a moment to a throwaway CFrame whose transform maps the view's rectangle
 * onto the image at the given zoom. renderTemplateToPng parses a description, creates a template's
 * view and passes it through renderView and writePng. getPixel reads one pixel and undoes cairo's
 * premultiplied alpha.
 */
#include "render.h"

#include <cairo.h>
#include <cmath>

#include "cframe.h"
#include "uidescription.h"

namespace q7gui
{
	cairo_surface_t* renderView(CView* view, double zoom)
	{
		// Writing !(zoom > 0.0) also rejects NaN.
		if (!view || !(zoom > 0.0))
			return nullptr;
		const CRect& size = view->getViewSize();
		// A 100 × 40 view at zoom 1.5 gives a 150 × 60 image; a very small zoom is clamped to at
		// least 1 pixel.
		const int w = std::max(1, int(std::lround(size.getWidth() * zoom)));
		const int h = std::max(1, int(std::lround(size.getHeight() * zoom)));
		auto* frame = new CFrame(CRect(0, 0, w, h), nullptr);
		// The translation comes first so the view's top-left corner lands at the image origin
		// before scaling.
		frame->setTransform(CGraphicsTransform().translate(-size.left, -size.top).scale(zoom, zoom));
		// An extra reference keeps the caller's reference valid across the attach here and the
		// detach below.
		view->remember();
		frame->addView(view);
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
		{
			// The scope ends the draw context before the surface is flushed and returned.
			CDrawContext context(surface);
			frame->drawFramePart(context, CRect(0, 0, w, h));
		}
		cairo_surface_flush(surface);
		frame->removeView(view, true);
		frame->forget();
		return surface;
	}

	bool writePng(cairo_surface_t* surface, const std::string& path)
	{
		return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
	}

	bool renderTemplateToPng(
		const void* xml, size_t size, const std::string& templateName, double zoom, const std::string& pngPath, std::string* error)
	{
		auto setError = [&](const std::string& e)
		{
			if (error)
				*error = e;
			return false;
		};
		Xml::MemoryContentProvider provider(xml, size);
		UIDescription description(&provider);
		if (!description.parse())
			return setError("the description does not parse: " + description.getErrorMessage());
		CView* view = description.createView(templateName.c_str());
		if (!view)
			return setError("no template named " + templateName);
		cairo_surface_t* surface = renderView(view, zoom);
		// Releases the reference from createView whether or not rendering succeeded.
		view->forget();
		if (!surface)
			return setError("nothing to draw");
		const bool ok = writePng(surface, pngPath);
		cairo_surface_destroy(surface);
		return ok ? true : setError("cannot write " + pngPath);
	}

	CColor getPixel(cairo_surface_t* surface, int x, int y)
	{
		if (!surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface))
			return kTransparentCColor;
		cairo_surface_flush(surface);
		const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
		// ARGB32 stores each pixel as a native-endian 32-bit word with alpha in the top byte.
		const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
		const uint32_t a = v >> 24;
		// Un-premultiplies with rounding: with a = 128 and a stored channel of 64, (64·255 + 64) /
		// 128 = 128.
		auto un = [a](uint32_t c) { return uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
		return CColor(un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), uint8_t(a));
	}
}
