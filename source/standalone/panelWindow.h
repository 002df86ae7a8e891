#pragma once

// The front panel in a top-level X window of its own, titled "Q7r": the window the program owns,
// with the panel's frame inside it, idled from the program's main loop. The panel's zoom sets the
// window's size; closing the window is noticed through WM_DELETE_WINDOW.
//
// Main thread only.

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "toolkit/panelhost.h"
#include "ui/k1EditorListener.h"

class K1Editor;

namespace standalone
{
	class JackInstrument;

	class PanelWindow : public q7gui::PanelHost, public K1EditorListener
	{
	public:
		static constexpr const char* Title = "Q7r";

		explicit PanelWindow(JackInstrument& instrument);
		~PanelWindow() override;
		PanelWindow(const PanelWindow&) = delete;
		PanelWindow& operator=(const PanelWindow&) = delete;

		// Opens the window at the size kept with the state, and the panel in it. False, with
		// `error`, when there is no display.
		bool open(std::string& error);
		// The panel host's idle step (what other threads changed, the panel's timers and window
		// events), then the window's own events.
		void idle();
		bool closeRequested() const { return m_closeRequested; }
		// The window's id on the display (0 before open).
		uint32_t windowId() const { return m_window; }

		// --- q7gui::PanelHost
		bool beforeSizeChange(const q7gui::CRect& newSize, const q7gui::CRect& oldSize) override;

		// --- K1EditorListener
		void changeParameter(k1lib::EParam param, float value) override;
		void onSizeChanged() override;

	private:
		void showHandedChanges() override;
		void setFixedSize(int width, int height);
		void close();

		JackInstrument& m_instrument;
		xcb_connection_t* m_connection = nullptr;
		xcb_window_t m_window = 0;
		xcb_atom_t m_deleteWindow = 0;
		std::unique_ptr<K1Editor> m_panel;
		bool m_closeRequested = false;
	};
}
