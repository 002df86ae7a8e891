/*
 * Hosts the front panel inside an LV2 host's window and keeps the host's parameter ports in step
 * with the plug-in. open builds the editor from the stored panel rectangle, registers it with the
 * plug-in and writes every parameter's current value to its port. Panel edits reach the facade
 * first, then the port. Every port write is first recorded in the instrument's port echoes so the
 * audio side can recognise it coming back. Values the plug-in changed itself are written during
 * showHandedChanges, and sizes go to the panel record and to the host's resize feature.
 */
#include "lv2Panel.h"

#include "toolkit/threadhandoff.h"
#include "toolkit/x11platform.h"
#include "k1lib/log/logging.h"
#include "lv2Instrument.h"
#include "ui/k1Editor.h"

namespace q7lv2
{
	Panel::Panel(Instrument& instrument, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize)
		: m_instrument(instrument)
		, m_write(write)
		, m_controller(controller)
		, m_resize(resize)
	{
	}

	Panel::~Panel()
	{
		close();
	}

	bool Panel::open(void* parentWindow)
	{
		if (!q7gui::X11::isDisplayAvailable())
			return false;
		K1_LOG("Opening GUI");
		q7gui::X11::FrameConfig config;
		config.runLoop = getRunLoop();
		q7gui::GuiThread::setCurrent();

		const k1lib::panelRecord::Rect r = m_instrument.panelRecord().get();
		const q7gui::CRect requested(r.left, r.top, r.right, r.bottom);
		// The editor opens at the rectangle kept in the panel record, so a reopened panel keeps
		// its last size.
		m_panel = new K1Editor(m_instrument.plugin(), parentWindow, this, this, requested, q7gui::PlatformType::kDefaultNative, &config);
		m_instrument.plugin().setEditor(m_panel);
		frame = m_panel->getFrame();
		knobMode = q7gui::kLinearMode;
		// Records the size the editor actually took and tells the host, which may differ from the
		// requested one.
		onSizeChanged();
		// the host's controls start from the values the instrument holds
		for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
			writePort(static_cast<k1lib::EParam>(i), m_instrument.plugin().getParameter(static_cast<k1lib::EParam>(i)));
		// Fails when the frame produced no window (id 0), even though the editor was created.
		return window() != 0;
	}

	void Panel::close()
	{
		// Nothing to do when no panel is open, so the destructor's call after an explicit close
		// returns here.
		if (!m_panel)
			return;
		// The plug-in stops referring to the editor before it is deleted.
		m_instrument.plugin().setEditor(nullptr);
		delete m_panel;
		m_panel = nullptr;
		frame = nullptr;
	}

	uint32_t Panel::window() const
	{
		return q7gui::X11::getFrameWindow(frame);
	}

	void Panel::idle()
	{
		idlePanel();
		m_instrument.plugin().flushLog();
	}

	void Panel::showHandedChanges()
	{
		if (!m_panel)
			return;
		m_instrument.plugin().deliverEditorNotices();
		m_panel->processNotifications();
		writeChangedParameters();
	}

	void Panel::changeParameter(k1lib::EParam param, float value)
	{
		// the facade first, exactly as the panel meant it; the host's port follows
		m_instrument.plugin().setParameter(param, value);
		writePort(param, value);
	}

	void Panel::writePort(k1lib::EParam param, float normalised)
	{
		const float value = toPortValue(param, normalised);
		// Recorded before the write so the value is known as the panel's own when the host hands
		// it on. Example: a 0..99 whole-number parameter at 0.5 gives 49.5, rounded to 50.
		m_instrument.portEchoes().expect(param, value);
		m_write(m_controller, parameterPort(param), sizeof(float), 0, &value);
	}

	void Panel::writeChangedParameters()
	{
		// Skips the per-parameter scan when nothing was marked changed.
		if (!m_instrument.takeAnyChangedParameter())
			return;
		for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
		{
			const auto p = static_cast<k1lib::EParam>(i);
			if (m_instrument.takeChangedParameter(p))
				writePort(p, m_instrument.plugin().getParameter(p));
		}
	}

	void Panel::onSizeChanged()
	{
		q7gui::CRect r;
		// Reads the editor only on the GUI thread and only when it reports a rectangle.
		if (!m_panel || !q7gui::GuiThread::isCurrent() || !m_panel->getRect(r))
			return;
		k1lib::panelRecord::Rect record;
		record.left = static_cast<int32_t>(r.left);
		record.top = static_cast<int32_t>(r.top);
		record.right = static_cast<int32_t>(r.right);
		record.bottom = static_cast<int32_t>(r.bottom);
		m_instrument.panelRecord().set(record);
		if (m_resize)
			m_resize->ui_resize(m_resize->handle, record.right - record.left, record.bottom - record.top);
	}

	bool Panel::beforeSizeChange(const q7gui::CRect& newSize, const q7gui::CRect& oldSize)
	{
		if (m_resize)
			m_resize->ui_resize(m_resize->handle, static_cast<int>(newSize.getWidth()), static_cast<int>(newSize.getHeight()));
		// The resize always proceeds, whether or not the host offered ui:resize.
		return true;
	}
}
