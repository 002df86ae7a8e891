/*
 * Draws an envelope as a filled five-corner shape inside the control's rectangle.
 * updateFromParameters reads the active source's delay, attack, decay, sustain and release through
 * panelParamOfSource and the plugin, turns them into plain values and hands them to the setters.
 * Each setter asks for a redraw only when its value actually changes. getOutline turns the five
 * values, read as 0..100, into corners, and draw fills that outline with a vertical gradient.
 */
#include "uiEnvelope.h"

#include "k1Editor.h"
#include "k1lib/facade/plugin.h"
#include "panelTable.h"

using namespace q7gui;

uiEnvelope::uiEnvelope(
	K1Editor& editor, const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, const CColor& colour)
	: CControl(size, listener, tag, background)
	, m_editor(editor)
	, m_colour(colour)
{
	setMouseEnabled(false);
}

uiEnvelope::~uiEnvelope() = default;

std::vector<CPoint> uiEnvelope::getOutline() const
{
	const CRect& r = getViewSize();
	const double left = r.left;
	const double top = r.top;
	const double height = r.getHeight();
	// Each stage may take a fifth of the width; the sustain stretch always takes one fifth.
	const double seg = r.getWidth() / 5.0;
	const double bottom = top + height - 1.0;
	// Sustain 100 puts the plateau on the top row and sustain 0 puts it on the bottom row.
	const double sustainY = top + (1.0 - m_sustain / 100.0) * (height - 1.0);

	// Example: with width 500 (seg 100), height 101 and the defaults 10/50/50/50/50, the x offsets
	// are 10, 60, 110, 210 and 260, and the y values are bottom, top, top + 50, top + 50 and
	// bottom.
	std::vector<CPoint> points;
	CPoint p(left + seg * m_delay / 100.0, bottom);
	points.push_back(p);
	p = CPoint(p.x + seg * m_attack / 100.0, top);
	points.push_back(p);
	p = CPoint(p.x + seg * m_decay / 100.0, sustainY);
	points.push_back(p);
	p = CPoint(p.x + seg, sustainY);
	points.push_back(p);
	p = CPoint(p.x + seg * m_release / 100.0, bottom);
	points.push_back(p);
	return points;
}

void uiEnvelope::draw(CDrawContext* context)
{
	const std::vector<CPoint> outline = getOutline();
	CGraphicsPath* path = context->createGraphicsPath();
	path->beginSubpath(outline[0]);
	for (size_t i = 1; i < outline.size(); ++i)
		path->addLine(outline[i]);
	// Closing joins the release end to the delay start along the bottom row, which forms the
	// shape's base.
	path->closeSubpath();

	context->setDrawMode(kAntiAliasing);
	const CRect& r = getViewSize();
	CGradient* gradient = path->createGradient(0.0, 1.0, CColor(0, 213, 65, 255), CColor(0, 85, 36, 255));
	// The gradient runs from the top row to the bottom row, with the lighter green at the top.
	context->fillLinearGradient(path, *gradient, CPoint(r.left, r.top), CPoint(r.left, r.top + r.getHeight() - 1.0), false);

	// Both objects were created for this draw only and are released here.
	path->forget();
	gradient->forget();
	setDirty(false);
}

namespace
{
	bool store(float& field, float v)
	{
		// This is an exact float comparison: setting the same value again returns false, so it
		// neither redraws nor counts.
		if (field == v)
			return false;
		field = v;
		return true;
	}
}

void uiEnvelope::setDelay(float v)
{
	if (store(m_delay, v))
		redraw();
}

void uiEnvelope::setAttack(float v)
{
	if (store(m_attack, v))
		redraw();
}

void uiEnvelope::setDecay(float v)
{
	if (store(m_decay, v))
		redraw();
}

void uiEnvelope::setSustain(float v)
{
	if (store(m_sustain, v))
		redraw();
}

void uiEnvelope::setRelease(float v)
{
	if (store(m_release, v))
		redraw();
}

void uiEnvelope::redraw()
{
	// The counter records each request, and invalid() marks the control's area for repainting.
	++m_redraws;
	setDirty(false);
	invalid();
}

float uiEnvelope::getParameter(k1lib::EParam param) const
{
	const k1lib::EParam p = panelParamOfSource(param, m_editor.getActiveSource());
	const k1lib::CParam& c = k1lib::g_params[p];
	// The plugin holds a normalised value, and scaling by the range and adding the minimum gives
	// the plain value; for example, 0.25 with range 100 and minimum 0 gives 25.
	return m_editor.getPlugin().getParameter(p) * c.m_range + c.m_min;
}

void uiEnvelope::updateFromParameters()
{
	// Each call names the source-1 parameter, and getParameter maps it to the active source's
	// parameter.
	setDelay(getParameter(k1lib::Param_SourceS1EnvDelay));
	setAttack(getParameter(k1lib::Param_SourceS1EnvAttack));
	setDecay(getParameter(k1lib::Param_SourceS1EnvDecay));
	setSustain(getParameter(k1lib::Param_SourceS1EnvSustain));
	setRelease(getParameter(k1lib::Param_SourceS1EnvRelease));
}
