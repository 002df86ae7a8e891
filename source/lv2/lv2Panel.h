#pragma once

// The front panel as an LV2 X11 UI: a child of the host's window (ui:parent), idled by the host
// (ui:idleInterface), its size told to the host (ui:resize). It reaches the instance through
// instance access, as the VST form's editor reaches its effect: the panel's edits go to the facade
// at once and to the host's parameter ports through the write function; values the plug-in changed
// itself (a program change, a received edit) are written to the host's ports at the next idle.

#include <cstdint>

#include <lv2/ui/ui.h>

#include "toolkit/panelhost.h"
#include "ui/k1EditorListener.h"

class K1Editor;

namespace q7lv2
{
	class Instrument;

	class Panel : public q7gui::PanelHost, public K1EditorListener
	{
	public:
		Panel(Instrument& instrument, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize);
		~Panel() override;

		// Opens the panel in the host's window; false when no display can be reached.
		bool open(void* parentWindow);
		void close();
		// The panel host's idle step, then the log lines the panel's work left.
		void idle();
		// The panel's child window, the UI's widget.
		uint32_t window() const;

		// K1EditorListener
		void changeParameter(k1lib::EParam param, float value) override;
		void onSizeChanged() override;

		// The host is told of a new size; the panel takes it in any case.
		bool beforeSizeChange(const q7gui::CRect& newSize, const q7gui::CRect& oldSize) override;

	private:
		// What other threads handed to the panel, and the port values the plug-in changed itself.
		void showHandedChanges() override;
		void writePort(k1lib::EParam param, float normalised);
		void writeChangedParameters();

		Instrument& m_instrument;
		LV2UI_Write_Function m_write;
		LV2UI_Controller m_controller;
		const LV2UI_Resize* m_resize;
		K1Editor* m_panel = nullptr;
	};
}
