// Cost of opening the editor's UI description: the XML parse and the decoding of every picture.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstring>

#include "ui/uiDescriptionDoc.h"

#ifdef Q7R_BENCH_GUI
#include "toolkit/uidescription.h"
#endif

namespace
{
	struct PngSource
	{
		const std::string* bytes;
		size_t pos;
	};

	cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
	{
		auto& src = *static_cast<PngSource*>(closure);
		if (src.pos + length > src.bytes->size())
			return CAIRO_STATUS_READ_ERROR;
		std::memcpy(data, src.bytes->data() + src.pos, length);
		src.pos += length;
		return CAIRO_STATUS_SUCCESS;
	}

	// The document itself, read with expat and cairo: the floor under any toolkit's reader.
	void BM_UiDescriptionParseAndDecode(benchmark::State& state)
	{
		size_t pixels = 0;
		for (auto _ : state)
		{
			const uitest::Document doc = uitest::parseEmbedded();
			if (!doc.error.empty())
			{
				state.SkipWithError(doc.error.c_str());
				return;
			}
			pixels = 0;
			for (const auto& b : doc.root->child("bitmaps")->children)
			{
				const std::string png = uitest::decodeBase64(b->child("data")->text);
				PngSource src{&png, 0};
				cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &src);
				pixels += static_cast<size_t>(cairo_image_surface_get_width(s)) * cairo_image_surface_get_height(s);
				cairo_surface_destroy(s);
			}
		}
		state.counters["documentBytes"] = k1editor::getDataSize_uiXml();
		state.counters["pixels"] = static_cast<double>(pixels);
	}
	BENCHMARK(BM_UiDescriptionParseAndDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

#ifdef Q7R_BENCH_GUI
	// What the editor pays when it opens: the panel toolkit parses the description and creates the
	// template's views, which decodes every picture they use.
	void BM_UiDescriptionOpenWithToolkit(benchmark::State& state)
	{
		for (auto _ : state)
		{
			q7gui::Xml::MemoryContentProvider provider(k1editor::getData_uiXml(), k1editor::getDataSize_uiXml());
			q7gui::UIDescription description(&provider);
			if (!description.parse())
			{
				state.SkipWithError(description.getErrorMessage().c_str());
				return;
			}
			q7gui::CView* root = description.createView("Q7r");
			if (!root)
			{
				state.SkipWithError("no template Q7r");
				return;
			}
			root->forget();
		}
	}
	BENCHMARK(BM_UiDescriptionOpenWithToolkit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif
}
