/*
 * Drives the LCD, which is two rows of cell views: each character is shown by setting a cell's
 * background to a bitmap taken from the hidden glyph container, and getShownText reads the text
 * back by matching those bitmaps. Power is the visibility of the backlight view and the lines
 * container together. One timer runs the sequences, and each step either starts the next step,
 * which drops the current timer first, or destroys the timer, so at most one step is pending.
 * Startup is dark, then the splash, then the current single; clicking the backlight shows the
 * firmware screen and then restarts startup.
 */
#include "uiDisplay.h"

#include <cstdio>

#include "k1Editor.h"
#include "k1lib/facade/plugin.h"

using namespace q7gui;

namespace
{
	// The characters the LCD can show, in the order of the glyph views of `fontExport`.
	const char Charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
						   "abcdefghijklmnopqrstuvwxyz"
						   "0123456789"
						   "\x21\x22\x24\x25\x26\x2F\x28\x29\x3D\x3F\x2E\x2C\x3B\x3A\x7B\x7D"
						   "\x5C\x2D\x2B\x3C\x3E\x7C\x5B\x5D\x27\xB4\x20\x7E\x2A\x23\xF6";
	// sizeof counts the literal's terminating zero, hence the - 1.
	constexpr size_t CharsetSize = sizeof(Charset) - 1;
	static_assert(CharsetSize == 93, "the LCD shows 93 characters");

	constexpr uint32_t StartupDarkMs = 1000;
	constexpr uint32_t SplashMs = 2000;
	constexpr uint32_t FirmwareDarkMs = 500;
	constexpr uint32_t FirmwareMs = 2000;
}

uiDisplay::uiDisplay(K1Editor& editor)
	: m_editor(editor)
{
	m_lines = editor.initView<CViewContainer>("LCDLines");
	m_light = editor.initView<CView>("LCDLight");
	// The display stays dark until the first step of the startup sequence turns it on.
	switchPower(false);

	for (unsigned i = 0; i < CellsPerLine; ++i)
	{
		char name[16];
		std::snprintf(name, sizeof name, "char0%02u", i);
		m_line1[i] = editor.initView<CView>(name);
		std::snprintf(name, sizeof name, "char1%02u", i);
		m_line2[i] = editor.initView<CView>(name);
	}

	if (CViewContainer* font = editor.initView<CViewContainer>("fontExport"))
	{
		const auto& glyphs = font->getChildren();
		// The k-th child is the glyph of Charset[k]; if either runs short, the extra entries are
		// left out, and those characters fall back in setText.
		for (size_t k = 0; k < glyphs.size() && k < CharsetSize; ++k)
			m_glyphs.emplace(Charset[k], glyphs[k]->getBackground());
		// The container only supplies bitmaps and is not shown itself.
		font->setVisible(false);
	}

	doStartupAnimation();

	if (m_light)
		m_light->registerViewMouseListener(this);
}

uiDisplay::~uiDisplay()
{
	if (m_light)
		m_light->unregisterViewMouseListener(this);
	destroyTimer();
	m_glyphs.clear();
}

void uiDisplay::setText(Line& cells, const std::string& text)
{
	// This is looked up once: any character without a glyph shows this one, or an empty cell if
	// this one is missing too.
	const auto unknown = m_glyphs.find('?');
	for (unsigned i = 0; i < CellsPerLine; ++i)
	{
		CView* cell = cells[i];
		if (!cell)
			continue;
		// Short text is padded with spaces and text past 16 characters is cut, so "AB" fills cells
		// 0 and 1 and blanks the other 14.
		const char c = i < text.size() ? text[i] : ' ';
		auto glyph = m_glyphs.find(c);
		if (glyph == m_glyphs.end())
			glyph = unknown;
		cell->setBackground(glyph != m_glyphs.end() ? glyph->second : nullptr);
	}
}

void uiDisplay::setText(const std::string& line1, const std::string& line2)
{
	setText(m_line1, line1);
	setText(m_line2, line2);
}

void uiDisplay::setTextShowCurrentSingle()
{
	const k1lib::Plugin& plugin = m_editor.getPlugin();
	unsigned n = 0;
	// getCurrentSingle stores the single's index in n, which then names the storage and the
	// number.
	const k1lib::SinglePreset single = plugin.getCurrentSingle(n);
	setText("SINGLE " + plugin.getStorageName(n), plugin.getSingleNumberAsName(n) + "  " + single.getName());
}

std::string uiDisplay::getShownText(unsigned line) const
{
	const Line& cells = line == 0 ? m_line1 : m_line2;
	std::string text;
	for (unsigned i = 0; i < CellsPerLine; ++i)
	{
		// A cell with no background or an unknown bitmap adds nothing, so the result can be
		// shorter than the line.
		const CBitmap* shown = cells[i] ? cells[i]->getBackground() : nullptr;
		for (const auto& glyph : m_glyphs)
			if (shown && glyph.second == shown)
			{
				text += glyph.first;
				break;
			}
	}
	return text;
}

bool uiDisplay::isPowerOn() const
{
	return m_light && m_light->isVisible() && m_lines && m_lines->isVisible();
}

void uiDisplay::switchPower(bool on) const
{
	if (m_light)
		m_light->setVisible(on);
	if (m_lines)
		m_lines->setVisible(on);
}

void uiDisplay::startTimer(uint32_t ms, std::function<void()> step)
{
	destroyTimer();
	// The timer repeats every ms until it is destroyed; every step passed here either restarts or
	// destroys it, which makes each step run once.
	m_timer = new CVSTGUITimer([step = std::move(step)](CVSTGUITimer*) { step(); }, ms, true);
}

void uiDisplay::doStartupAnimation()
{
	startTimer(StartupDarkMs,
		[this]
		{
			switchPower(true);
			setText("  *Vels' Q7-r*", "SYNTHESIZER VSTi");
			startTimer(SplashMs,
				[this]
				{
					// This is the end of the chain; without it the timer would keep repeating this
					// step.
					destroyTimer();
					setTextShowCurrentSingle();
				});
		});
}

void uiDisplay::destroyTimer()
{
	if (m_timer)
	{
		m_timer->stop();
		m_timer->forget();
		m_timer = nullptr;
	}
}

CMouseEventResult uiDisplay::viewOnMouseDown(CView*, CPoint, CButtonState)
{
	// A click during any sequence replaces it.
	destroyTimer();
	switchPower(false);
	startTimer(FirmwareDarkMs,
		[this]
		{
			switchPower(true);
			setText("Firmware 1.11", "Jul 31 2020");
			startTimer(FirmwareMs, [this] { doStartupAnimation(); });
		});
	return kMouseEventHandled;
}
