#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "k1lib/facade/panelRecord.h"

#ifdef Q7R_HAS_EDITOR
#include "toolkit/vstbridge/linuxaeffguieditor.h"
#include "ui/k1EditorListener.h"
#else
#include "vst/aeffeditor.h"
#endif

class MyVSTAudioEffect;
class K1Editor;

namespace k1lib
{
	class Plugin;
}

// The editor as the host sees it: opens and closes the front panel in the host's window, idles
// it, passes keys on, turns the panel's edits into host automation, and keeps the window
// rectangle that the host's project stores with the state.
//
// Builds without the panel toolkit (the 32-bit build) keep only the rectangle and announce no
// editor window.
#ifdef Q7R_HAS_EDITOR
class k1ui : public q7gui::LinuxAEffGUIEditor, public K1EditorListener
#else
class k1ui : public AEffEditor
#endif
{
public:
#ifdef Q7R_HAS_EDITOR
	using Rect = q7gui::CRect;
#else
	// A rectangle in pixels, as the panel measures it.
	struct Rect
	{
		double left = 0.0;
		double top = 0.0;
		double right = 0.0;
		double bottom = 0.0;
	};
#endif

	k1ui(MyVSTAudioEffect* effect, k1lib::Plugin& plugin);
	~k1ui() override;

	bool getRect(ERect** rect) override;
#ifdef Q7R_HAS_EDITOR
	bool open(void* parentWindow) override;
	void close() override;
	bool onKeyDown(VstKeyCode& key) override;
	// Only the parameters reach the host as begin and end of an edit.
	void beginEdit(int32_t index) override;
	void endEdit(int32_t index) override;

	// K1EditorListener
	void changeParameter(k1lib::EParam param, float value) override;
	void onSizeChanged() override;

	K1Editor* getPanel() const
	{
		return m_panel;
	}
#endif

	// The 20-byte custom-data record: version 1, then left, top, right, bottom as int32.
	void saveState(std::vector<uint8_t>& bytes);
	// Takes only a record of exactly 20 bytes with version 1; anything else is ignored.
	void loadState(const std::vector<uint8_t>& bytes);

	Rect getStoredRect() const;

	static Rect getDefaultRect()
	{
		return Rect{0.0, 0.0, 1024.0, 576.0};
	}

private:
#ifdef Q7R_HAS_EDITOR
	// What other threads handed to the panel, shown at the start of each idle step.
	void showHandedChanges() override;
#endif
	void updateRectFromEditor();
	void convertRect(const Rect& r);

	k1lib::Plugin& m_plugin;
	K1Editor* m_panel = nullptr;
	// The rectangle is saved with the state on whatever thread the host asks for it; the
	// panel itself is only ever read on the GUI thread.
	mutable std::mutex m_rectLock;
	Rect m_rect;
#ifndef Q7R_HAS_EDITOR
	ERect rect{};
#endif
};
