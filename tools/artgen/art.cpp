// The artwork: a dark late-1980s synthesizer panel with light grey print, green as the one
// accent colour (value arcs, active buttons, the lit LCD), and colour-coded membrane buttons.

#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace artgen
{
	namespace
	{
		constexpr double Pi = 3.14159265358979323846;

		struct Rgb
		{
			double r, g, b;
		};

		// Splits 0xRRGGBB into components from 0 to 1: 0xFF8000 gives (1, 128/255, 0). Bits above
		// the low 24 are ignored.
		Rgb hex(unsigned v)
		{
			return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
		}

		// Palette.
		const Rgb PanelTop = hex(0x2D3036);
		const Rgb PanelBottom = hex(0x222429);
		const Rgb PagePlate = hex(0x26292E);
		const Rgb Ink = hex(0xC3C9D1);
		const Rgb HeadingInk = hex(0xE4E8EC);
		const Rgb Rule = hex(0x4A5058);
		const Rgb Outline = hex(0x3C4149);
		const Rgb Accent = hex(0x27D35F);
		const Rgb Recess = hex(0x111316);
		const Rgb BrowserCell = hex(0x697180);

		// The family that every text() and textWidth() call selects.
		const char* const PrintFont = "Liberation Sans";

		void setRgb(cairo_t* cr, Rgb c, double a = 1.0)
		{
			cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
		}

		// Linear blend: t = 0 gives a, t = 1 gives b. Blending toward white or black lightens or
		// darkens a colour, as the buttons and browser cells do.
		Rgb mix(Rgb a, Rgb b, double t)
		{
			return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
		}

		// Starts a new sub-path so no line joins the previous current point, then traces the
		// corners clockwise from top-right. r must not exceed half the width or height, or the
		// arcs cross.
		void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
		{
			cairo_new_sub_path(cr);
			cairo_arc(cr, x + w - r, y + r, r, -Pi / 2, 0);
			cairo_arc(cr, x + w - r, y + h - r, r, 0, Pi / 2);
			cairo_arc(cr, x + r, y + h - r, r, Pi / 2, Pi);
			cairo_arc(cr, x + r, y + r, r, Pi, 3 * Pi / 2);
			cairo_close_path(cr);
		}

		void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0)
		{
			// The gradient runs from y0 to y1 and is flat across. cairo_set_source takes its own
			// reference, so the pattern can be destroyed at once. The source then applies to
			// whatever is filled or stroked next.
			cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
			cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
			cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
			cairo_set_source(cr, p);
			cairo_pattern_destroy(p);
		}

		enum class Align
		{
			Left,
			Centre,
			Right
		};

		// Selects the font and size on the context as a side effect, which text() relies on for
		// the show_text that follows. Returns the advance, not the ink width.
		double textWidth(cairo_t* cr, const std::string& s, double size, bool bold = true)
		{
			cairo_select_font_face(cr, PrintFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
			cairo_set_font_size(cr, size);
			cairo_text_extents_t e;
			cairo_text_extents(cr, s.c_str(), &e);
			return e.x_advance;
		}

		// Text with its baseline at y; x is the left edge, centre or right edge.
		void text(cairo_t* cr, const std::string& s, double x, double y, double size, Rgb colour, Align align = Align::Centre,
			bool bold = true, double alpha = 1.0)
		{
			// Centred text at x = 100 with width 40 starts at 80; right-aligned it starts at 60.
			const double w = textWidth(cr, s, size, bold);
			double left = x;
			if (align == Align::Centre)
				left = x - w / 2;
			else if (align == Align::Right)
				left = x - w;
			setRgb(cr, colour, alpha);
			cairo_move_to(cr, left, y);
			cairo_show_text(cr, s.c_str());
		}

		// Owns the cairo context for one ARGB32 surface, which starts fully transparent. The
		// destructor frees only the context; take() hands the surface to the Bitmap.
		struct Canvas
		{
			cairo_surface_t* surface;
			cairo_t* cr;

			Canvas(int w, int h)
			{
				surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
				cr = cairo_create(surface);
			}
			~Canvas() { cairo_destroy(cr); }
			Bitmap take(const std::string& name)
			{
				// Flushes pending drawing into the pixel data before the surface is handed over.
				cairo_surface_flush(surface);
				return {name, surface};
			}
		};

		// A 13-pixel head lit from the upper left by an offset radial gradient, with a slightly
		// slanted slot across it.
		void screw(cairo_t* cr, double cx, double cy)
		{
			cairo_arc(cr, cx, cy, 13, 0, 2 * Pi);
			cairo_pattern_t* p = cairo_pattern_create_radial(cx - 4, cy - 5, 1, cx, cy, 13);
			cairo_pattern_add_color_stop_rgb(p, 0, 0.62, 0.64, 0.67);
			cairo_pattern_add_color_stop_rgb(p, 1, 0.25, 0.26, 0.28);
			cairo_set_source(cr, p);
			cairo_fill(cr);
			cairo_pattern_destroy(p);
			cairo_set_line_width(cr, 3);
			cairo_set_source_rgb(cr, 0.15, 0.16, 0.17);
			cairo_move_to(cr, cx - 8, cy - 3);
			cairo_line_to(cr, cx + 8, cy + 3);
			cairo_stroke(cr);
		}

		// A recessed area: darker fill, a shadow along the top edge, a light lower rim.
		void recess(cairo_t* cr, double x, double y, double w, double h, double r, Rgb fill)
		{
			roundedRect(cr, x, y, w, h, r);
			setRgb(cr, fill);
			// The path is kept after the fill and serves as the clip, so the 10-pixel shadow
			// gradient stays inside the shape; restore removes the clip.
			cairo_fill_preserve(cr);
			cairo_save(cr);
			cairo_clip(cr);
			cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + 10);
			cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
			cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
			cairo_set_source(cr, p);
			cairo_paint(cr);
			cairo_pattern_destroy(p);
			cairo_restore(cr);
			// Stroked half a pixel inside so the 1-pixel line covers whole pixels.
			roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
			cairo_set_line_width(cr, 1);
			cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
			cairo_stroke(cr);
		}

		// A faint grid of fifths, the segments of the envelope's shape.
		void envelopeGrid(cairo_t* cr, double x, double y, double w, double h)
		{
			// Four vertical lines at fifths and three horizontal lines at quarters, inset 6 from
			// the edges, all stroked in one go.
			cairo_set_line_width(cr, 1);
			cairo_set_source_rgba(cr, Accent.r, Accent.g, Accent.b, 0.12);
			for (int i = 1; i < 5; ++i)
			{
				// Rounding plus 0.5 puts each 1-pixel line on a pixel centre: for x 0 and w 500
				// the first vertical line sits at 100.5.
				const double gx = std::round(x + w * i / 5) + 0.5;
				cairo_move_to(cr, gx, y + 6);
				cairo_line_to(cr, gx, y + h - 6);
			}
			for (int i = 1; i < 4; ++i)
			{
				const double gy = std::round(y + h * i / 4) + 0.5;
				cairo_move_to(cr, x + 6, gy);
				cairo_line_to(cr, x + w - 6, gy);
			}
			cairo_stroke(cr);
		}

		// plate is the colour under the item, used to paint the gap behind a group's title.
		void printItem(cairo_t* cr, const Printed& it, Rgb plate)
		{
			switch (it.kind)
			{
			// Captions are size 21 with the baseline 7.5 below the item's centre, which puts the
			// letters about mid-height.
			case Print::Caption: text(cr, it.text, it.x + it.w / 2, it.y + it.h / 2 + 7.5, 21, Ink); break;
			case Print::Heading:
			{
				const double cy = it.y + it.h / 2;
				const double tw = textWidth(cr, it.text, 22);
				text(cr, it.text, it.x + it.w / 2, cy + 8, 22, HeadingInk);
				setRgb(cr, Rule);
				cairo_set_line_width(cr, 2);
				// The rules stop 12 pixels short of the title on each side. For an item 200 wide
				// at x 0 with a title 80 wide, the left rule runs from 0 to 48 and the right from
				// 152 to 200; a side is skipped when the title leaves no room.
				const double gapL = it.x + it.w / 2 - tw / 2 - 12;
				const double gapR = it.x + it.w / 2 + tw / 2 + 12;
				if (gapL > it.x)
				{
					cairo_move_to(cr, it.x, cy);
					cairo_line_to(cr, gapL, cy);
				}
				if (gapR < it.x + it.w)
				{
					cairo_move_to(cr, gapR, cy);
					cairo_line_to(cr, it.x + it.w, cy);
				}
				cairo_stroke(cr);
				break;
			}
			case Print::Group:
			{
				roundedRect(cr, it.x + 1, it.y + 1, it.w - 2, it.h - 2, 14);
				setRgb(cr, Outline);
				cairo_set_line_width(cr, 2);
				cairo_stroke(cr);
				if (!it.text.empty())
				{
					const double tw = textWidth(cr, it.text, 22);
					const double cx = it.x + it.w / 2;
					// A 6-pixel band in the plate colour covers the outline under the title, so
					// the title breaks the frame.
					cairo_rectangle(cr, cx - tw / 2 - 12, it.y - 2, tw + 24, 6);
					setRgb(cr, plate);
					cairo_fill(cr);
					text(cr, it.text, cx, it.y + 9, 22, HeadingInk);
				}
				break;
			}
			// Fields and both screen kinds are recesses that differ in radius and fill; the grid
			// screen adds the envelope grid on top.
			case Print::Field: recess(cr, it.x, it.y, it.w, it.h, 8, Recess); break;
			case Print::Screen: recess(cr, it.x, it.y, it.w, it.h, 10, hex(0x0C0E10)); break;
			case Print::GridScreen:
				recess(cr, it.x, it.y, it.w, it.h, 10, hex(0x0C0E10));
				envelopeGrid(cr, it.x, it.y, it.w, it.h);
				break;
			case Print::Cell:
			{
				roundedRect(cr, it.x, it.y, it.w, it.h, 6);
				// The cell's gradient runs from 6% lighter at the top to 6% darker at the bottom.
				verticalGradient(cr, it.y, it.y + it.h, mix(BrowserCell, {1, 1, 1}, 0.06), mix(BrowserCell, {0, 0, 0}, 0.06));
				cairo_fill(cr);
				break;
			}
			}
		}

		// Fills a plate-sized canvas with PagePlate, prints each item over it, and passes the same
		// colour so group title gaps match the fill.
		Bitmap drawPage(const Plate& plate)
		{
			Canvas c(plate.w, plate.h);
			setRgb(c.cr, PagePlate);
			cairo_paint(c.cr);
			for (const auto& it : plate.items)
				printItem(c.cr, it, PagePlate);
			return c.take(plate.bitmap);
		}

		Bitmap drawBackground(const Plate& plate)
		{
			Canvas c(2560, 1440);
			cairo_t* cr = c.cr;
			// 2560 x 1440, the template's size. Layers are painted in order, so later steps cover
			// earlier ones.
			verticalGradient(cr, 0, 1440, PanelTop, PanelBottom);
			cairo_paint(cr);

			// Header: a thin accent band and the model line.
			cairo_rectangle(cr, 0, 0, 2560, 6);
			cairo_set_source_rgb(cr, 0.07, 0.075, 0.085);
			cairo_fill(cr);
			// Two accent lines, at y 150 and 157, underline the header.
			cairo_rectangle(cr, 0, 150, 2560, 3);
			setRgb(cr, Accent, 0.85);
			cairo_fill(cr);
			cairo_rectangle(cr, 0, 157, 2560, 1);
			setRgb(cr, Accent, 0.35);
			cairo_fill(cr);
			text(cr, "MULTI-SOURCE DIGITAL SYNTHESIZER", 230, 100, 30, HeadingInk, Align::Left);
			text(cr, "2 / 4 SOURCES  \xC2\xB7  256 WAVEFORMS  \xC2\xB7  768 SINGLES", 2294, 100, 24, Ink, Align::Right, true, 0.8);

			// Screws in three corners: top left, top right and bottom left.
			screw(cr, 40, 40);
			screw(cr, 2520, 40);
			screw(cr, 40, 1400);

			// Source-mix pad: a round well with a cross and the numbers of the sources it fades.
			const double px = 440, py = 517;
			// A shadow circle 3 pixels lower and 2 larger goes down first; the well of radius 160
			// is filled over it.
			cairo_arc(cr, px, py + 3, 162, 0, 2 * Pi);
			cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
			cairo_fill(cr);
			cairo_arc(cr, px, py, 160, 0, 2 * Pi);
			{
				cairo_pattern_t* p = cairo_pattern_create_radial(px, py - 40, 20, px, py, 160);
				cairo_pattern_add_color_stop_rgb(p, 0, 0.13, 0.14, 0.155);
				cairo_pattern_add_color_stop_rgb(p, 1, 0.075, 0.08, 0.09);
				cairo_set_source(cr, p);
				// fill_preserve keeps the circle for the outline stroke that follows.
				cairo_fill_preserve(cr);
				cairo_pattern_destroy(p);
			}
			setRgb(cr, Outline);
			cairo_set_line_width(cr, 3);
			cairo_stroke(cr);
			cairo_set_line_width(cr, 2);
			setRgb(cr, Rule, 0.8);
			cairo_move_to(cr, px - 140, py);
			cairo_line_to(cr, px + 140, py);
			cairo_move_to(cr, px, py - 140);
			cairo_line_to(cr, px, py + 140);
			cairo_stroke(cr);
			const double dash[2] = {6, 8};
			cairo_set_dash(cr, dash, 2, 0);
			cairo_arc(cr, px, py, 123, 0, 2 * Pi);
			setRgb(cr, Accent, 0.35);
			cairo_stroke(cr);
			// Passing no dashes restores solid lines, so only the ring at radius 123 is dashed.
			cairo_set_dash(cr, nullptr, 0, 0);
			// The numbers 1 to 4 sit above, below, left and right of the well.
			text(cr, "1", px, py - 172, 24, HeadingInk);
			text(cr, "2", px, py + 196, 24, HeadingInk);
			text(cr, "3", px - 186, py + 9, 24, HeadingInk);
			text(cr, "4", px + 186, py + 9, 24, HeadingInk);

			// LCD: a bevelled bezel around the glass; the glass itself is dark until the backlight is on.
			roundedRect(cr, 728, 324, 896, 376, 20);
			verticalGradient(cr, 324, 700, hex(0x3A3E45), hex(0x1A1C20));
			cairo_fill(cr);
			roundedRect(cr, 740, 335, 872, 358, 14);
			cairo_set_source_rgb(cr, 0.05, 0.055, 0.06);
			cairo_fill(cr);
			// The glass is 847 x 336, the size of display_light, so that bitmap can cover it
			// exactly.
			roundedRect(cr, 752.5, 345.8, 847, 336, 10);
			verticalGradient(cr, 345.8, 681.8, hex(0x27301F), hex(0x1A2115));
			cairo_fill(cr);

			// Plates behind the page buttons and the four source columns.
			roundedRect(cr, 728, 705, 472, 133, 14);
			cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
			cairo_fill(cr);
			text(cr, "PAGE", 964, 727.5, 21, Ink);
			for (int i = 0; i < 4; ++i)
			{
				// Four plates 239 wide at a step of 245 leave 6-pixel gaps, starting at x 1330.5.
				roundedRect(cr, 1330.5 + 245 * i, 705, 239, 133, 14);
				cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
				cairo_fill(cr);
			}

			// Logo: the product name in the area the logo hot spot covers.
			{
				const double lx = 1682, ly = 403, lw = 612;
				cairo_save(cr);
				cairo_select_font_face(cr, PrintFont, CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
				cairo_set_font_size(cr, 190);
				cairo_text_extents_t e;
				cairo_text_extents(cr, "Q7r", &e);
				// Centres the ink rather than the text origin: subtracting x_bearing moves the
				// glyphs' left edge to where the centring puts it.
				const double tx = lx + (lw - e.width) / 2 - e.x_bearing;
				const double ty = ly + 158;
				// Three bars 11 pixels apart under the name, with alpha 0.9, 0.6 and 0.3.
				for (int s = 0; s < 3; ++s)
				{
					cairo_rectangle(cr, lx + 40, ly + 196 + 11 * s, lw - 80, 4);
					setRgb(cr, Accent, 0.9 - 0.3 * s);
					cairo_fill(cr);
				}
				// A half-transparent black copy offset by (4, 5) is drawn first as a shadow, then
				// the gradient-filled text on top.
				cairo_move_to(cr, tx + 4, ty + 5);
				cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
				cairo_show_text(cr, "Q7r");
				cairo_move_to(cr, tx, ty);
				verticalGradient(cr, ly + 30, ty, hex(0xF2F4F6), hex(0xA9B0B9));
				cairo_show_text(cr, "Q7r");
				// Restore brings back the upright font and the earlier source for what follows.
				cairo_restore(cr);
				text(cr, "DIGITAL  SYNTHESIZER", lx + lw / 2, ly + 258, 28, HeadingInk);
			}

			// The recess the pages sit in.
			roundedRect(cr, 218, 852, 2088, 542, 18);
			cairo_set_source_rgb(cr, 0.06, 0.065, 0.07);
			cairo_fill(cr);

			// Background items get the midpoint of the panel gradient as their plate, since the
			// real colour under them changes with height.
			for (const auto& it : plate.items)
				printItem(cr, it, mix(PanelTop, PanelBottom, 0.5));
			return c.take("background");
		}

		Bitmap drawDisplayLight()
		{
			Canvas c(847, 336);
			cairo_t* cr = c.cr;
			roundedRect(cr, 0, 0, 847, 336, 10);
			// The radial gradient's inner circle sits slightly below the middle, and its outer
			// radius of 520 reaches past every corner.
			cairo_pattern_t* p = cairo_pattern_create_radial(423, 190, 40, 423, 168, 520);
			cairo_pattern_add_color_stop_rgb(p, 0, 0.70, 0.88, 0.44);
			cairo_pattern_add_color_stop_rgb(p, 0.6, 0.58, 0.80, 0.36);
			cairo_pattern_add_color_stop_rgb(p, 1, 0.40, 0.62, 0.24);
			cairo_set_source(cr, p);
			cairo_fill(cr);
			cairo_pattern_destroy(p);
			// A faint reflection band across the upper glass.
			cairo_move_to(cr, 0, 0);
			cairo_line_to(cr, 520, 0);
			cairo_line_to(cr, 300, 336);
			cairo_line_to(cr, 0, 336);
			cairo_close_path(cr);
			cairo_set_source_rgba(cr, 1, 1, 1, 0.05);
			cairo_fill(cr);
			return c.take("display_light");
		}

		// The frame of the LCD's viewing area and the shadow it casts on the glass.
		Bitmap drawDisplayShadow()
		{
			Canvas c(668, 170);
			cairo_t* cr = c.cr;
			const double w = 668, h = 170;
			// With the even-odd rule, the outer rectangle minus the inner rounded one is filled,
			// leaving a 6-pixel frame. The rule is then set back to winding for later fills.
			cairo_rectangle(cr, 0, 0, w, h);
			roundedRect(cr, 6, 6, w - 12, h - 12, 8);
			cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
			cairo_set_source_rgba(cr, 0.05, 0.09, 0.03, 0.22);
			cairo_fill(cr);
			cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
			for (int i = 0; i < 10; ++i) // soft inner shadow, strongest at the top and left
			{
				// Alpha falls by 0.01 per pixel, from 0.10 at the edge to 0.01 nine pixels in. The
				// top and left strips overlap at the corner, which gets both.
				const double a = 0.10 * (1.0 - i / 10.0);
				cairo_set_source_rgba(cr, 0.04, 0.08, 0.02, a);
				cairo_rectangle(cr, 6, 6 + i, w - 12, 1);
				cairo_rectangle(cr, 6 + i, 6, 1, h - 12);
				cairo_fill(cr);
			}
			return c.take("display_panelshadow");
		}

		// Two Bézier curves run from the bottom point at cy + 0.9 s up to a dip at cy - 0.35 s,
		// mirrored about cx; s scales the whole shape.
		void heart(cairo_t* cr, double cx, double cy, double s)
		{
			cairo_move_to(cr, cx, cy + s * 0.9);
			cairo_curve_to(cr, cx - s * 1.4, cy, cx - s * 0.8, cy - s * 1.1, cx, cy - s * 0.35);
			cairo_curve_to(cr, cx + s * 0.8, cy - s * 1.1, cx + s * 1.4, cy, cx, cy + s * 0.9);
			cairo_close_path(cr);
		}

		Bitmap drawDonate()
		{
			Canvas c(195, 60);
			cairo_t* cr = c.cr;
			// A radius of 28 is half the 56-pixel height, so both ends are full semicircles.
			roundedRect(cr, 2, 2, 191, 56, 28);
			verticalGradient(cr, 2, 58, hex(0x3A3F46), hex(0x23262B));
			cairo_fill_preserve(cr);
			setRgb(cr, Accent, 0.9);
			cairo_set_line_width(cr, 2.5);
			cairo_stroke(cr);
			heart(cr, 38, 31, 11);
			setRgb(cr, Accent);
			cairo_fill(cr);
			text(cr, "DONATE", 112, 39, 24, HeadingInk);
			return c.take("btn_donate_SM");
		}

		Bitmap drawThrottle()
		{
			Canvas c(74, 74);
			cairo_t* cr = c.cr;
			// A shadow disc 3 pixels lower and 2 larger sits under the 32-radius knob.
			cairo_arc(cr, 37, 39, 34, 0, 2 * Pi);
			cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
			cairo_fill(cr);
			cairo_arc(cr, 37, 36, 32, 0, 2 * Pi);
			// The highlight's centre is offset up and to the left of the knob's centre.
			cairo_pattern_t* p = cairo_pattern_create_radial(30, 26, 3, 37, 36, 32);
			cairo_pattern_add_color_stop_rgb(p, 0, 0.82, 0.84, 0.86);
			cairo_pattern_add_color_stop_rgb(p, 1, 0.38, 0.40, 0.43);
			cairo_set_source(cr, p);
			cairo_fill(cr);
			cairo_pattern_destroy(p);
			cairo_arc(cr, 37, 36, 22, 0, 2 * Pi);
			cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
			cairo_set_line_width(cr, 2);
			cairo_stroke(cr);
			cairo_arc(cr, 37, 36, 7, 0, 2 * Pi);
			setRgb(cr, Accent);
			cairo_fill(cr);
			return c.take("sourcemixthrottle");
		}

		Bitmap drawResizeGrip()
		{
			Canvas c(122, 100);
			cairo_t* cr = c.cr;
			cairo_set_line_width(cr, 3);
			// Four diagonals from the bottom edge to the right edge, each 20 longer than the last;
			// for k = 1 the line runs from (98, 96) to (118, 76). Each dark line has a light one 4
			// pixels further in, which makes a groove.
			for (int k = 1; k <= 4; ++k)
			{
				const double d = 20.0 * k;
				cairo_move_to(cr, 118 - d, 96);
				cairo_line_to(cr, 118, 96 - d);
				cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
				cairo_stroke(cr);
				cairo_move_to(cr, 118 - d + 4, 96);
				cairo_line_to(cr, 118, 96 - d + 4);
				cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
				cairo_stroke(cr);
			}
			return c.take("resize");
		}

		// A membrane button: normal state in the upper half, pressed state in the lower half.
		Bitmap drawButton(const std::string& name, int w, int h, Rgb colour)
		{
			// The canvas is twice the height: the normal frame at oy = 0 and the pressed frame at
			// oy = h. This matches the description's height-of-one-image of h.
			Canvas c(w, 2 * h);
			cairo_t* cr = c.cr;
			// The radius is h/6 capped at 12, so both 87 and 74 give 12; only faces under 72 high
			// get rounder corners relative to their size.
			const double r = std::min(12.0, h / 6.0);
			for (int pressed = 0; pressed < 2; ++pressed)
			{
				const double oy = pressed * h;
				// The pressed face sinks 2 pixels, loses the drop shadow and the highlight, and
				// darkens more toward its bottom (0.35 instead of 0.22).
				const double sink = pressed ? 2 : 0;
				if (!pressed)
				{
					roundedRect(cr, 5, oy + 8, w - 10, h - 9, r);
					cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
					cairo_fill(cr);
				}
				// The face sits a little below the middle, where the caption's letters stand.
				roundedRect(cr, 4, oy + 5 + sink, w - 8, h - 9, r);
				// The normal face's top is 14% lighter than the colour; the pressed face's top is
				// the plain colour.
				const Rgb top = mix(colour, {1, 1, 1}, pressed ? 0.0 : 0.14);
				const Rgb bottom = mix(colour, {0, 0, 0}, pressed ? 0.35 : 0.22);
				verticalGradient(cr, oy + 5 + sink, oy + h - 4 + sink, top, bottom);
				cairo_fill_preserve(cr);
				cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
				cairo_set_line_width(cr, 1.5);
				cairo_stroke(cr);
				if (!pressed)
				{
					roundedRect(cr, 6, oy + 7, w - 12, h - 13, r - 2);
					cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
					cairo_set_line_width(cr, 1.5);
					cairo_stroke(cr);
				}
			}
			return c.take(name);
		}

		// Knob of 150 x 150: value arc from 135 degrees over 270, a dark cap for the value text,
		// a pointer notch on the rim. The two lightings differ in where the light falls on the rim.
		void drawKnobFrame(cairo_t* cr, double oy, double value, bool lightFromTop)
		{
			const double cx = 75, cy = oy + 77; // the value text's letters stand a little low
			const double start = 135.0 * Pi / 180.0, range = 270.0 * Pi / 180.0;
			// Cairo angles grow clockwise because y points down, so value 0 points lower left (135
			// degrees), 0.5 straight up (270), and 1 lower right (405). The shadow below falls 4
			// lower for top light and 2 higher otherwise.
			const double angle = start + range * value;

			// shadow
			cairo_arc(cr, cx, cy + (lightFromTop ? 4 : -2), 56, 0, 2 * Pi);
			cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
			cairo_fill(cr);

			// arc track and value arc
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
			cairo_set_line_width(cr, 7);
			cairo_arc(cr, cx, cy, 66, start, start + range);
			cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
			cairo_stroke(cr);
			// At value 0 only the dark track is drawn.
			if (value > 0)
			{
				cairo_arc(cr, cx, cy, 66, start, angle);
				setRgb(cr, Accent);
				cairo_stroke(cr);
			}
			// Caps go back to butt so the rim and cap fills are unaffected.
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

			// rim with lighting
			cairo_arc(cr, cx, cy, 55, 0, 2 * Pi);
			cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - 55, 0, cy + 55);
			const Rgb lit = hex(0x6C727B), dark = hex(0x2A2D32);
			// Top-lit knobs shade from light to dark going down, bottom-lit ones the reverse.
			const Rgb a = lightFromTop ? lit : dark, b = lightFromTop ? dark : lit;
			cairo_pattern_add_color_stop_rgb(p, 0, a.r, a.g, a.b);
			cairo_pattern_add_color_stop_rgb(p, 1, b.r, b.g, b.b);
			cairo_set_source(cr, p);
			cairo_fill(cr);
			cairo_pattern_destroy(p);

			// cap
			cairo_arc(cr, cx, cy, 45, 0, 2 * Pi);
			cairo_pattern_t* q = cairo_pattern_create_linear(0, cy - 45, 0, cy + 45);
			cairo_pattern_add_color_stop_rgb(q, 0, 0.16, 0.17, 0.19);
			cairo_pattern_add_color_stop_rgb(q, 1, 0.11, 0.115, 0.13);
			cairo_set_source(cr, q);
			cairo_fill(cr);
			cairo_pattern_destroy(q);

			// pointer notch across the rim
			cairo_set_line_width(cr, 5);
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
			// The notch runs from radius 46 to 56, across the rim between the cap (45) and the
			// rim's edge (55).
			cairo_move_to(cr, cx + 46 * std::cos(angle), cy + 46 * std::sin(angle));
			cairo_line_to(cr, cx + 56 * std::cos(angle), cy + 56 * std::sin(angle));
			cairo_set_source_rgb(cr, 0.95, 0.96, 0.97);
			cairo_stroke(cr);
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
		}

		Bitmap drawKnobStrip(const std::string& name, bool lightFromTop)
		{
			// 63 frames of 150 make a 9450-pixel strip. Frame k shows value k / 62, so frame 0 is
			// empty, 31 is half and 62 is full.
			constexpr int Frames = 63;
			Canvas c(150, 150 * Frames);
			for (int k = 0; k < Frames; ++k)
				drawKnobFrame(c.cr, 150.0 * k, k / double(Frames - 1), lightFromTop);
			return c.take(name);
		}

		Bitmap drawMenuFrame(const std::string& name, int w, int h)
		{
			Canvas c(w, h);
			cairo_t* cr = c.cr;
			// A recess inset 1 with an outline, plus a drop-down triangle 17 pixels from the right
			// edge, centred vertically.
			recess(cr, 1, 1, w - 2, h - 2, 8, Recess);
			roundedRect(cr, 2, 2, w - 4, h - 4, 7);
			setRgb(cr, Outline);
			cairo_set_line_width(cr, 2);
			cairo_stroke(cr);
			const double tx = w - 17, ty = h / 2.0;
			cairo_move_to(cr, tx - 7, ty - 4);
			cairo_line_to(cr, tx + 7, ty - 4);
			cairo_line_to(cr, tx, ty + 5);
			cairo_close_path(cr);
			setRgb(cr, Accent, 0.8);
			cairo_fill(cr);
			return c.take(name);
		}

		// One LCD character: every dot of the 5 x 8 matrix is faintly visible, lit dots dark.
		Bitmap drawGlyph(int index)
		{
			Canvas c(39, 50);
			cairo_t* cr = c.cr;
			const char* const* rows = glyphRows(index);
			for (int row = 0; row < 8; ++row)
			{
				for (int col = 0; col < 5; ++col)
				{
					const bool on = rows[row][col] == '#';
					// Dots are 6 x 5 at a pitch of 7 across and 6 down, so the last column ends at
					// x 36 and the last row at y 48 of the 39 x 50 cell. A dot is lit where its
					// row string has '#'.
					cairo_rectangle(cr, 2 + 7 * col, 1 + 6 * row, 6, 5);
					cairo_set_source_rgba(cr, 0.05, 0.10, 0.03, on ? 0.88 : 0.07);
					cairo_fill(cr);
				}
			}
			return c.take(glyphBitmapName(index));
		}
	}

	// Draws, in order, the background, five fixed pictures, one bitmap per layout page, eight
	// buttons, two knob strips, five menu frames and g_glyphCount glyphs. Button names come from
	// the bmp constants.
	std::vector<Bitmap> drawAll(const Layout& layout)
	{
		std::vector<Bitmap> out;
		out.push_back(drawBackground(layout.panel));
		out.push_back(drawDisplayLight());
		out.push_back(drawDisplayShadow());
		out.push_back(drawDonate());
		out.push_back(drawThrottle());
		out.push_back(drawResizeGrip());
		for (const auto& page : layout.pages)
			out.push_back(drawPage(page));
		const Rgb grey = hex(0x5E636B), green = hex(0x2FB35A), red = hex(0xC9433B);
		// The three small buttons share a size and differ only in colour, so swapping one bitmap
		// for another on a view keeps its geometry.
		out.push_back(drawButton(bmp::smallGrey, 215, 87, grey));
		out.push_back(drawButton(bmp::smallGreen, 215, 87, green));
		out.push_back(drawButton(bmp::smallRed, 215, 87, red));
		out.push_back(drawButton(bmp::largeGrey, 297, 87, grey));
		out.push_back(drawButton(bmp::largeGreen, 297, 87, green));
		out.push_back(drawButton(bmp::arrow, 105, 87, grey));
		out.push_back(drawButton(bmp::step, 190, 87, grey));
		out.push_back(drawButton(bmp::coarseStep, 74, 74, grey));
		out.push_back(drawKnobStrip(bmp::knobTop, true));
		out.push_back(drawKnobStrip(bmp::knobBottom, false));
		// The names keep fractional sizes, but canvases are whole pixels, rounded as 237,5 to 238
		// and 224,8 to 225.
		out.push_back(drawMenuFrame("optionmenu_box_168,5x73,4", 168, 73));
		out.push_back(drawMenuFrame("optionmenu_box_390x55", 390, 55));
		out.push_back(drawMenuFrame("optionmenu_box_193,01x55", 193, 55));
		out.push_back(drawMenuFrame("optionmenu_box_237,5x55", 238, 55));
		out.push_back(drawMenuFrame("optionmenu_box_224,8x55", 225, 55));
		for (int k = 0; k < g_glyphCount; ++k)
			out.push_back(drawGlyph(k));
		return out;
	}
}
