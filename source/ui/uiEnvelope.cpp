#include "uiEnvelope.h"

#include "k1Editor.h"

uiEnvelope::uiEnvelope(K1Editor& editor, const q7gui::CRect& size, q7gui::IControlListener* listener, int32_t tag,
	q7gui::CBitmap* background, const q7gui::CColor& colour)
	: q7gui::CControl(size, listener, tag, background), m_editor(editor), m_colour(colour)
{
}

uiEnvelope::~uiEnvelope() = default;

void uiEnvelope::draw(q7gui::CDrawContext* context) { setDirty(false); }

void uiEnvelope::setDelay(float v) {}
void uiEnvelope::setAttack(float v) {}
void uiEnvelope::setDecay(float v) {}
void uiEnvelope::setSustain(float v) {}
void uiEnvelope::setRelease(float v) {}
void uiEnvelope::redraw() {}

float uiEnvelope::getParameter(k1lib::EParam param) const { return 0.0f; }

void uiEnvelope::updateFromParameters() {}
