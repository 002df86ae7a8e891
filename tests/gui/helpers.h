#pragma once

// Shared helpers of the toolkit tests: pictures made on the fly, a frame without a display,
// listeners that record what they are told.

#include <cairo.h>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/ccontrols.h"
#include "toolkit/cframe.h"
#include "toolkit/render.h"

namespace guitest
{
	using namespace q7gui;

	// A PNG of w × h pixels; `paint` draws into it.
	inline std::vector<uint8_t> makePng(int w, int h, const std::function<void(cairo_t*)>& paint)
	{
		cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
		cairo_t* cr = cairo_create(s);
		paint(cr);
		cairo_destroy(cr);
		std::vector<uint8_t> bytes;
		cairo_surface_write_to_png_stream(
			s,
			[](void* closure, const unsigned char* data, unsigned int length)
			{
				auto* out = static_cast<std::vector<uint8_t>*>(closure);
				out->insert(out->end(), data, data + length);
				return CAIRO_STATUS_SUCCESS;
			},
			&bytes);
		cairo_surface_destroy(s);
		return bytes;
	}

	// Fills the rectangle (x, y, w, h) with one colour.
	inline void fillRect(cairo_t* cr, double red, double green, double blue, double x, double y, double w, double h)
	{
		cairo_set_source_rgb(cr, red, green, blue);
		cairo_rectangle(cr, x, y, w, h);
		cairo_fill(cr);
	}

	// A filmstrip of `frames` frames of w × h, frame k filled with grey level k (red = k, green = 255 - k).
	inline std::vector<uint8_t> makeFilmstrip(int w, int h, int frames)
	{
		return makePng(w, h * frames,
			[&](cairo_t* cr)
			{
				for (int k = 0; k < frames; ++k)
					fillRect(cr, k / 255.0, (255 - k) / 255.0, 0.5, 0, k * h, w, h);
			});
	}

	// A kick button's two frames of w × h: red above (released), green below (pressed).
	inline std::vector<uint8_t> makeKickPng(int w, int h)
	{
		return makePng(w, 2 * h,
			[&](cairo_t* cr)
			{
				fillRect(cr, 1, 0, 0, 0, 0, w, h);
				fillRect(cr, 0, 1, 0, 0, h, w, h);
			});
	}

	inline std::string base64(const std::vector<uint8_t>& bytes)
	{
		static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string out;
		size_t i = 0;
		for (; i + 2 < bytes.size(); i += 3)
		{
			const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
			for (int k = 18; k >= 0; k -= 6)
				out += table[(v >> k) & 63];
			if (out.size() % 77 == 76)
				out += "\n    ";
		}
		if (i < bytes.size())
		{
			uint32_t v = uint32_t(bytes[i]) << 16;
			if (i + 1 < bytes.size())
				v |= uint32_t(bytes[i + 1]) << 8;
			out += table[(v >> 18) & 63];
			out += table[(v >> 12) & 63];
			out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
			out += '=';
		}
		return out;
	}

	inline CBitmap* bitmapFromPng(const std::vector<uint8_t>& png)
	{
		return CBitmap::createFromPng(png.data(), png.size());
	}

	// Records every report of the controls it listens to.
	struct RecordingListener : IControlListener
	{
		std::vector<float> values;
		std::vector<CControl*> controls;
		int begins = 0;
		int ends = 0;
		void valueChanged(CControl* c) override
		{
			values.push_back(c->getValue());
			controls.push_back(c);
		}
		void controlBeginEdit(CControl*) override { ++begins; }
		void controlEndEdit(CControl*) override { ++ends; }
	};

	// An editor whose knob mode and size answer the test chooses.
	struct TestEditor : VSTGUIEditorInterface
	{
		int32_t knobMode = -1;
		bool allowSize = true;
		std::vector<int32_t> begins, ends;
		int32_t getKnobMode() const override { return knobMode; }
		void beginEdit(int32_t index) override { begins.push_back(index); }
		void endEdit(int32_t index) override { ends.push_back(index); }
		bool beforeSizeChange(const CRect&, const CRect&) override { return allowSize; }
	};

	// A frame of the design size shown at `zoom`, without a window.
	struct HeadlessFrame
	{
		TestEditor editor;
		CFrame* frame;
		HeadlessFrame(double width, double height, double zoom = 1.0)
			: frame(new CFrame(CRect(0, 0, std::round(width * zoom), std::round(height * zoom)), &editor))
		{
			frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
		}
		~HeadlessFrame() { frame->forget(); }

		// Events in window pixels.
		CMouseEventResult down(double x, double y, int32_t buttons = kLButton) { return frame->platformOnMouseDown(CPoint(x, y), buttons); }
		CMouseEventResult move(double x, double y, int32_t buttons = kLButton)
		{
			return frame->platformOnMouseMoved(CPoint(x, y), buttons);
		}
		CMouseEventResult up(double x, double y, int32_t buttons = kLButton) { return frame->platformOnMouseUp(CPoint(x, y), buttons); }
		int32_t key(int32_t character, unsigned char virt = 0, unsigned char modifier = 0, const std::string& text = "")
		{
			KeyCode k{};
			k.character = character;
			k.virt = virt;
			k.modifier = modifier;
			const int32_t r = frame->platformOnKeyDown(k, text);
			frame->platformOnKeyUp(k);
			return r;
		}
		// Draws the whole frame and returns the picture (caller destroys it).
		cairo_surface_t* render()
		{
			const int w = int(frame->getWidth()), h = int(frame->getHeight());
			cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
			{
				CDrawContext c(s);
				frame->drawFramePart(c, CRect(0, 0, w, h));
			}
			cairo_surface_flush(s);
			return s;
		}
	};

	// A settable clock for the run loop's timers, restored on destruction.
	struct VirtualClock
	{
		uint64_t now = 1000;
		VirtualClock()
		{
			RunLoop::instance().setClock([this] { return now; });
		}
		~VirtualClock() { RunLoop::instance().setClock({}); }
		void advance(uint64_t ms, uint64_t step = 1)
		{
			for (uint64_t t = 0; t < ms; t += step)
			{
				now += step;
				RunLoop::instance().processTimers();
			}
		}
	};
}
