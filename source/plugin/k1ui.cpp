/*
 * Implements the VST editor wrapper around the front panel. It keeps the window rectangle under a
 * lock, because hosts save state on any thread. The panel itself is read only on the GUI thread.
 * toPixels converts that rectangle into the host's 16-bit ERect. open builds the panel at the
 * stored rectangle and registers it with the plug-in. close saves the panel's last size before
 * deleting it. Panel edits become host automation, and begin and end of an edit pass only for real
 * parameter indices. saveState and loadState carry the rectangle in the bank's custom data.
 */
#include "k1ui.h"

#include <cstring>

#include "k1lib/log/logging.h"
#include "myVSTAudioEffect.h"

#ifdef Q7R_HAS_EDITOR
#include "toolkit/threadhandoff.h"
#include "toolkit/x11platform.h"
#include "ui/k1Editor.h"
#endif

namespace
{
	// Truncated toward zero and kept within what the host's record can hold.
	int16_t toPixels(double value)
	{
		// Written as a negated comparison so NaN also lands on -32768. Example: 1e6 gives 32767,
		// and -3.7 truncates to -3.
		if (!(value > -32768.0))
			return -32768;
		if (value > 32767.0)
			return 32767;
		return static_cast<int16_t>(value);
	}
}

#ifdef Q7R_HAS_EDITOR
k1ui::k1ui(MyVSTAudioEffect* effect, k1lib::Plugin& plugin)
	: q7gui::LinuxAEffGUIEditor(static_cast<AudioEffect*>(effect))
	, m_plugin(plugin)
	, m_rect(getDefaultRect())
{
	// Fills the host's ERect from the 1024 by 576 default so getRect answers before any panel
	// exists.
	convertRect(m_rect);
}
#else
k1ui::k1ui(MyVSTAudioEffect* effect, k1lib::Plugin& plugin)
	: AEffEditor(effect)
	, m_plugin(plugin)
	, m_rect(getDefaultRect())
{
	convertRect(m_rect);
}
#endif

k1ui::~k1ui()
{
#ifdef Q7R_HAS_EDITOR
	if (m_panel)
	{
		m_plugin.setEditor(nullptr);
		delete m_panel;
		m_panel = nullptr;
	}
#endif
}

bool k1ui::getRect(ERect** r)
{
	updateRectFromEditor();
	{
		std::lock_guard<std::mutex> lock(m_rectLock);
		// Refreshes the ERect from the stored rectangle, which loadState may have changed without
		// touching it.
		convertRect(m_rect);
	}
	*r = &rect;
	return true;
}

#ifdef Q7R_HAS_EDITOR
bool k1ui::open(void* parentWindow)
{
	K1_LOG("Opening GUI");
	q7gui::X11::FrameConfig config;
	config.runLoop = getRunLoop();
	q7gui::LinuxAEffGUIEditor::open(parentWindow);

	const Rect requested = getStoredRect();
	K1Editor* panel = new K1Editor(m_plugin, parentWindow, this, this, requested, q7gui::PlatformType::kDefaultNative, &config);
	// A panel left from an earlier open without close is detached and replaced.
	if (m_panel)
	{
		m_plugin.setEditor(nullptr);
		delete m_panel;
	}
	m_panel = panel;
	// The stored rectangle takes the size the new panel really has before the plug-in sees the
	// editor.
	updateRectFromEditor();
	m_plugin.setEditor(panel);
	frame = panel->getFrame();
	setKnobMode(q7gui::kLinearMode);
	return true;
}

void k1ui::close()
{
	// The size is read before deletion so the next open restores it.
	m_plugin.setEditor(nullptr);
	updateRectFromEditor();
	delete m_panel;
	m_panel = nullptr;
	q7gui::LinuxAEffGUIEditor::close();
}

void k1ui::showHandedChanges()
{
	if (!m_panel)
		return;
	m_plugin.deliverEditorNotices();
	m_panel->processNotifications();
}

bool k1ui::onKeyDown(VstKeyCode& key)
{
	// Only the low byte of the key's character goes to the panel; keys it does not take fall
	// through to the base editor.
	if (m_panel && m_panel->onKeyDown(static_cast<char>(static_cast<signed char>(key.character & 0xFF))))
		return true;
	return q7gui::LinuxAEffGUIEditor::onKeyDown(key);
}

void k1ui::changeParameter(k1lib::EParam param, float value)
{
	// Out-of-range indices are dropped; setParameterAutomated sets the value and reports it to the
	// host as automation.
	if (m_effect && static_cast<unsigned>(param) < k1lib::g_paramCount)
		m_effect->setParameterAutomated(static_cast<int32_t>(param), value);
}

void k1ui::onSizeChanged()
{
	updateRectFromEditor();
}

void k1ui::beginEdit(int32_t index)
{
	// controls that are no parameter (tag -1) mean nothing to the host
	if (index >= 0 && index < MyVSTAudioEffect::ParameterCount)
		q7gui::LinuxAEffGUIEditor::beginEdit(index);
}

void k1ui::endEdit(int32_t index)
{
	if (index >= 0 && index < MyVSTAudioEffect::ParameterCount)
		q7gui::LinuxAEffGUIEditor::endEdit(index);
}
#endif

void k1ui::updateRectFromEditor()
{
#ifdef Q7R_HAS_EDITOR
	// The panel lives on the GUI thread and is only looked at there; from any other thread the
	// last size it reported holds.
	if (!q7gui::GuiThread::isCurrent() || !m_panel)
		return;
	Rect r;
	if (!m_panel->getRect(r))
		return;
	std::lock_guard<std::mutex> lock(m_rectLock);
	m_rect = r;
	convertRect(m_rect);
#endif
}

void k1ui::convertRect(const Rect& r)
{
	rect.top = toPixels(r.top);
	rect.left = toPixels(r.left);
	rect.bottom = toPixels(r.bottom);
	rect.right = toPixels(r.right);
}

k1ui::Rect k1ui::getStoredRect() const
{
	std::lock_guard<std::mutex> lock(m_rectLock);
	return m_rect;
}

void k1ui::saveState(std::vector<uint8_t>& bytes)
{
	updateRectFromEditor();
	const Rect r = getStoredRect();
	// The double coordinates are truncated to int32 for the record.
	k1lib::panelRecord::write(
		bytes, {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)});
}

void k1ui::loadState(const std::vector<uint8_t>& bytes)
{
	k1lib::panelRecord::Rect r;
	// A malformed record leaves the current rectangle; the host's ERect follows at the next
	// getRect.
	if (!k1lib::panelRecord::read(bytes, r))
		return;
	std::lock_guard<std::mutex> lock(m_rectLock);
	m_rect.left = r.left;
	m_rect.top = r.top;
	m_rect.right = r.right;
	m_rect.bottom = r.bottom;
}
