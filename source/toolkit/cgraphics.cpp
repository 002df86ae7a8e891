/*
 * Implements the cairo drawing layer. Colours parse from and print as hex strings. PNG bytes are
 * checked, then decoded into ARGB32 bitmaps that cache one shrunk copy. Fonts are matched through
 * Fontconfig into a process-wide face cache, and paths are recorded as operations replayed onto a
 * cairo context. CDrawContext wraps one cairo_t and keeps its own state (colours, line width,
 * font, global alpha, clip) with stacks for saved states and transforms; clips are held in device
 * pixels and rebuilt under the identity matrix whenever they change. Shape and text drawing ends
 * with the cairo path cleared, so no path carries over between calls.
 */
#include "cgraphics.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace q7gui
{
	const IdStringPtr kMsgTimer = "timer";

	// Accepts "#rrggbb" or "#rrggbbaa" with hex digits in either case; anything else returns false
	// and leaves out untouched, and alpha stays 255 when only six digits are given.
	bool CColor::fromString(const std::string& text, CColor& out)
	{
		if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
			return false;
		uint8_t v[4] = {0, 0, 0, 255};
		// Walks the digits in pairs: for "#ff8000" (size 7) i takes 0, 2 and 4, giving 255, 128
		// and 0, and the alpha slot keeps 255; with nine characters i also reaches 6 and fills
		// alpha.
		for (size_t i = 0; i + 1 < text.size(); i += 2)
		{
			int n = 0;
			for (size_t k = 1 + i; k < 3 + i; ++k)
			{
				const char c = text[k];
				int d;
				if (c >= '0' && c <= '9')
					d = c - '0';
				else if (c >= 'a' && c <= 'f')
					d = c - 'a' + 10;
				else if (c >= 'A' && c <= 'F')
					d = c - 'A' + 10;
				else
					return false;
				n = n * 16 + d;
			}
			v[i / 2] = static_cast<uint8_t>(n);
		}
		out = CColor(v[0], v[1], v[2], v[3]);
		return true;
	}

	// Always prints the eight-digit form, alpha included, in lower case; ten bytes hold the '#',
	// eight digits and the terminator, and the result parses back with fromString.
	std::string CColor::toString() const
	{
		char buf[10];
		snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", red, green, blue, alpha);
		return buf;
	}

	// ---------------------------------------------------------------- bitmaps

	namespace
	{
		// Cursor over the caller's PNG bytes for cairo's stream reader.
		struct PngReader
		{
			const uint8_t* data;
			size_t size;
			size_t pos;
		};

		// Copies exactly length bytes or fails; comparing length with the bytes left, rather than
		// adding to pos, cannot overflow because pos never passes size.
		cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
		{
			auto* r = static_cast<PngReader*>(closure);
			if (length > r->size - r->pos)
				return CAIRO_STATUS_READ_ERROR;
			memcpy(out, r->data + r->pos, length);
			r->pos += length;
			return CAIRO_STATUS_SUCCESS;
		}

		// Reads the four-byte big-endian integers PNG uses for the IHDR width and height.
		uint32_t readBigEndian(const uint8_t* p)
		{
			return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
		}

		// Pictures larger than this are refused before decoding.
		constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
	}

	// Rounds each side up and gives at least one pixel: a 10.2 by 0 request makes an 11 by 1
	// surface, and the stored size is that whole-pixel size.
	CBitmap::CBitmap(CCoord width, CCoord height)
	{
		const int w = std::max(1, int(std::ceil(width)));
		const int h = std::max(1, int(std::ceil(height)));
		m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
		m_width = w;
		m_height = h;
	}

	// Takes over the caller's reference to surface; the destructor releases it.
	CBitmap::CBitmap(cairo_surface_t* surface)
		: m_surface(surface)
	{
		m_width = cairo_image_surface_get_width(surface);
		m_height = cairo_image_surface_get_height(surface);
	}

	CBitmap::~CBitmap()
	{
		if (m_scaled)
			cairo_surface_destroy(m_scaled);
		if (m_surface)
			cairo_surface_destroy(m_surface);
	}

	// Checks the header before decoding so oversized pictures are refused without allocating: 33
	// bytes is the eight-byte signature plus the whole IHDR chunk (length, type, 13 data bytes,
	// CRC), with width at offset 16 and height at 20.
	CBitmap* CBitmap::createFromPng(const void* data, size_t size)
	{
		static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
		const auto* bytes = static_cast<const uint8_t*>(data);
		if (!data || size < 33 || memcmp(bytes, signature, 8) != 0 || memcmp(bytes + 12, "IHDR", 4) != 0)
			return nullptr;
		const uint64_t w = readBigEndian(bytes + 16), h = readBigEndian(bytes + 20);
		// Each side is capped at 32767, so the product fits easily in 64 bits; 8192 by 8192 is
		// exactly kMaxPixels and still passes, 8192 by 8193 is refused.
		if (w == 0 || h == 0 || w > 32767 || h > 32767 || w * h > kMaxPixels)
			return nullptr;
		PngReader reader{bytes, size, 0};
		// A truncated file makes readPng fail and the surface status reports it.
		cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
		// cairo returns an error surface rather than null, so it is destroyed before returning.
		if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
		{
			cairo_surface_destroy(s);
			return nullptr;
		}
		if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
		{
			// Opaque pictures come as RGB24: copy into ARGB32 so every bitmap is alike.
			cairo_surface_t* argb =
				cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
			cairo_t* cr = cairo_create(argb);
			cairo_set_source_surface(cr, s, 0, 0);
			// SOURCE replaces the fresh transparent pixels instead of blending over them.
			cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
			cairo_paint(cr);
			cairo_destroy(cr);
			cairo_surface_destroy(s);
			s = argb;
		}
		return new CBitmap(s);
	}

	// Keeps one shrunk copy: the same factor returns it, any other factor replaces it. The size
	// rounds up with one pixel at least, so a 100 by 40 bitmap at 0.5 gives 50 by 20; null when
	// there is no picture.
	cairo_surface_t* CBitmap::getScaledSurface(double scale)
	{
		if (!m_surface)
			return nullptr;
		if (m_scaled && m_scaledFactor == scale)
			return m_scaled;
		if (m_scaled)
			cairo_surface_destroy(m_scaled);
		const int w = std::max(1, int(std::ceil(m_width * scale)));
		const int h = std::max(1, int(std::ceil(m_height * scale)));
		m_scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
		cairo_t* cr = cairo_create(m_scaled);
		cairo_scale(cr, scale, scale);
		cairo_set_source_surface(cr, m_surface, 0, 0);
		// GOOD filtering is paid once here instead of on each repaint.
		cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint(cr);
		cairo_destroy(cr);
		m_scaledFactor = scale;
		return m_scaled;
	}

	// ---------------------------------------------------------------- fonts

	namespace
	{
		// Cache key: the family as given plus the bold and italic bits, ordered by family first.
		struct FaceKey
		{
			std::string family;
			int32_t style;
			bool operator<(const FaceKey& o) const { return family != o.family ? family < o.family : style < o.style; }
		};
		// A matched face and the family Fontconfig reported, empty when none.
		struct Face
		{
			cairo_font_face_t* face;
			std::string matched;
		};

		// Faces live for the whole process; fonts are matched on the GUI thread only.
		std::map<FaceKey, Face>& faceCache()
		{
			static std::map<FaceKey, Face> cache;
			return cache;
		}

		// Looks up or matches the face and caches it for good; std::map nodes never move, so the
		// returned reference stays valid across later insertions. Underline and strikethrough bits
		// are dropped from the key and share the plain face.
		const Face& findFace(const std::string& family, int32_t style)
		{
			const FaceKey key{family, style & (kBoldFace | kItalicFace)};
			auto& cache = faceCache();
			auto it = cache.find(key);
			if (it != cache.end())
				return it->second;
			// FcInit loads the configuration only the first time it is called.
			FcInit();
			FcPattern* pattern = FcPatternCreate();
			// An empty family asks for sans-serif; weight and slant follow the bold and italic
			// bits, and the substitutions fill in the rest before matching.
			FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
			FcPatternAddInteger(pattern, FC_WEIGHT, (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
			FcPatternAddInteger(pattern, FC_SLANT, (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
			FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
			FcDefaultSubstitute(pattern);
			FcResult result;
			FcPattern* match = FcFontMatch(nullptr, pattern, &result);
			FcPatternDestroy(pattern);
			Face face{nullptr, ""};
			if (match)
			{
				FcChar8* name = nullptr;
				if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
					face.matched = reinterpret_cast<const char*>(name);
				face.face = cairo_ft_font_face_create_for_pattern(match);
				FcPatternDestroy(match);
			}
			else
			{
				// Without a match a cairo toy face stands in, carrying over only the bold bit.
				face.face = cairo_toy_font_face_create(
					"sans-serif", CAIRO_FONT_SLANT_NORMAL, (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
			}
			return cache.emplace(key, face).first->second;
		}

		// Built-in fonts behind kSystemFont and the others; the pointers stay valid for the
		// process.
		CFontDesc g_systemFont("Arial", 12);
		CFontDesc g_normalFont("Arial", 12);
		CFontDesc g_normalFontBig("Arial", 14);
		CFontDesc g_normalFontSmall("Arial", 11);
	}

	CFontRef const kSystemFont = &g_systemFont;
	CFontRef const kNormalFont = &g_normalFont;
	CFontRef const kNormalFontBig = &g_normalFontBig;
	CFontRef const kNormalFontSmall = &g_normalFontSmall;

	// Resolves through the shared cache on each call; the size plays no part in the face.
	cairo_font_face_t* CFontDesc::getFontFace() const
	{
		return findFace(m_name, m_style).face;
	}

	// Empty when nothing matched or Fontconfig gave no family.
	UTF8String CFontDesc::getMatchedFamily() const
	{
		return findFace(m_name, m_style).matched;
	}

	// ---------------------------------------------------------------- paths

	void CGraphicsPath::apply(cairo_t* cr) const
	{
		cairo_new_path(cr);
		for (const Op& op : m_ops)
		{
			switch (op.kind)
			{
			case MoveTo: cairo_move_to(cr, op.p.x, op.p.y); break;
			// A line with no current point starts the subpath there instead.
			case LineTo:
				if (cairo_has_current_point(cr))
					cairo_line_to(cr, op.p.x, op.p.y);
				else
					cairo_move_to(cr, op.p.x, op.p.y);
				break;
			case Rect: cairo_rectangle(cr, op.r.left, op.r.top, op.r.getWidth(), op.r.getHeight()); break;
			// Both draw a unit circle under a translate and scale to the rectangle's centre and
			// half sizes; empty or inverted rectangles add nothing. The path keeps its shape after
			// cairo_restore because cairo stores path points in device space.
			case Ellipse:
			case Arc:
			{
				const double w = op.r.getWidth(), h = op.r.getHeight();
				if (w <= 0.0 || h <= 0.0)
					break;
				cairo_save(cr);
				cairo_translate(cr, op.r.left + w / 2.0, op.r.top + h / 2.0);
				cairo_scale(cr, w / 2.0, h / 2.0);
				// Degrees become radians; with y pointing down cairo_arc runs clockwise on screen,
				// so 0 to 90 clockwise sweeps from +x down to +y. A new sub path keeps an ellipse
				// apart from the previous point, while an arc is joined to it by a line.
				if (op.kind == Ellipse)
				{
					cairo_new_sub_path(cr);
					cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
					cairo_close_path(cr);
				}
				else if (op.clockwise)
					cairo_arc(cr, 0, 0, 1, op.a0 * M_PI / 180.0, op.a1 * M_PI / 180.0);
				else
					cairo_arc_negative(cr, 0, 0, 1, op.a0 * M_PI / 180.0, op.a1 * M_PI / 180.0);
				cairo_restore(cr);
				break;
			}
			case Close: cairo_close_path(cr); break;
			}
		}
	}

	// ---------------------------------------------------------------- context

	CDrawContext::CDrawContext(cairo_surface_t* surface)
		: m_cr(cairo_create(surface))
	{
		// The default font, and antialiasing off because drawMode starts at kAliasing.
		m_state.font = kNormalFont;
		applyAntialias();
	}

	CDrawContext::~CDrawContext()
	{
		// Only the cairo context is released; the surface is not owned.
		cairo_destroy(m_cr);
	}

	// cairo_matrix_init takes xx, yx, xy, yy, x0, y0, so m21 goes in as yx and m12 as xy.
	static void setCairoMatrix(cairo_t* cr, const CGraphicsTransform& t)
	{
		cairo_matrix_t m;
		cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
		cairo_set_matrix(cr, &m);
	}

	// Saves the current transform for popTransform, composes t with it and loads the result into
	// cairo.
	void CDrawContext::pushTransform(const CGraphicsTransform& t)
	{
		m_transformStack.push_back(m_transform);
		m_transform = m_transform * t;
		setCairoMatrix(m_cr, m_transform);
	}

	void CDrawContext::popTransform()
	{
		// An unmatched pop does nothing.
		if (m_transformStack.empty())
			return;
		m_transform = m_transformStack.back();
		m_transformStack.pop_back();
		setCairoMatrix(m_cr, m_transform);
	}

	// The base clip, in device pixels, bounds every later setClipRect and also becomes the current
	// clip.
	void CDrawContext::setBaseClip(const CRect& deviceRect)
	{
		m_baseClip = deviceRect;
		m_hasBaseClip = true;
		m_state.clip = deviceRect;
		m_state.hasClip = true;
		applyClip();
	}

	// Takes r in current user coordinates, maps it to device pixels and intersects it with the
	// base clip when there is one.
	void CDrawContext::setClipRect(const CRect& r)
	{
		CRect d = r;
		m_transform.transform(d);
		if (m_hasBaseClip)
			d.bound(m_baseClip);
		m_state.clip = d;
		m_state.hasClip = true;
		applyClip();
	}

	void CDrawContext::resetClipRect()
	{
		// Back to the base clip, or to no clip if none was set.
		m_state.hasClip = m_hasBaseClip;
		m_state.clip = m_baseClip;
		applyClip();
	}

	// Without a clip the whole target counts, read as an image surface; either way the rectangle
	// is mapped back into current user coordinates.
	CRect& CDrawContext::getClipRect(CRect& r) const
	{
		if (!m_state.hasClip)
		{
			cairo_surface_t* s = cairo_get_target(m_cr);
			r = CRect(0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
		}
		else
			r = m_state.clip;
		m_transform.inverse().transform(r);
		return r;
	}

	// cairo clips accumulate, so the old one is reset first; the stored rectangle is in device
	// pixels, so it is laid down under the identity matrix before the transform is reloaded.
	void CDrawContext::applyClip()
	{
		cairo_reset_clip(m_cr);
		if (!m_state.hasClip)
			return;
		cairo_identity_matrix(m_cr);
		cairo_new_path(m_cr);
		cairo_rectangle(m_cr, m_state.clip.left, m_state.clip.top, m_state.clip.getWidth(), m_state.clip.getHeight());
		cairo_clip(m_cr);
		setCairoMatrix(m_cr, m_transform);
	}

	void CDrawContext::saveGlobalState()
	{
		m_stateStack.push_back(m_state);
	}

	void CDrawContext::restoreGlobalState()
	{
		if (m_stateStack.empty())
			return;
		// The cairo clip lives outside State, so it is rebuilt only when the restored clip differs
		// from the current one.
		const bool clipChanged = m_stateStack.back().hasClip != m_state.hasClip || m_stateStack.back().clip != m_state.clip;
		m_state = m_stateStack.back();
		m_stateStack.pop_back();
		if (clipChanged)
			applyClip();
	}

	void CDrawContext::setFont(CFontRef font, CCoord size, int32_t style)
	{
		// Null falls back to kNormalFont; size 0 and style -1 mean the font's own size and style
		// when text is set up.
		m_state.font = font ? font : kNormalFont;
		m_state.fontSize = size;
		m_state.fontStyle = style;
	}

	void CDrawContext::setSourceColor(const CColor& c)
	{
		// Colour alpha is scaled by the global alpha: 128 under global alpha 0.5 gives about 0.25.
		cairo_set_source_rgba(m_cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * m_state.alpha);
	}

	void CDrawContext::applyAntialias()
	{
		// Follows the kAntiAliasing bit; called before each fill and stroke so draw mode changes
		// take effect.
		cairo_set_antialias(m_cr, (m_state.drawMode & kAntiAliasing) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
	}

	// Fills, then strokes, the path already built; fill_preserve keeps it for the stroke in the
	// combined style. The line width is set only when stroking.
	void CDrawContext::shapeStroke(CDrawStyle style)
	{
		applyAntialias();
		if (style == kDrawFilled || style == kDrawFilledAndStroked)
		{
			setSourceColor(m_state.fillColor);
			if (style == kDrawFilledAndStroked)
				cairo_fill_preserve(m_cr);
			else
				cairo_fill(m_cr);
		}
		if (style == kDrawStroked || style == kDrawFilledAndStroked)
		{
			setSourceColor(m_state.frameColor);
			cairo_set_line_width(m_cr, m_state.lineWidth);
			cairo_stroke(m_cr);
		}
		cairo_new_path(m_cr);
	}

	void CDrawContext::drawLine(const CPoint& a, const CPoint& b)
	{
		cairo_new_path(m_cr);
		cairo_move_to(m_cr, a.x, a.y);
		cairo_line_to(m_cr, b.x, b.y);
		shapeStroke(kDrawStroked);
	}

	void CDrawContext::drawRect(const CRect& r, CDrawStyle style)
	{
		cairo_new_path(m_cr);
		if (style == kDrawStroked)
		{
			// Keep the line inside the rectangle.
			const double h = m_state.lineWidth / 2.0;
			// A 0..10 rectangle with line width 2 becomes 1..9, so the stroke covers exactly
			// 0..10.
			cairo_rectangle(m_cr, r.left + h, r.top + h, r.getWidth() - 2 * h, r.getHeight() - 2 * h);
		}
		else
			cairo_rectangle(m_cr, r.left, r.top, r.getWidth(), r.getHeight());
		shapeStroke(style);
	}

	void CDrawContext::drawEllipse(const CRect& r, CDrawStyle style)
	{
		CGraphicsPath p;
		p.addEllipse(r);
		p.apply(m_cr);
		shapeStroke(style);
	}

	// Points are joined in order without closing: a stroked outline lacks its last edge unless the
	// first point is repeated, while a fill closes it. No points draws nothing.
	void CDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style)
	{
		cairo_new_path(m_cr);
		for (size_t i = 0; i < points.size(); ++i)
		{
			if (i == 0)
				cairo_move_to(m_cr, points[i].x, points[i].y);
			else
				cairo_line_to(m_cr, points[i].x, points[i].y);
		}
		shapeStroke(style);
	}

	// CLEAR makes the rectangle transparent; save and restore put the operator back.
	void CDrawContext::clearRect(const CRect& r)
	{
		cairo_save(m_cr);
		cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
		cairo_rectangle(m_cr, r.left, r.top, r.getWidth(), r.getHeight());
		cairo_fill(m_cr);
		cairo_restore(m_cr);
	}

	// Null does nothing. The fill rule matters only for fills and is set back to winding so later
	// fills are unaffected.
	void CDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode)
	{
		if (!path)
			return;
		path->apply(m_cr);
		cairo_set_fill_rule(m_cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
		shapeStroke(mode == kPathStroked ? kDrawStroked : kDrawFilled);
		cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
	}

	// Stops go in as given, their alpha scaled by the global alpha; start and end are in current
	// user coordinates. The pattern stays the cairo source after it is released here, until
	// another colour is set.
	void CDrawContext::fillLinearGradient(
		CGraphicsPath* path, const CGradient& gradient, const CPoint& start, const CPoint& end, bool evenOdd)
	{
		if (!path)
			return;
		cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
		for (const auto& stop : gradient.getColorStops())
		{
			const CColor& c = stop.color;
			cairo_pattern_add_color_stop_rgba(
				pattern, stop.offset, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * m_state.alpha);
		}
		applyAntialias();
		path->apply(m_cr);
		cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
		cairo_set_source(m_cr, pattern);
		cairo_fill(m_cr);
		cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
		cairo_pattern_destroy(pattern);
	}

	// Clips to dest and places the bitmap so its pixel at offset lands on dest's top left corner;
	// a null bitmap, no surface or an empty dest draws nothing, and restore undoes the clip,
	// matrix and source.
	void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha)
	{
		if (!bitmap || !bitmap->getSurface() || dest.isEmpty())
			return;
		cairo_save(m_cr);
		cairo_new_path(m_cr);
		cairo_rectangle(m_cr, dest.left, dest.top, dest.getWidth(), dest.getHeight());
		cairo_clip(m_cr);
		// When the picture is drawn shrunk, draw a copy shrunk once to the device scale:
		// resampling a large picture on every repaint costs far more.
		const double scale = std::sqrt(std::abs(m_transform.m11 * m_transform.m22 - m_transform.m12 * m_transform.m21));
		const bool axisAligned = m_transform.m12 == 0.0 && m_transform.m21 == 0.0;
		if (axisAligned && scale < 0.99 && scale > 0.0)
		{
			cairo_surface_t* scaled = bitmap->getScaledSurface(scale);
			// Translate first, then undo the scale, so each pixel of the shrunk copy lands on one
			// device pixel and bilinear filtering is enough.
			cairo_translate(m_cr, dest.left - offset.x, dest.top - offset.y);
			cairo_scale(m_cr, 1.0 / scale, 1.0 / scale);
			cairo_set_source_surface(m_cr, scaled, 0, 0);
			cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_BILINEAR);
		}
		else
		{
			cairo_set_source_surface(m_cr, bitmap->getSurface(), dest.left - offset.x, dest.top - offset.y);
			// Otherwise the original is drawn directly, FAST for kLow quality and GOOD for the
			// rest.
			cairo_pattern_set_filter(
				cairo_get_source(m_cr), m_quality == BitmapInterpolationQuality::kLow ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
		}
		cairo_paint_with_alpha(m_cr, alpha * m_state.alpha);
		cairo_restore(m_cr);
	}

	// Uses the same face and size as drawString: the state style if set, else the font's, and the
	// state size if positive, else the font's. Returns the pen advance, not the ink width, and
	// leaves that face and size on the context.
	CCoord CDrawContext::getStringWidth(const UTF8String& text)
	{
		CFontRef font = m_state.font ? m_state.font : kNormalFont;
		const int32_t style = m_state.fontStyle >= 0 ? m_state.fontStyle : font->getStyle();
		// Only the name and style reach the face lookup, so size 0 is enough.
		CFontDesc desc(font->getName(), 0, style);
		cairo_set_font_face(m_cr, desc.getFontFace());
		cairo_set_font_size(m_cr, m_state.fontSize > 0 ? m_state.fontSize : font->getSize());
		cairo_text_extents_t e;
		cairo_text_extents(m_cr, text.c_str(), &e);
		return e.x_advance;
	}

	// Hinting is off for glyphs and metrics, so glyphs sit at unhinted positions; these options
	// stay on the context. The text takes the font colour.
	void CDrawContext::drawString(const UTF8String& text, const CPoint& baseline, bool antialias)
	{
		if (text.empty())
			return;
		CFontRef font = m_state.font ? m_state.font : kNormalFont;
		const int32_t style = m_state.fontStyle >= 0 ? m_state.fontStyle : font->getStyle();
		CFontDesc desc(font->getName(), 0, style);
		cairo_set_font_face(m_cr, desc.getFontFace());
		cairo_set_font_size(m_cr, m_state.fontSize > 0 ? m_state.fontSize : font->getSize());
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
		cairo_set_font_options(m_cr, options);
		cairo_font_options_destroy(options);
		setSourceColor(m_state.fontColor);
		cairo_move_to(m_cr, baseline.x, baseline.y);
		cairo_show_text(m_cr, text.c_str());
		cairo_new_path(m_cr);
	}

	void CDrawContext::drawString(const UTF8String& text, const CRect& rect, CHoriTxtAlign align, bool antialias)
	{
		if (text.empty())
			return;
		CFontRef font = m_state.font ? m_state.font : kNormalFont;
		const CCoord size = m_state.fontSize > 0 ? m_state.fontSize : font->getSize();
		const CCoord width = getStringWidth(text);
		// Baseline at the vertical middle plus half the font size, less one: a rect 20 high at top
		// 0 with size 12 gives 15. Text is not clipped to rect and may run past it.
		CPoint p(rect.left, rect.top + rect.getHeight() / 2.0 + size / 2.0 - 1.0);
		if (align == kRightText)
			p.x = rect.right - width;
		else if (align == kCenterText)
			p.x = rect.left + (rect.getWidth() - width) / 2.0;
		drawString(text, p, antialias);
	}
}
