// The panel's layout: every view of the template "Q7r" and everything printed on the panel.
// Coordinates are those of the 2560 x 1440 design, relative to the parent view.

#include "layout.h"

#include <cstdio>
#include <string>

#include "k1lib/params/parameter.h"

namespace artgen
{
	namespace bmp
	{
		const char* const knobTop = "knobvalue_knobvalue_knobshadow_Top";
		const char* const knobBottom = "knobvalue_knobvalue_knobshadow_Bottom";
		const char* const smallGrey = "button_button_button_pressed_215x87";
		const char* const smallGreen = "button_button_green_button_green_pressed_215x87";
		const char* const smallRed = "button_button_red_button_red_pressed_215x87";
		const char* const largeGrey = "button_button_button_pressed_297x87";
		const char* const largeGreen = "button_button_green_button_green_pressed_297x87";
		const char* const arrow = "button_button_button_pressed_105x87";
		const char* const step = "button_button_button_pressed_190x87";
		const char* const coarseStep = "button_button_button_pressed_74x74";
	}

	// Formats a coordinate or attribute value with at most three decimals and no trailing zeros,
	// e.g. 21.75 gives "21.750", then "21.75", and 100 gives "100.000", then "100." and finally
	// "100".
	std::string num(double v)
	{
		char buf[32];
		std::snprintf(buf, sizeof buf, "%.3f", v);
		std::string s = buf;
		// The stripping cannot eat into the integer part, because "%.3f" always writes a '.' and
		// the loop stops there.
		while (s.back() == '0')
			s.pop_back();
		if (s.back() == '.')
			s.pop_back();
		// A tiny negative value such as -0.0001 prints as "-0.000" and trims to "-0", which is
		// written as "0".
		return s == "-0" ? "0" : s;
	}

	// Overwrites an existing key in place, so its position in attrs is kept and no key ever
	// appears twice; new keys go at the end. It returns *this so calls can be chained.
	View& View::set(const std::string& key, const std::string& value)
	{
		for (auto& a : attrs)
		{
			if (a.first == key)
			{
				a.second = value;
				return *this;
			}
		}
		attrs.emplace_back(key, value);
		return *this;
	}

	// The returned reference points into the children vector, so it stays valid only until the
	// next add on the same parent.
	View& View::add(View child)
	{
		children.push_back(std::move(child));
		return children.back();
	}

	namespace
	{
		const char* const CaptionColour = "#FFFFFFDC";
		const char* const ValueColour = "#FFFFFFFF";
		const char* const Transparent = "#00000000";

		View makeView(const char* cls, const std::string& name, double x, double y, double w, double h)
		{
			View v;
			v.viewClass = cls;
			v.name = name;
			v.x = x;
			v.y = y;
			v.w = w;
			v.h = h;
			return v;
		}

		// A bitmap attribute is written only when one is given; the view is always marked
		// transparent.
		View plainView(const std::string& name, double x, double y, double w, double h, const std::string& bitmap = "")
		{
			View v = makeView("CView", name, x, y, w, h);
			if (!bitmap.empty())
				v.set("bitmap", bitmap);
			v.set("transparent", "true");
			return v;
		}

		View container(const std::string& name, double x, double y, double w, double h, const std::string& bitmap = "")
		{
			View v = makeView("CViewContainer", name, x, y, w, h);
			if (!bitmap.empty())
				v.set("bitmap", bitmap);
			v.set("background-color", Transparent);
			// A container is opaque only when it has its own bitmap; an empty one lets the
			// parent's picture show through.
			v.set("transparent", bitmap.empty() ? "true" : "false");
			return v;
		}

		// A text label that only shows text: it lets clicks through to the control beneath.
		View label(const std::string& name, double x, double y, double w, double h, const std::string& text, const std::string& font,
			const std::string& colour)
		{
			View v = makeView("CTextLabel", name, x, y, w, h);
			v.set("title", text);
			v.set("font", font);
			v.set("font-color", colour);
			v.set("back-color", Transparent);
			v.set("text-alignment", "center");
			v.set("style-no-frame", "true");
			v.set("transparent", "true");
			v.set("mouse-enabled", "false");
			return v;
		}

		View kick(const std::string& name, double x, double y, double w, double h, const std::string& bitmap)
		{
			View v = makeView("CKickButton", name, x, y, w, h);
			v.set("bitmap", bitmap);
			// Each frame of the button's bitmap is one button height tall, so the pressed state is
			// the next frame down.
			v.set("height-of-one-image", num(h));
			v.set("min-value", "0");
			v.set("max-value", "1");
			v.set("transparent", "true");
			return v;
		}

		// The parameter's default as a knob value (0..1), so that a reset click restores it.
		std::string defaultValue(const std::string& paramName)
		{
			// Linear search of the parameter table by its enum string; the first match wins.
			for (unsigned p = 0; p < k1lib::g_paramCount; ++p)
			{
				if (k1lib::g_paramEnumStrings[p] == paramName)
				{
					const k1lib::CParam& c = k1lib::g_params[p];
					// Maps the default into 0..1 from the minimum, e.g. min 0, default 25 and
					// m_rangeInv 0.01 give 0.25, written "0.25".
					return num((c.m_default - c.m_min) * c.m_rangeInv);
				}
			}
			// Names that are not parameters, or are not found, get the middle of the range.
			return "0.5";
		}

		View knob(const std::string& name, double x, double y, const std::string& strip)
		{
			// Every knob is 150 x 150. Its strip has 63 frames of 150 pixels each, and it turns
			// through 270 degrees starting at 135.
			View v = makeView("CAnimKnob", name, x, y, 150, 150);
			v.set("bitmap", strip);
			v.set("height-of-one-image", "150");
			v.set("sub-pixmaps", "63");
			v.set("angle-start", "135");
			v.set("angle-range", "270");
			v.set("wheel-inc-value", "0.1");
			v.set("min-value", "0");
			v.set("max-value", "1");
			// The default is looked up by the view's name, so a knob must be named after its
			// parameter to reset correctly.
			v.set("default-value", defaultValue(name));
			v.set("transparent", "true");
			return v;
		}

		View menu(const std::string& name, double x, double y, double w, double h, const std::string& bitmap, const std::string& font)
		{
			View v = makeView("COptionMenu", name, x, y, w, h);
			v.set("bitmap", bitmap);
			v.set("font", font);
			v.set("font-color", ValueColour);
			v.set("back-color", Transparent);
			v.set("text-alignment", "center");
			v.set("text-inset", "8, 0");
			v.set("style-no-frame", "true");
			v.set("menu-popup-style", "true");
			v.set("menu-check-style", "true");
			v.set("transparent", "true");
			return v;
		}

		View textEdit(const std::string& name, double x, double y, double w, double h, const std::string& placeholder)
		{
			View v = makeView("CTextEdit", name, x, y, w, h);
			v.set("font", "arial_36_b");
			v.set("font-color", ValueColour);
			v.set("back-color", Transparent);
			v.set("text-alignment", "left");
			v.set("text-inset", "14, 0");
			v.set("style-no-frame", "true");
			v.set("transparent", "true");
			v.set("title", "");
			v.set("placeholder-title", placeholder);
			return v;
		}

		// Adds controls to a container and prints their captions on the container's picture.
		struct Builder
		{
			// Both are references, so a Builder must not outlive the view or the plate it fills.
			View& parent;
			Plate& plate;

			// Only records the item on the plate; no view is created for it.
			void print(Print kind, double x, double y, double w, double h, const std::string& text = "")
			{
				plate.items.push_back({kind, x, y, w, h, text});
			}

			// Knob with its value label on top and its caption printed above (or below).
			void knob(const std::string& name, const std::string& caption, double x, double y, const std::string& strip = bmp::knobTop,
				bool captionBelow = false)
			{
				// The value label gets the parameter's name too, and it sits exactly over the
				// knob. Because label() disables the mouse, drags still reach the knob.
				parent.add(artgen::knob(name, x, y, strip));
				parent.add(label(name, x, y, 150, 150, "+20", "arial_36_b", ValueColour));
				// The caption is 20 wider than the 150 knob and sits 10 to its left, so it stays
				// centred. Above the knob it ends at y; below it starts 124 down.
				print(Print::Caption, x - 10, captionBelow ? y + 124 : y - 26, 170, 26, caption);
			}

			// Kick button with its caption label on top.
			void button(const std::string& name, double x, double y, double w, double h, const std::string& bitmap, const std::string& text,
				const std::string& font = "gadugi_33_b", const std::string& captionName = "label", const std::string& tooltip = "")
			{
				View b = kick(name, x, y, w, h, bitmap);
				if (!tooltip.empty())
					b.set("tooltip", tooltip);
				parent.add(b);
				// Added after the button, so the label lies on top of it; clicks pass through
				// because the label is not mouse-enabled.
				parent.add(label(captionName, x, y, w, h, text, font, CaptionColour));
			}

			// Option menu with its caption printed above.
			View& menu(const std::string& name, const std::string& caption, double x, double y, double w, double h,
				const std::string& bitmap, const std::string& font = "arial_28_b")
			{
				// An empty caption prints nothing, for menus whose caption is printed separately
				// or not at all.
				if (!caption.empty())
					print(Print::Caption, x, y - 28, w, 26, caption);
				return parent.add(artgen::menu(name, x, y, w, h, bitmap, font));
			}
		};

		void buildEditSource(View& page, Plate& plate)
		{
			Builder b{page, plate};

			// Wave and pitch.
			b.print(Print::Group, 8, 6, 410, 505, "");
			b.print(Print::Heading, 38, 200, 150, 26, "COARSE");
			b.print(Print::Heading, 245, 200, 140, 26, "FINE");
			b.menu("Param_SourceS1Coarse", "", 21.75, 246, 168.5, 73.4, "optionmenu_box_168,5x73,4", "arial_36_b");
			// Built by hand rather than with b.knob, because its range and default are overridden
			// after knob() has set 0..1 and the looked-up default, and it prints no caption.
			page.add(knob("Param_SourceS1Coarse", 31, 232, bmp::knobTop)
						 .set("min-value", "60")
						 .set("max-value", "108")
						 .set("default-value", "84"));
			page.add(label("Param_SourceS1Coarse", 31, 232, 150, 150, "+20", "arial_36_b", ValueColour));
			page.add(kick("btCoarseDec", 29, 326, 74, 74, bmp::coarseStep));
			page.add(kick("btCoarseInc", 109, 326, 74, 74, bmp::coarseStep));
			page.add(label("btCoarseDecText", 41, 338, 50, 50, "-", "gadugi_33_b", CaptionColour));
			page.add(label("btCoarseIncText", 121, 338, 50, 50, "+", "gadugi_33_b", CaptionColour));
			b.knob("Param_SourceS1Fine", "", 240, 232);
			b.button("Param_SourceS1KeyTrack", 64.5, 412, 297, 87, bmp::largeGrey, "Keytrack");
			b.print(Print::Heading, 38, 12, 350, 26, "WAVE");
			b.menu("Param_SourceS1Wave", "", 18, 44, 390, 55, "optionmenu_box_390x55");
			b.button("btWaveDec", 18, 108, 190, 87, bmp::step, "-");
			b.button("btWaveInc", 218, 108, 190, 87, bmp::step, "+");

			// Envelope: the six envelope knobs above the envelope display, the velocity curve beside it.
			b.menu("Param_SourceS1VelCurve", "VEL CURVE", 1082, 262, 193, 55, "optionmenu_box_193,01x55");
			const char* const env[6][2] = {{"Param_SourceS1EnvLevel", "LEVEL"}, {"Param_SourceS1EnvDelay", "DELAY"},
				{"Param_SourceS1EnvAttack", "ATTACK"}, {"Param_SourceS1EnvDecay", "DECAY"}, {"Param_SourceS1EnvSustain", "SUSTAIN"},
				{"Param_SourceS1EnvRelease", "RELEASE"}};
			// Columns are 150 apart starting at 432, so the sixth knob spans 1182..1332 and ends
			// before the group at 1345.
			for (int k = 0; k < 6; ++k)
				b.knob(env[k][0], env[k][1], 432 + 150 * k, 30, bmp::knobBottom);
			b.print(Print::GridScreen, 437.3, 183.3, 585, 184.2);
			// An empty view covering the printed grid screen exactly.
			page.add(plainView("envdummy", 437.3, 183.3, 585, 184.2));

			// Modulation of level, time and pitch below the display.
			const char* const mod[6][2] = {{"Param_SourceS1LevelModVel", "VEL>LEVEL"}, {"Param_SourceS1LevelModPressure", "PRS>LEVEL"},
				{"Param_SourceS1LevelModKeyScale", "KS>LEVEL"}, {"Param_SourceS1TimeModVel", "VEL>TIME"},
				{"Param_SourceS1TimeModKeyScale", "KS>TIME"}, {"Param_SourceS1FreqKeyScaleToFreq", "KS>FREQ"}};
			// Same columns as the envelope knobs, with captions printed below the knobs, at y 486.
			for (int k = 0; k < 6; ++k)
				b.knob(mod[k][0], mod[k][1], 432 + 150 * k, 362, bmp::knobTop, true);

			// Pitch modulation switches.
			b.print(Print::Group, 1345, 6, 314, 505, "");
			b.print(Print::Heading, 1365, 140, 274, 26, "FREQ MOD");
			b.button("Param_SourceS1VibABend", 1353.5, 180, 297, 87, bmp::largeGrey, "Vib & Autobend", "gadugi_26_b", "label",
				"Enable Frequency Modulation by Vibrato && Autobend");
			b.button("Param_SourceS1PressureToFreq", 1353.5, 300, 297, 87, bmp::largeGreen, "Pressure > Freq", "gadugi_26_b", "label",
				"Enable Pressure to Frequency Modulation");
		}

		void buildEditCommon(View& page, Plate& plate)
		{
			Builder b{page, plate};

			b.print(Print::Caption, 20, 10, 475, 26, "NAME");
			b.print(Print::Field, 20, 40, 475, 61.8);
			page.add(textEdit("editSingleName", 20, 40, 475, 61.8, "Voice Ahh"));

			const char* const menus[6][2] = {{"Param_PolyMode", "POLY MODE"}, {"Param_Source2or4", "SOURCES"},
				{"Param_AmpModS1S2", "AM S1/S2"}, {"Param_AmpModS3S4", "AM S3/S4"}, {"Param_KeyScaleCurve", "KS CURVE"},
				{"Param_VibWheelMode", "WHEEL MODE"}};
			for (int i = 0; i < 6; ++i)
			{
				// Rows are 64 apart; the last (i = 5) starts at 448 and its 55-high menu ends at
				// 503, inside the 517-high page.
				const double y = 128 + 64 * i;
				// The offset of 14 centres the 26-high caption on the 55-high menu row.
				b.print(Print::Caption, 20, y + 14, 220, 26, menus[i][1]);
				b.menu(menus[i][0], "", 257.5, y, 237.5, 55, "optionmenu_box_237,5x55");
			}

			// Row 1: LFO, vibrato, volume.
			b.print(Print::Group, 532, 8, 400, 236, "LFO");
			b.knob("Param_LfoSpeed", "SPEED", 545, 74);
			b.menu("Param_LfoShape", "SHAPE", 700, 121.5, 224.8, 55, "optionmenu_box_224,8x55");
			b.print(Print::Group, 947, 8, 328, 236, "VIBRATO");
			b.knob("Param_VibratoDepth", "DEPTH", 960, 74);
			b.knob("Param_PressureToVibrato", "PRESSURE", 1110, 74);
			b.print(Print::Group, 1290, 8, 213, 236, "MASTER");
			b.knob("Param_Volume", "VOLUME", 1321.5, 74);

			// Row 2: auto bend, pitch.
			b.print(Print::Group, 532, 264, 628, 245, "AUTO BEND");
			b.knob("Param_AutoBendDepth", "DEPTH", 545, 332);
			b.knob("Param_AutoBendTime", "TIME", 695, 332);
			b.knob("Param_VelToDepth", "VEL>DEPTH", 845, 332);
			b.knob("Param_AutoBendKeyScaleToTime", "KS>TIME", 995, 332);
			b.print(Print::Group, 1175, 264, 328, 245, "PITCH");
			b.knob("Param_PressureToFreq", "PRS>FREQ", 1188, 332);
			b.knob("Param_PitchBendDepth", "BEND RANGE", 1338, 332);
		}

		void buildModeEdit(View& page, Plate& plate)
		{
			Builder b{page, plate};
			b.print(Print::Heading, 100, 4, 225, 26, "SOURCE");
			const char* const sources[4] = {"btEditSourceA", "btEditSourceB", "btEditSourceC", "btEditSourceD"};
			// Buttons are 87 high on an 88 pitch, labelled "1" to "4"; the fourth starts at 296.4.
			for (int i = 0; i < 4; ++i)
				b.button(sources[i], 105, 32.4 + 88 * i, 215, 87, bmp::smallGrey, std::string(1, static_cast<char>('1' + i)));
			b.print(Print::Heading, 100, 382, 225, 26, "COMMON");
			b.button("btEditCommon", 105, 410, 215, 87, bmp::smallGrey, "EDIT");
		}

		void buildModePlay(View& page, Plate& plate)
		{
			Builder b{page, plate};

			b.print(Print::Caption, 41.5, 10, 427, 26, "SEARCH");
			b.print(Print::Field, 41.5, 40, 427, 61.8);
			page.add(textEdit("searchSingle", 41.5, 40, 427, 61.8, ""));

			// The single and bank columns: arrows, import, export, reset.
			const char* const groups[2][5] = {{"SINGLE", "btSingleDec", "btSingleInc", "btSingleImport", "btSingleExport"},
				{"BANK", "btBankDec", "btBankInc", "btBankImport", "btBankExport"}};
			for (int g = 0; g < 2; ++g)
			{
				// The two columns start at 25 and 285.
				const double x = 25 + 260 * g;
				const std::string prefix = g == 0 ? "btSingle" : "btBank";
				b.print(Print::Heading, x, 110, 215, 26, groups[g][0]);
				b.button(prefix + "Dec", x, 140, 105, 87, bmp::arrow, "<", "gadugi_33_b", prefix + "DecText");
				b.button(prefix + "Inc", x + 110, 140, 105, 87, bmp::arrow, ">", "gadugi_33_b", prefix + "IncText");
				b.button(prefix + "Import", x, 235, 215, 87, bmp::smallGrey, "IMPORT", "gadugi_33_b", prefix + "ImportText");
				b.button(prefix + "Export", x, 330, 215, 87, bmp::smallGrey, "EXPORT", "gadugi_33_b", prefix + "ExportText");
				b.button(prefix + "Reset", x, 425, 215, 87, bmp::smallGrey, "RESET", "gadugi_33_b", prefix + "ResetText");
			}

			// The browser grid: 4 columns of 8 singles, numbered down the columns.
			b.print(Print::Screen, 540, 44, 1523, 470);
			for (int col = 0; col < 4; ++col)
			{
				for (int row = 0; row < 8; ++row)
				{
					// Names run "singleA0" to "singleD7": the letter is the column and the digit
					// is the row.
					const std::string name = std::string("single") + static_cast<char>('A' + col) + static_cast<char>('0' + row);
					// The fourth column starts at 1684.75 and ends at 2063, the page's width.
					const double x = 550 + 378.25 * col;
					const double y = 48 + 57.75 * row;
					// Inset 3 on each side horizontally, since 378.25 - 6 = 372.25.
					b.print(Print::Cell, x + 3, y + 5.5, 372.25, 50); // centred on the text, which sits low
					View& l = page.add(label(name, x, y, 378.25, 57.75, "IA-1 1234567890", "gadugi_39_b", "#000000FF"));
					l.set("text-alignment", "left");
					l.set("text-inset", "16, 0");
					// Turns clicks back on, which label() disables, so each grid cell can be
					// picked.
					l.set("mouse-enabled", "true");
					if (col == 0 && row == 0)
						l.set("font-color", "#00FF56FF"); // the current single
				}
			}
			page.add(label("romcardName", 1179, 3, 244.9, 40.2, "ROM CARD J1-01", "arial_24_b", "#FFFFFFB2"));
		}
	}

	Layout buildLayout()
	{
		Layout layout;
		// The panel plate collects what is printed on the background itself; the pages below get
		// their own plates.
		layout.panel = {"background", 2560, 1440, {}};
		Plate& panel = layout.panel;

		View& root = layout.root;
		root = makeView("CViewContainer", "bg", 0, 0, 2560, 1440);
		root.set("bitmap", "background");
		root.set("background-color", "#000000FF");
		root.set("transparent", "false");
		// The minimum size is half the design size in each direction.
		root.set("minSize", "1280, 720");
		root.set("maxSize", "2560, 1440");

		// The LCD: backlight, the two lines of 16 cells, the glass shadow.
		root.add(plainView("LCDLight", 752.5, 345.8, 847, 336, "display_light"));
		View& lines = root.add(container("LCDLines", 863.5, 447.8, 631, 129));
		for (int line = 0; line < 2; ++line)
		{
			for (int k = 0; k < 16; ++k)
			{
				char name[16];
				// Names run "char000" to "char115": the line digit followed by a two-digit cell
				// number; the longest needs 8 of the 16 bytes.
				std::snprintf(name, sizeof name, "char%d%02d", line, k);
				// Cells are 39 wide, so the sixteenth starts at 585. Both lines are 50 high and
				// leave the same 12.095 margin at the top and bottom of the 129-high container.
				lines.add(plainView(name, 39 * k, line == 0 ? 12.095 : 66.905, 39, 50));
			}
		}
		// Added after the lines, so it is drawn over them; with the mouse disabled it does not
		// block clicks beneath it.
		root.add(plainView("shadow", 839.5, 427.8, 668, 170, "display_panelshadow")).set("mouse-enabled", "false");

		root.add(plainView("clickableLogo", 1682, 403, 612, 266));
		root.add(plainView("btDonate", 346.5, 214, 195, 60, "btn_donate_SM"));

		// The source-mix pad.
		panel.items.push_back({Print::Heading, 250, 288, 380, 30, "SOURCE MIX"});
		View& pad = root.add(container("throttleArea", 280, 357, 320, 320));
		// The 74 x 74 throttle starts at 246, so it fills the pad's bottom-right corner (246 + 74
		// = 320).
		pad.add(plainView("throttle", 246, 246, 74, 74, "sourcemixthrottle"));

		// Page buttons under the LCD, source switches under the logo.
		Builder top{root, panel};
		top.button("btModePlay", 740.6, 734.7, 215, 87, bmp::smallGrey, "PLAY");
		top.button("btModeEdit", 973.3, 734.7, 215, 87, bmp::smallGreen, "EDIT");
		// The mute buttons are 245 apart.
		const double muteX[4] = {1342.5, 1587.5, 1832.5, 2077.5};
		const char* const muteBitmap[4] = {bmp::smallGrey, bmp::smallGreen, bmp::smallRed, bmp::smallGrey};
		for (int i = 0; i < 4; ++i)
		{
			const std::string n(1, static_cast<char>('1' + i));
			panel.items.push_back({Print::Caption, muteX[i], 706, 215, 28, "SOURCE " + n});
			// Parameter names are built from the source digit, e.g. i = 0 gives
			// "Param_SourceS1Mute" with the caption "SOURCE 1".
			top.button("Param_SourceS" + n + "Mute", muteX[i], 734.7, 215, 87, muteBitmap[i], n);
		}
		panel.items.push_back({Print::Caption, 1200, 765, 130, 28, "MUTE"});

		// The pages: edit (with its source and common sub-pages) and play, in the same place.
		layout.pages.push_back({"bake_mode_edit", 2063, 517, {}});
		layout.pages.push_back({"bake_edit_source", 1665, 517, {}});
		layout.pages.push_back({"bake_edit_common", 1537, 517, {}});
		layout.pages.push_back({"bake_mode_play", 2063, 517, {}});
		View& edit = root.add(container("mode_edit", 230.5, 864.5, 2063, 517, "bake_mode_edit"));
		buildModeEdit(edit, layout.pages[0]);
		// The source and common sub-pages are both placed so that their right edges meet the edit
		// page's at about 2063 (397.95 + 1665.1 and 525.855 + 1537.15), leaving the source buttons
		// on the left uncovered.
		buildEditSource(edit.add(container("edit_source", 397.95, 0, 1665.1, 517, "bake_edit_source")), layout.pages[1]);
		buildEditCommon(edit.add(container("edit_common", 525.855, 0, 1537.15, 517, "bake_edit_common")), layout.pages[2]);
		// Play and edit occupy the same rectangle; the root reference is not used after this,
		// which matters since root.add may reallocate its children.
		buildModePlay(root.add(container("mode_play", 230.5, 864.5, 2063, 517, "bake_mode_play")), layout.pages[3]);

		// Placed in the bottom-right corner: 1340 + 100 = 1440, and 2437.85 + 122 is just inside
		// 2560.
		root.add(plainView("resizeHandle", 2437.85, 1340, 122, 100, "resize"));

		// The LCD's glyphs, one view per character in display order; the editor hides them.
		View& font = root.add(container("fontExport", 0, 0, 723, 345));
		for (int k = 0; k < g_glyphCount; ++k)
			font.add(plainView("", 39 * (k % 18), 50 * (k / 18), 39, 50, glyphBitmapName(k)));
		return layout;
	}
}
