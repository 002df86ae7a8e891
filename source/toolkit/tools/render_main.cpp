// q7gui_render DESCRIPTION.xml TEMPLATE ZOOM OUT.png: draws a template of a UI description
// without a display.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/render.h"

int main(int argc, char** argv)
{
	if (argc != 5)
	{
		fprintf(stderr, "usage: q7gui_render DESCRIPTION.xml TEMPLATE ZOOM OUT.png\n");
		// Exit code 2 means bad arguments; 1 means the input could not be read or the rendering
		// failed.
		return 2;
	}
	std::ifstream in(argv[1], std::ios::binary);
	if (!in)
	{
		fprintf(stderr, "q7gui_render: cannot read %s\n", argv[1]);
		return 1;
	}
	// Reads the whole file into memory, because the renderer parses from a memory buffer.
	const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	char* end = nullptr;
	const double zoom = strtod(argv[3], &end);
	// `end` must reach the string's terminator, so "2x" is rejected. An empty argument parses as 0
	// and fails the zoom > 0 test, as NaN does.
	if (!end || *end || !(zoom > 0.0) || zoom > 4.0)
	{
		fprintf(stderr, "q7gui_render: zoom must be a number above 0 and at most 4\n");
		return 2;
	}
	std::string error;
	if (!q7gui::renderTemplateToPng(bytes.data(), bytes.size(), argv[2], zoom, argv[4], &error))
	{
		fprintf(stderr, "q7gui_render: %s\n", error.c_str());
		return 1;
	}
	return 0;
}
