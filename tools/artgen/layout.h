#pragma once

// The front panel as data: the view tree of the UI description and the things printed on the
// panel's pictures (captions, frames, fields). artgen draws the pictures from the printed items
// and writes the view tree as the UI description, so both come from this one source.

#include <string>
#include <utility>
#include <vector>

namespace artgen
{
	struct View
	{
		std::string viewClass; // toolkit class, e.g. "CAnimKnob"
		std::string name; // custom view name ("" for none)
		double x = 0, y = 0, w = 0, h = 0;
		std::vector<std::pair<std::string, std::string>> attrs;
		std::vector<View> children;

		View& set(const std::string& key, const std::string& value);
		View& add(View child); // returns the added child
	};

	enum class Print
	{
		Caption, // small centred text above or below a control
		Heading, // section heading: text with a rule on both sides
		Field, // recessed text field
		Cell, // one line of the singles browser
		Screen, // recessed dark screen (browser grid)
		GridScreen, // recessed dark screen with a faint grid of fifths (envelope display)
		Group // rounded outline around related controls
	};

	struct Printed
	{
		Print kind;
		double x, y, w, h; // box; for captions and headings the text is centred in it
		std::string text;
	};

	// A picture made of a flat plate with printed items (page backgrounds and the panel).
	struct Plate
	{
		std::string bitmap;
		int w, h;
		std::vector<Printed> items;
	};

	struct Layout
	{
		View root; // the template
		Plate panel; // "background": the printed items of the panel itself
		std::vector<Plate> pages; // "bake_*": the page backgrounds
	};

	Layout buildLayout();

	// Bitmap names shared by the layout and the drawing code.
	namespace bmp
	{
		extern const char* const knobTop;
		extern const char* const knobBottom;
		extern const char* const smallGrey;
		extern const char* const smallGreen;
		extern const char* const smallRed;
		extern const char* const largeGrey;
		extern const char* const largeGreen;
		extern const char* const arrow;
		extern const char* const step;
		extern const char* const coarseStep;
	}

	// The 93 characters of the LCD, in display order, and the glyph bitmap name of each.
	constexpr int g_glyphCount = 93;
	extern const unsigned char g_lcdCharacters[g_glyphCount];
	std::string glyphBitmapName(int index);
	// 8 rows of 5 dots ('#' lit) for the character at display-order index.
	const char* const* glyphRows(int index);

	// Number with at most three decimals and no trailing zeros, as the description writes it.
	std::string num(double v);
}
