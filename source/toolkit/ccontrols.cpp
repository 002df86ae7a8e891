/*
 * Implements the toolkit's control base and two kinds of control built on it: a momentary kick
 * button and bitmap knobs. CControl keeps a value clamped to [min, max] and tells its main
 * listener, its sub-listeners and the frame's editor about edits. beginEdit and endEdit nest
 * through a counter, so only the outermost pair reaches them. Knobs turn mouse drags, the wheel
 * and arrow keys into values in linear or circular mode, and CAnimKnob draws the image of a
 * vertical strip that matches the value.
 */
#include "ccontrols.h"

#include <algorithm>
#include <cmath>

#include "cframe.h"

namespace q7gui
{
	// ---------------------------------------------------------------- CControl

	CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
		: CView(size)
		, m_listener(listener)
		, m_tag(tag)
	{
		// Controls take keyboard focus by default, which the knob's arrow keys and the button's
		// Return key rely on.
		m_wantsFocus = true;
		if (background)
			setBackground(background);
	}

	CControl::CControl(const CControl& o)
		: CView(o)
		, m_listener(o.m_listener)
		, m_subListeners(o.m_subListeners)
		, m_tag(o.m_tag)
		, m_value(o.m_value)
		, m_min(o.m_min)
		, m_max(o.m_max)
		, m_default(o.m_default)
		, m_wheelInc(o.m_wheelInc)
	{
	}

	void CControl::setValue(float value)
	{
		// Clamps to the range, e.g. with range 0..1 a value of 1.3 becomes 1.
		m_value = std::min(getMax(), std::max(getMin(), value));
	}

	void CControl::setValueNormalized(float value)
	{
		// The normalized value is clamped before mapping; e.g. range 0..127 and 0.5 gives 63.5.
		value = std::min(1.0f, std::max(0.0f, value));
		setValue(getRange() * value + getMin());
	}

	float CControl::getValueNormalized() const
	{
		const float range = getRange();
		// A zero range would divide by zero, so it reads as 0.
		if (range == 0.0f)
			return 0.0f;
		return (m_value - getMin()) / range;
	}

	void CControl::bounceValue()
	{
		// Setting the value to itself applies the clamp again after min or max changed.
		setValue(m_value);
	}

	void CControl::valueChanged()
	{
		if (m_listener)
			m_listener->valueChanged(this);
		// Iterates over a copy, so a listener that unregisters itself or another during the call
		// does not disturb the loop.
		const auto subs = m_subListeners;
		for (IControlListener* l : subs)
			l->valueChanged(this);
	}

	void CControl::beginEdit()
	{
		// Only the first of nested calls notifies; e.g. a key edit that starts while a wheel edit
		// is still open adds a level without a second report.
		if (++m_editing != 1)
			return;
		if (m_listener)
			m_listener->controlBeginEdit(this);
		for (IControlListener* l : m_subListeners)
			l->controlBeginEdit(this);
		if (m_frame && m_frame->getEditor())
			m_frame->getEditor()->beginEdit(m_tag);
	}

	void CControl::endEdit()
	{
		// An unmatched endEdit is ignored. Only the call that brings the count back to zero
		// notifies, editor first, the reverse of beginEdit's order.
		if (m_editing == 0 || --m_editing != 0)
			return;
		if (m_frame && m_frame->getEditor())
			m_frame->getEditor()->endEdit(m_tag);
		if (m_listener)
			m_listener->controlEndEdit(this);
		for (IControlListener* l : m_subListeners)
			l->controlEndEdit(this);
	}

	void CControl::registerControlListener(IControlListener* l)
	{
		// Null and duplicate listeners are ignored, so each is called once per change.
		if (l && std::find(m_subListeners.begin(), m_subListeners.end(), l) == m_subListeners.end())
			m_subListeners.push_back(l);
	}

	void CControl::unregisterControlListener(IControlListener* l)
	{
		m_subListeners.erase(std::remove(m_subListeners.begin(), m_subListeners.end(), l), m_subListeners.end());
	}

	void CControl::setTag(int32_t tag)
	{
		if (m_listener)
			m_listener->controlTagWillChange(this);
		m_tag = tag;
		if (m_listener)
			m_listener->controlTagDidChange(this);
	}

	bool CControl::isDirty() const
	{
		// Dirty when the value moved since it was last drawn, or when the view itself is marked.
		return m_oldValue != m_value || CView::isDirty();
	}

	void CControl::setDirty(bool state)
	{
		CView::setDirty(state);
		// Marking dirty sets m_oldValue apart from m_value, e.g. 0.25 gives -1.25, so isDirty
		// reports true until a draw clears it.
		if (state)
			m_oldValue = -1.0f - m_value;
		else
			m_oldValue = m_value;
	}

	bool CControl::checkDefaultValue(CButtonState buttons)
	{
		// A left click with Control as the only modifier resets to the default, as one whole edit.
		if (!buttons.isLeftButton() || buttons.getModifierState() != kControl)
			return false;
		beginEdit();
		setValue(m_default);
		valueChanged();
		invalid();
		endEdit();
		return true;
	}

	// Translates key modifier flags into the button state bits that mouse events use.
	int32_t CControl::mapVstKeyModifier(int32_t m)
	{
		int32_t b = 0;
		if (m & MODIFIER_SHIFT)
			b |= kShift;
		if (m & MODIFIER_ALTERNATE)
			b |= kAlt;
		if (m & MODIFIER_COMMAND)
			b |= kApple;
		if (m & MODIFIER_CONTROL)
			b |= kControl;
		return b;
	}

	// ---------------------------------------------------------------- CKickButton

	CKickButton::CKickButton(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, const CPoint& offset)
		: CControl(size, listener, tag, background)
		, m_offset(offset)
	{
	}

	CKickButton::CKickButton(
		const CRect& size, IControlListener* listener, int32_t tag, CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
		: CControl(size, listener, tag, background)
		, m_offset(offset)
		, m_heightOfOneImage(heightOfOneImage)
	{
	}

	void CKickButton::draw(CDrawContext* context)
	{
		if (m_background)
		{
			CPoint where(m_offset.x, m_offset.y);
			// When pressed (value at max), the button shows the second image, one image height
			// below the first.
			if (m_value == getMax())
				where.y += getHeightOfOneImage();
			context->drawBitmap(m_background, m_size, where);
		}
		setDirty(false);
	}

	CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons)
	{
		if (!buttons.isLeftButton())
			return kMouseEventNotHandled;
		beginEdit();
		// Passing on to onMouseMoved sets the pressed state from where the click landed.
		return onMouseMoved(where, buttons);
	}

	CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState& buttons)
	{
		if (!isEditing())
			return kMouseEventNotHandled;
		const bool inside = where.x >= m_size.left && where.y >= m_size.top && where.x <= m_size.right && where.y <= m_size.bottom;
		// Sliding off the button shows it released, and sliding back presses it again; the edge
		// counts as inside.
		m_value = inside ? getMax() : getMin();
		if (isDirty())
			invalid();
		return kMouseEventHandled;
	}

	CMouseEventResult CKickButton::onMouseUp(CPoint& where, const CButtonState& buttons)
	{
		if (!isEditing())
			return kMouseEventNotHandled;
		// A release over the button first reports the max value; a release outside reports only
		// the return to min.
		if (m_value > 0.0f)
			valueChanged();
		m_value = getMin();
		valueChanged();
		if (isDirty())
			invalid();
		endEdit();
		return kMouseEventHandled;
	}

	CMouseEventResult CKickButton::onMouseCancel()
	{
		if (!isEditing())
			return kMouseEventNotHandled;
		const float old = m_value;
		m_value = getMin();
		// Reports only if the button was shown pressed.
		if (old != m_value)
			valueChanged();
		if (isDirty())
			invalid();
		endEdit();
		return kMouseEventHandled;
	}

	int32_t CKickButton::onKeyDown(KeyCode& key)
	{
		if (key.modifier == 0 && key.virt == VKEY_RETURN)
		{
			// Key repeat sends further key-downs; only the first one starts an edit.
			if (m_keyPressed)
				return 1;
			m_keyPressed = true;
			beginEdit();
			m_value = getMax();
			invalid();
			valueChanged();
			return 1;
		}
		return -1;
	}

	int32_t CKickButton::onKeyUp(KeyCode& key)
	{
		if (key.modifier == 0 && key.virt == VKEY_RETURN && m_keyPressed)
		{
			m_keyPressed = false;
			m_value = getMin();
			invalid();
			valueChanged();
			endEdit();
			return 1;
		}
		return -1;
	}

	// ---------------------------------------------------------------- knobs

	CKnobBase::CKnobBase(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
		: CControl(size, listener, tag, background)
	{
	}

	float CKnobBase::valueFromPoint(const CPoint& where) const
	{
		const CPoint c = m_size.getCenter();
		// Angle in degrees from the centre. Screen y grows downward, so angles increase clockwise.
		double angle = std::atan2(where.y - c.y, where.x - c.x) * 180.0 / M_PI;
		// Adding 720 before fmod keeps the operand positive, so rel lies in [0, 360), measured
		// from the start angle.
		double rel = std::fmod(angle - m_startAngle + 720.0, 360.0);
		if (m_rangeAngle <= 0.0f)
			return 0.0f;
		// In the dead zone past the sweep, the nearer end wins: with a sweep of 270, a rel of 300
		// is 30 past the end and 60 before the start, so it gives 1.
		if (rel > m_rangeAngle)
			return (rel - m_rangeAngle) < (360.0 - rel) ? 1.0f : 0.0f;
		return float(rel / m_rangeAngle);
	}

	CMouseEventResult CKnobBase::onMouseDown(CPoint& where, const CButtonState& buttons)
	{
		if (!buttons.isLeftButton())
			return kMouseEventNotHandled;
		if (checkDefaultValue(buttons))
			return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
		beginEdit();
		m_dragging = true;
		m_firstPoint = where;
		m_startValue = m_entryValue = m_value;
		m_lastNormalized = getValueNormalized();
		// The frame's knob mode picks a linear or circular drag; Alt flips it for this drag only.
		const int32_t mode = m_frame ? m_frame->getKnobMode() : kCircularMode;
		m_linear = mode == kLinearMode;
		if (buttons & kAlt)
			m_linear = !m_linear;
		m_fine = (buttons & kShift) != 0;
		// A 200-pixel drag covers the full range, or 200 * m_zoomFactor pixels with Shift; e.g.
		// range 0..1 gives 0.005 per pixel.
		const float range = 200.0f * (m_fine ? m_zoomFactor : 1.0f);
		m_coef = getRange() / range;
		return kMouseEventHandled;
	}

	CMouseEventResult CKnobBase::onMouseMoved(CPoint& where, const CButtonState& buttons)
	{
		if (!m_dragging || !buttons.isLeftButton())
			return kMouseEventNotHandled;
		if (m_linear)
		{
			const bool fine = (buttons & kShift) != 0;
			if (fine != m_fine)
			{
				// Shift changed mid-drag: start again from here so the value does not jump.
				m_fine = fine;
				m_firstPoint = where;
				m_startValue = m_value;
				m_coef = getRange() / (200.0f * (m_fine ? m_zoomFactor : 1.0f));
			}
			// Up and right both increase the value; e.g. 10 pixels up and 5 left is a diff of 5.
			const double diff = (m_firstPoint.y - where.y) + (where.x - m_firstPoint.x);
			setValue(float(m_startValue + diff * m_coef));
		}
		else
		{
			CPoint p = where;
			float v = valueFromPoint(p);
			// A jump of more than half the range means the pointer crossed the dead zone, so the
			// value stays at the end it came from instead of wrapping; e.g. going from 0.95 to 0.1
			// gives 1.
			if (v - m_lastNormalized > 0.5f)
				v = 0.0f;
			else if (m_lastNormalized - v > 0.5f)
				v = 1.0f;
			m_lastNormalized = v;
			setValueNormalized(v);
		}
		if (isDirty())
		{
			valueChanged();
			invalid();
		}
		return kMouseEventHandled;
	}

	CMouseEventResult CKnobBase::onMouseUp(CPoint& where, const CButtonState& buttons)
	{
		if (!m_dragging)
			return kMouseEventNotHandled;
		m_dragging = false;
		endEdit();
		return kMouseEventHandled;
	}

	CMouseEventResult CKnobBase::onMouseCancel()
	{
		if (!m_dragging)
			return kMouseEventNotHandled;
		m_dragging = false;
		// Restores the value from when the drag began, and reports it only if that changes
		// anything.
		setValue(m_entryValue);
		if (isDirty())
		{
			valueChanged();
			invalid();
		}
		endEdit();
		return kMouseEventHandled;
	}

	bool CKnobBase::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons)
	{
		if (!getMouseEnabled())
			return false;
		// Shift makes each step a tenth as large.
		const float step = distance * m_wheelInc * ((buttons & kShift) ? 0.1f : 1.0f);
		// Wheel turns form one edit: the first opens it and starts a 500 ms timer, later turns set
		// the timer's fire time again, and the timer closes the edit.
		if (m_wheelTimer)
			m_wheelTimer->setFireTime(500);
		else
		{
			beginEdit();
			auto* timer = new CVSTGUITimer(
				[this](CVSTGUITimer*)
				{
					// m_wheelTimer is cleared before endEdit, so the next turn starts a new edit.
					m_wheelTimer = nullptr;
					endEdit();
				},
				500, true);
			m_wheelTimer = timer;
			timer->forget();
		}
		setValueNormalized(getValueNormalized() + step);
		if (isDirty())
		{
			valueChanged();
			invalid();
		}
		return true;
	}

	int32_t CKnobBase::onKeyDown(KeyCode& key)
	{
		// Escape during a drag cancels it, restoring the starting value.
		if (key.virt == VKEY_ESCAPE && m_dragging)
		{
			onMouseCancel();
			return 1;
		}
		float step = 0.0f;
		if (key.virt == VKEY_UP || key.virt == VKEY_RIGHT)
			step = m_wheelInc;
		else if (key.virt == VKEY_DOWN || key.virt == VKEY_LEFT)
			step = -m_wheelInc;
		else
			return -1;
		if (key.modifier & MODIFIER_SHIFT)
			step *= 0.1f;
		// Each arrow press is a complete edit of its own.
		beginEdit();
		setValueNormalized(getValueNormalized() + step);
		if (isDirty())
		{
			valueChanged();
			invalid();
		}
		endEdit();
		return 1;
	}

	CAnimKnob::CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, const CPoint& offset)
		: CKnobBase(size, listener, tag, background)
		, m_offset(offset)
	{
	}

	void CAnimKnob::setBackground(CBitmap* bitmap)
	{
		CKnobBase::setBackground(bitmap);
	}

	int32_t CAnimKnob::getNumSubPixmaps() const
	{
		// An explicit count wins. Otherwise the count is the bitmap's height over one image's
		// height, e.g. 3200 / 32 gives 100, kept between 1 and 65536.
		if (m_subPixmaps > 0)
			return m_subPixmaps;
		const CCoord h = getHeightOfOneImage();
		if (!m_background || !(h > 0))
			return 0;
		return int32_t(std::min(65536.0, std::max(1.0, std::floor(m_background->getHeight() / h))));
	}

	int32_t CAnimKnob::getFrameIndex() const
	{
		const int32_t n = getNumSubPixmaps();
		if (n <= 1)
			return 0;
		float norm = getValueNormalized();
		if (m_inverse)
			norm = 1.0f - norm;
		// Truncation; the small allowance keeps exact multiples from falling one frame short.
		const int32_t k = int32_t(std::floor(double(norm) * (n - 1) + 1e-4));
		// e.g. with 100 images and norm 0.5, floor(49.5001) gives image 49.
		return std::min(n - 1, std::max(0, k));
	}

	void CAnimKnob::draw(CDrawContext* context)
	{
		if (m_background)
		{
			// The images are stacked vertically, so image k lies k image heights down.
			CPoint where(m_offset.x, m_offset.y + getFrameIndex() * getHeightOfOneImage());
			context->drawBitmap(m_background, m_size, where);
		}
		setDirty(false);
	}
}
