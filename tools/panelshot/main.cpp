// panelshot: the front panel drawn offscreen, as a build of the plug-in draws it, and the
// comparison of two such pictures (the 32-bit build's panel against the 64-bit one's).
//
//   panelshot draw PAGE OUT.png [--zoom Z]
//       draws the panel of a new instrument at zoom Z (default 0.4, the size a host opens) after
//       its display's start-up greeting; PAGE is play, or edit (source 1's edit page)
//   panelshot compare A.png B.png [--step N] [--share F]
//       passes when the pictures have the same size, at most the share F (default 0.001) of
//       their pixels differ at all, and none by more than N (default 16) in any colour channel
//
// Exit status: 0 passed, 1 failed, 2 bad usage.

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/cframe.h"
#include "toolkit/cvstguitimer.h"
#include "toolkit/render.h"
#include "ui/editor/editorFixture.h"

namespace
{
	int usage(const char* why)
	{
		fprintf(stderr,
			"panelshot: %s\n"
			"usage: panelshot draw play|edit OUT.png [--zoom Z]\n"
			"       panelshot compare A.png B.png [--step N] [--share F]\n",
			why);
		return 2;
	}

	// The number after option `name` at argv[i + 1], within [low, high].
	bool number(int argc, char** argv, int& i, double low, double high, double& value)
	{
		if (i + 1 >= argc)
			return false;
		char* end = nullptr;
		value = strtod(argv[++i], &end);
		return end && !*end && value >= low && value <= high;
	}

	int draw(const std::string& page, const std::string& path, double zoom)
	{
		// The display's start-up sequence runs on the panel's timers: a clock of our own takes it
		// to its end at once, the same for every build.
		uint64_t clock = 0;
		q7gui::RunLoop::instance().setClock([&clock] { return clock; });
		int status = 0;
		{
			uitest::EditorFixture panel;
			const double w = K1Editor::DesignWidth * zoom, h = K1Editor::DesignHeight * zoom;
			panel.open(q7gui::CRect(0, 0, w, h));
			if (page == "edit")
				panel.editor->setActiveSource(0);
			for (; clock < 3500; clock += 10)
				q7gui::RunLoop::instance().processTimers();

			q7gui::CFrame* frame = panel.editor->getFrame();
			const q7gui::CRect size = frame->getViewSize();
			cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(size.getWidth()), int(size.getHeight()));
			{
				q7gui::CDrawContext context(s);
				frame->drawFramePart(context, size);
			}
			cairo_surface_flush(s);
			if (!q7gui::writePng(s, path))
			{
				fprintf(stderr, "panelshot: cannot write %s\n", path.c_str());
				status = 1;
			}
			else
				printf("panelshot: the %s page at zoom %g, %d x %d, in %s\n", page.c_str(), zoom, cairo_image_surface_get_width(s),
					cairo_image_surface_get_height(s), path.c_str());
			cairo_surface_destroy(s);
		}
		q7gui::RunLoop::instance().setClock(nullptr);
		return status;
	}

	cairo_surface_t* load(const std::string& path)
	{
		cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
		if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
		{
			fprintf(stderr, "panelshot: cannot read %s: %s\n", path.c_str(), cairo_status_to_string(cairo_surface_status(s)));
			cairo_surface_destroy(s);
			return nullptr;
		}
		return s;
	}

	bool sameShape(cairo_surface_t* a, cairo_surface_t* b)
	{
		return cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
			cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b) &&
			cairo_image_surface_get_format(a) == cairo_image_surface_get_format(b);
	}

	int compare(const std::string& pathA, const std::string& pathB, int maxStep, double maxShare)
	{
		cairo_surface_t* a = load(pathA);
		cairo_surface_t* b = load(pathB);
		int status = 1;
		if (a && b && !sameShape(a, b))
			fprintf(stderr, "panelshot: %s and %s differ in size or format\n", pathA.c_str(), pathB.c_str());
		else if (a && b)
		{
			const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
			const int strideA = cairo_image_surface_get_stride(a), strideB = cairo_image_surface_get_stride(b);
			const unsigned char* pa = cairo_image_surface_get_data(a);
			const unsigned char* pb = cairo_image_surface_get_data(b);
			long differing = 0;
			int largest = 0;
			for (int y = 0; y < h; ++y)
				for (int x = 0; x < w; ++x)
				{
					int step = 0;
					for (int c = 0; c < 4; ++c)
						step = std::max(step, std::abs(pa[y * strideA + 4 * x + c] - pb[y * strideB + 4 * x + c]));
					differing += step > 0;
					largest = std::max(largest, step);
				}
			const double share = double(differing) / (double(w) * h);
			const bool same = share <= maxShare && largest <= maxStep;
			printf("panelshot: %s: %ld of %d pixels differ (%.4f %%), by at most %d\n", same ? "alike" : "DIFFERENT", differing, w * h,
				share * 100, largest);
			status = same ? 0 : 1;
		}
		if (a)
			cairo_surface_destroy(a);
		if (b)
			cairo_surface_destroy(b);
		return status;
	}
}

int main(int argc, char** argv)
{
	if (argc < 4)
		return usage("missing arguments");
	const std::string command = argv[1];
	if (command == "draw")
	{
		const std::string page = argv[2];
		if (page != "play" && page != "edit")
			return usage("the page is play or edit");
		double zoom = 0.4;
		for (int i = 4; i < argc; ++i)
		{
			if (std::string(argv[i]) != "--zoom" || !number(argc, argv, i, K1Editor::MinZoom, K1Editor::MaxZoom, zoom))
				return usage("--zoom takes a number from 0.25 to 1");
		}
		return draw(page, argv[3], zoom);
	}
	if (command == "compare")
	{
		double step = 16, share = 0.001;
		for (int i = 4; i < argc; ++i)
		{
			const std::string option = argv[i];
			if (option == "--step" && number(argc, argv, i, 0, 255, step))
				continue;
			if (option == "--share" && number(argc, argv, i, 0, 1, share))
				continue;
			return usage(("bad option " + option).c_str());
		}
		return compare(argv[2], argv[3], int(step), share);
	}
	return usage(("unknown command " + command).c_str());
}
