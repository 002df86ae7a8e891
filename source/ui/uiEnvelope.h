#pragma once

// The envelope of the active source drawn as a filled shape: delay, attack, decay, sustain
// level and release. Display only.

#include <vector>

#include "toolkit/ccontrols.h"
#include "k1lib/params/parameter.h"

class K1Editor;

class uiEnvelope : public q7gui::CControl
{
public:
	uiEnvelope(K1Editor& editor, const q7gui::CRect& size, q7gui::IControlListener* listener, int32_t tag, q7gui::CBitmap* background,
		const q7gui::CColor& colour);
	~uiEnvelope() override;

	q7gui::CBaseObject* newCopy() const override { return new uiEnvelope(*this); }
	void draw(q7gui::CDrawContext* context) override;

	void setDelay(float v);
	void setAttack(float v);
	void setDecay(float v);
	void setSustain(float v);
	void setRelease(float v);
	void redraw();
	// The plain value of the active source's parameter; `param` names the source-1 parameter.
	float getParameter(k1lib::EParam param) const;
	void updateFromParameters();

	float getDelay() const { return m_delay; }
	float getAttack() const { return m_attack; }
	float getDecay() const { return m_decay; }
	float getSustain() const { return m_sustain; }
	float getRelease() const { return m_release; }
	// The corners of the filled shape, in the parent's coordinates; the path closes back to the first.
	std::vector<q7gui::CPoint> getOutline() const;
	// How often a changed value asked for a redraw.
	unsigned getRedrawCount() const { return m_redraws; }

private:
	K1Editor& m_editor;
	q7gui::CColor m_colour;
	float m_delay = 10.0f;
	float m_attack = 50.0f;
	float m_decay = 50.0f;
	float m_sustain = 50.0f;
	float m_release = 50.0f;
	unsigned m_redraws = 0;
};
