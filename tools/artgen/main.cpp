// artgen: draws the front panel's pictures and writes the UI description the editor builds
// its views from.
// Usage: artgen OUTPUT.uidesc [PNG_DIRECTORY]   (the directory, if given, receives every picture)

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "art.h"
#include "layout.h"
#include "png.h"

namespace
{
	using artgen::num;

	// Escapes the four characters that would end or corrupt a double-quoted XML attribute.
	// Apostrophes pass through unchanged, which works because every attribute this writer emits is
	// double-quoted.
	std::string escape(const std::string& s)
	{
		std::string out;
		for (char c : s)
		{
			switch (c)
			{
			case '&': out += "&amp;"; break;
			case '<': out += "&lt;"; break;
			case '>': out += "&gt;"; break;
			case '"': out += "&quot;"; break;
			default: out += c;
			}
		}
		return out;
	}

	// Standard base64 with '=' padding. For example, a 4-byte input gives one full group of four
	// characters from the first three bytes. The last byte then becomes two characters plus "==",
	// 8 characters in all, which matches the reserve of (4 + 2) / 3 * 4 = 8.
	std::string base64(const std::string& in)
	{
		static const char* const t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string out;
		out.reserve((in.size() + 2) / 3 * 4);
		size_t i = 0;
		// Runs only while a whole triple remains. Writing the test as i + 2 < size, rather than i
		// < size - 2, keeps it from wrapping around when the unsigned size is below 2.
		for (; i + 2 < in.size(); i += 3)
		{
			const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
			out += t[v >> 18];
			out += t[(v >> 12) & 63];
			out += t[(v >> 6) & 63];
			out += t[v & 63];
		}
		if (i < in.size())
		{
			unsigned v = (unsigned char)in[i] << 16;
			if (i + 1 < in.size())
				v |= (unsigned char)in[i + 1] << 8;
			out += t[v >> 18];
			out += t[(v >> 12) & 63];
			// With two leftover bytes, the third character carries the rest of the second byte.
			// With one leftover byte, only two characters carry data and both pads are '='.
			out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
			out += '=';
		}
		return out;
	}

	// Writes one view element and then, recursively, its children one tab deeper. A view without
	// children becomes a self-closing element. The name and the attribute values are escaped; the
	// class and the attribute keys are written as they are.
	void writeView(std::string& out, const artgen::View& v, int depth)
	{
		const std::string indent(depth, '\t');
		out += indent + "<view class=\"" + v.viewClass + "\"";
		if (!v.name.empty())
			out += " custom-view-name=\"" + escape(v.name) + "\"";
		out += " origin=\"" + num(v.x) + ", " + num(v.y) + "\" size=\"" + num(v.w) + ", " + num(v.h) + "\"";
		for (const auto& a : v.attrs)
			out += " " + a.first + "=\"" + escape(a.second) + "\"";
		if (v.children.empty())
		{
			out += "/>\n";
			return;
		}
		out += ">\n";
		for (const auto& c : v.children)
			writeView(out, c, depth + 1);
		out += indent + "</view>\n";
	}

	struct Font
	{
		const char* name;
		const char* family;
		int size;
	};
}

int main(int argc, char** argv)
{
	if (argc < 2 || argc > 3)
	{
		std::fprintf(stderr, "usage: artgen OUTPUT.uidesc [PNG_DIRECTORY]\n");
		return 2;
	}
	const artgen::Layout layout = artgen::buildLayout();
	// Each bitmap owns a cairo surface, which the loop below destroys once the picture is encoded.
	const std::vector<artgen::Bitmap> bitmaps = artgen::drawAll(layout);

	std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vstgui-ui-description version=\"1\">\n";
	doc += "\t<bitmaps>\n";
	for (const auto& b : bitmaps)
	{
		std::string png;
		if (!artgen::encodePng(b.surface, png))
		{
			std::fprintf(stderr, "artgen: cannot encode %s\n", b.name.c_str());
			return 1;
		}
		// The directory only receives extra copies. The description always carries every picture
		// inline as base64.
		if (argc == 3)
		{
			const std::string path = std::string(argv[2]) + "/" + b.name + ".png";
			std::ofstream(path, std::ios::binary) << png;
		}
		doc += "\t\t<bitmap name=\"" + escape(b.name) + "\" path=\"" + escape(b.name) + ".png\">";
		doc += "<data encoding=\"base64\"><![CDATA[" + base64(png) + "]]></data></bitmap>\n";
		cairo_surface_destroy(b.surface);
	}
	doc += "\t</bitmaps>\n";

	// The fonts keep the names the editor's views use. The "gadugi" fonts are drawn with Liberation
	// Sans (Debian's fonts-liberation2), narrow enough for a browser line of 15 characters at 39
	// pixels; the wider DejaVu Sans, the usual fallback, cuts the longest names.
	const Font fonts[] = {{"gadugi_26_b", "Liberation Sans", 26}, {"gadugi_33_b", "Liberation Sans", 33},
		{"gadugi_39_b", "Liberation Sans", 39}, {"arial_24_b", "Arial", 24}, {"arial_28_b", "Arial", 28}, {"arial_36_b", "Arial", 36}};
	doc += "\t<fonts>\n";
	for (const auto& f : fonts)
	{
		doc += "\t\t<font name=\"" + std::string(f.name) + "\" font-name=\"" + f.family + "\" size=\"" + std::to_string(f.size) +
			"\" bold=\"true\" italic=\"false\" alternative-font-names=\"Liberation Sans, DejaVu Sans\"/>\n";
	}
	doc += "\t</fonts>\n";

	// The root becomes the template element rather than a view. Its origin is always written as 0,
	// 0, whatever root.x and root.y hold. Its children start at depth 2 so they nest under the
	// template line, which sits at depth 1.
	const artgen::View& root = layout.root;
	doc += "\t<template name=\"Q7r\" class=\"" + root.viewClass + "\" custom-view-name=\"" + root.name + "\" origin=\"0, 0\" size=\"" +
		num(root.w) + ", " + num(root.h) + "\"";
	for (const auto& a : root.attrs)
		doc += " " + a.first + "=\"" + escape(a.second) + "\"";
	doc += ">\n";
	for (const auto& c : root.children)
		writeView(doc, c, 2);
	doc += "\t</template>\n</vstgui-ui-description>\n";

	// The document is written to a temporary file beside the target and then renamed. An existing
	// description is therefore replaced only after the whole document was written. The inner block
	// closes the stream before the rename.
	const std::string tmp = std::string(argv[1]) + ".tmp";
	{
		std::ofstream o(tmp, std::ios::binary);
		o << doc;
		if (!o)
		{
			std::fprintf(stderr, "artgen: cannot write %s\n", tmp.c_str());
			return 1;
		}
	}
	if (std::rename(tmp.c_str(), argv[1]) != 0)
	{
		std::fprintf(stderr, "artgen: cannot write %s\n", argv[1]);
		return 1;
	}
	return 0;
}
