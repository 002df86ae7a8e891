// The panel toolkit's drawing costs on a 2560 × 1440 tree of 300 views resembling the front
// panel (pictured backgrounds, filmstrip knobs, buttons, labels, menus): a full redraw at
// zoom 1 and 0.4, the redraw of one changed knob (its rectangle drawn and copied out), and
// an idle call when nothing changed.

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/helpers.h"
#include "toolkit/ccontrols.h"
#include "toolkit/vstbridge/linuxaeffguieditor.h"

using namespace q7gui;

namespace
{
	// The callback paints the picture, guitest::makePng encodes it and guitest::bitmapFromPng
	// loads it back; Panel releases each returned bitmap with forget once the views have been
	// given it.
	CBitmap* makeBitmap(int w, int h, const std::function<void(cairo_t*)>& paint)
	{
		return guitest::bitmapFromPng(guitest::makePng(w, h, paint));
	}

	// A diagonal gradient, shifted by hue, under 200 translucent circles whose centres step by 137
	// and 71 modulo the size; for example, circle 3 sits at (411 % w, 213 % h) with radius 8.
	void texture(cairo_t* cr, int w, int h, double hue)
	{
		cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
		cairo_pattern_add_color_stop_rgb(p, 0, 0.1, 0.12 + hue, 0.15);
		cairo_pattern_add_color_stop_rgb(p, 1, 0.25, 0.2, 0.3 + hue);
		cairo_set_source(cr, p);
		cairo_paint(cr);
		cairo_pattern_destroy(p);
		for (int i = 0; i < 200; ++i)
		{
			cairo_set_source_rgba(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 0.3);
			cairo_arc(cr, (i * 137) % w, (i * 71) % h, 5 + i % 40, 0, 2 * M_PI);
			cairo_fill(cr);
		}
	}

	// The panel: 300 views.
	struct Panel
	{
		// Owned by the Panel and released with forget in the destructor.
		CFrame* frame;
		// Kept so BM_OneDirtyKnob can change one knob and redraw only it.
		std::vector<CAnimKnob*> knobs;
		CFontDesc arial{"Arial", 36, kBoldFace};
		CFontDesc gadugi{"Gadugi", 39, kBoldFace};
		// Counts every view added, frame excluded, and is reported as the "views" counter.
		int views = 0;

		// The frame is the panel's size times zoom, rounded, and its transform scales the drawing,
		// so all children keep 2560 × 1440 coordinates; at zoom 0.4 the frame is 1024 × 576.
		Panel(VSTGUIEditorInterface* editor, double zoom)
			: frame(new CFrame(CRect(0, 0, std::round(2560 * zoom), std::round(1440 * zoom)), editor))
		{
			frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
			CBitmap* background = makeBitmap(2560, 1440, [](cairo_t* cr) { texture(cr, 2560, 1440, 0.0); });
			CBitmap* page = makeBitmap(2063, 517, [](cairo_t* cr) { texture(cr, 2063, 517, 0.1); });
			// There are 63 knob frames stacked 150 pixels apart, and the pointer turns from 135°
			// to 405° in 62 steps; frame 31 points at 270°.
			CBitmap* strip = makeBitmap(150, 150 * 63,
				[](cairo_t* cr)
				{
					for (int k = 0; k < 63; ++k)
					{
						cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 1);
						cairo_arc(cr, 75, 75 + 150 * k, 60, 0, 2 * M_PI);
						cairo_fill(cr);
						cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
						const double a = (135 + 270 * k / 62.0) * M_PI / 180;
						cairo_move_to(cr, 75, 75 + 150 * k);
						cairo_line_to(cr, 75 + 55 * cos(a), 75 + 150 * k + 55 * sin(a));
						cairo_set_line_width(cr, 8);
						cairo_stroke(cr);
					}
				});
			// There are two 87-pixel frames, grey above and green below, which is why the kick
			// buttons below are given 87 as the height of one frame.
			CBitmap* button = makeBitmap(215, 174,
				[](cairo_t* cr)
				{
					guitest::fillRect(cr, 0.4, 0.4, 0.4, 4, 4, 207, 79);
					guitest::fillRect(cr, 0.2, 0.7, 0.3, 4, 91, 207, 79);
				});
			CBitmap* glyph = makeBitmap(39, 50, [](cairo_t* cr) { guitest::fillRect(cr, 0.1, 0.2, 0.1, 5, 5, 29, 40); });

			auto* root = new CViewContainer(CRect(0, 0, 2560, 1440));
			root->setBackground(background);
			frame->addView(root);
			++views;
			auto* lcd = new CViewContainer(CRect(863.5, 447.8, 1494.5, 576.8));
			lcd->setTransparency(true);
			root->addView(lcd);
			++views;
			for (int i = 0; i < 32; ++i, ++views)
			{
				// The cells form two rows of 16 glyphs; cell 17 sits at x 39 in the lower row, at
				// y 66.905.
				auto* cell = new CView(CRect(39 * (i % 16), i < 16 ? 12.095 : 66.905, 39 * (i % 16) + 39, (i < 16 ? 12.095 : 66.905) + 50));
				cell->setBackground(glyph);
				cell->setTransparency(true);
				lcd->addView(cell);
			}
			auto* edit = new CViewContainer(CRect(230.5, 864.5, 2293.5, 1381.5));
			edit->setBackground(page);
			root->addView(edit);
			++views;
			for (int i = 0; i < 64; ++i)
			{
				// There are four rows of 16 knobs, each with a value label over the same
				// rectangle. Values i/63 spread the knobs across the whole strip.
				const CRect r(420 + (i % 16) * 100.5, 10 + (i / 16) * 125.3, 570 + (i % 16) * 100.5, 160 + (i / 16) * 125.3);
				auto* knob = new CAnimKnob(r, nullptr, i, strip);
				// This must equal the 150-pixel frame pitch of the strip, or the knob shows slices
				// of two frames.
				knob->setHeightOfOneImage(150);
				knob->setValue(float(i) / 63.0f);
				edit->addView(knob);
				knobs.push_back(knob);
				auto* value = new CTextLabel(r, "+" + std::to_string(i));
				value->setFont(&arial);
				value->setTransparency(true);
				value->setMouseEnabled(false);
				edit->addView(value);
				views += 2;
			}
			for (int i = 0; i < 40; ++i)
			{
				const CRect r(40 + (i % 10) * 250.3, 120 + (i / 10) * 150.7, 255 + (i % 10) * 250.3, 207 + (i / 10) * 150.7);
				auto* kick = new CKickButton(r, nullptr, 100 + i, 87, button);
				root->addView(kick);
				auto* caption = new CTextLabel(r, i % 2 ? "EDIT" : "PLAY");
				caption->setFont(&gadugi);
				caption->setFontColor(CColor(255, 255, 255, 0xDC));
				caption->setTransparency(true);
				caption->setMouseEnabled(false);
				root->addView(caption);
				views += 2;
			}
			for (int i = 0; i < 32; ++i, ++views)
			{
				const CRect r(550 + (i / 8) * 378.25, 48 + (i % 8) * 57.75, 928.25 + (i / 8) * 378.25, 105.75 + (i % 8) * 57.75);
				auto* name = new CTextLabel(r, "IA-" + std::to_string(i % 8 + 1) + "  Voice " + std::to_string(i));
				name->setFont(&gadugi);
				name->setHoriAlign(kLeftText);
				name->setTransparency(true);
				root->addView(name);
			}
			for (int i = 0; i < 25; ++i, ++views)
			{
				const CRect r(40 + (i % 5) * 240, 800 + (i / 5) * 60, 277.5 + (i % 5) * 240, 855 + (i / 5) * 60);
				auto* menu = new COptionMenu(r);
				menu->setFont(&arial);
				menu->setTransparency(true);
				for (const char* t : {"Poly 1", "Poly 2", "Solo"})
					menu->addEntry(t);
				root->addView(menu);
			}
			// Every view has now been given its bitmap, so the references handed back by
			// makeBitmap are dropped.
			for (CBitmap* b : {background, page, strip, button, glyph})
				b->forget();
		}
		~Panel() { frame->forget(); }
	};

	// The back buffer and the window's copy of it.
	struct Buffers
	{
		cairo_surface_t* back;
		std::vector<uint8_t> window;
		int w, h;
		explicit Buffers(CFrame* frame)
			: w(int(frame->getWidth()))
			, h(int(frame->getHeight()))
		{
			// The back buffer has the frame's pixel size. window holds its copy at 4 bytes a
			// pixel; at zoom 0.4 that is 1024 × 576 × 4 = 2,359,296 bytes.
			back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
			window.resize(size_t(w) * h * 4);
		}
		~Buffers() { cairo_surface_destroy(back); }

		// Draws the dirty rectangles and copies them out row by row; returns the pixels drawn.
		double paint(CFrame* frame, const std::vector<CRect>& rects)
		{
			double pixels = 0;
			{
				CDrawContext context(back);
				for (const CRect& r : rects)
				{
					frame->drawFramePart(context, r);
					pixels += r.getWidth() * r.getHeight();
				}
			}
			// Cairo requires a flush before the image data is read directly.
			cairo_surface_flush(back);
			const int stride = cairo_image_surface_get_stride(back);
			const unsigned char* data = cairo_image_surface_get_data(back);
			for (const CRect& r : rects)
			{
				// Rows are copied using the surface stride, which may exceed w × 4. Coordinates
				// are truncated to int, so the rectangles must lie inside the buffer.
				for (int y = int(r.top); y < int(r.bottom); ++y)
					memcpy(window.data() + (size_t(y) * w + size_t(r.left)) * 4, data + size_t(y) * stride + size_t(r.left) * 4,
						size_t(r.getWidth()) * 4);
			}
			return pixels;
		}
	};

	void BM_FullRedraw(benchmark::State& state)
	{
		const double zoom = state.range(0) / 100.0;
		Panel panel(nullptr, zoom);
		Buffers buffers(panel.frame);
		const CRect all(0, 0, buffers.w, buffers.h);
		// A first full paint outside the timed loop warms up the drawing path.
		buffers.paint(panel.frame, {all});
		for (auto _ : state)
			buffers.paint(panel.frame, {all});
		state.counters["views"] = panel.views;
		state.counters["pixels"] = all.getWidth() * all.getHeight();
	}
	BENCHMARK(BM_FullRedraw)->Arg(100)->Arg(40)->Unit(benchmark::kMillisecond);

	void BM_OneDirtyKnob(benchmark::State& state)
	{
		const double zoom = state.range(0) / 100.0;
		Panel panel(nullptr, zoom);
		Buffers buffers(panel.frame);
		// After the full paint, the dirty region is taken and thrown away, so the loop sees only
		// what the knob's changes mark.
		buffers.paint(panel.frame, {CRect(0, 0, buffers.w, buffers.h)});
		panel.frame->takeDirtyRegion();
		CAnimKnob* knob = panel.knobs[20];
		double pixels = 0;
		int i = 0;
		for (auto _ : state)
		{
			// The value changes on every iteration, with i = 1 giving 1/63 and i = 63 giving 0, so
			// the knob always has something to redraw.
			knob->setValue(float(++i % 63) / 63.0f);
			panel.frame->idle();
			pixels = buffers.paint(panel.frame, panel.frame->takeDirtyRegion());
		}
		// The knob's rectangle in frame pixels, made integral, so it can be compared with the
		// pixels the dirty region actually drew.
		CRect knobPixels = knob->getViewSize();
		knob->getGlobalTransform().transform(knobPixels);
		knobPixels.makeIntegral();
		state.counters["pixels"] = pixels;
		state.counters["knobPixels"] = knobPixels.getWidth() * knobPixels.getHeight();
	}
	BENCHMARK(BM_OneDirtyKnob)->Arg(100)->Arg(40)->Unit(benchmark::kMicrosecond);

	void BM_IdleNothingDirty(benchmark::State& state)
	{
		// The editor gets the frame so that editor.idle reaches it. setFrame(nullptr) at the end
		// detaches the frame before the Panel releases it.
		LinuxAEffGUIEditor editor(nullptr);
		Panel panel(&editor, 0.4);
		editor.setFrame(panel.frame);
		Buffers buffers(panel.frame);
		buffers.paint(panel.frame, {CRect(0, 0, buffers.w, buffers.h)});
		panel.frame->takeDirtyRegion();
		for (auto _ : state)
			editor.idle();
		// This is 1 if the idle calls left anything to redraw; a 0 confirms the timed loop
		// measured idling with nothing dirty.
		state.counters["dirty"] = panel.frame->hasDirtyRegion() ? 1 : 0;
		editor.setFrame(nullptr);
	}
	BENCHMARK(BM_IdleNothingDirty)->Unit(benchmark::kMicrosecond);
}
