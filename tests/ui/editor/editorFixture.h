#pragma once

// A front panel built offscreen on a real facade, with a host window stand-in that passes the
// panel's edits on as the VST adapter does (to the facade, which echoes them back to the panel).

#include <memory>
#include <string>
#include <vector>

#include "k1lib/log/logging.h"
#include "k1lib/facade/plugin.h"
#include "ui/k1Editor.h"

namespace uitest
{
	// The facade's host: keeps the system-exclusive messages it is sent.
	class RecordingHost : public k1lib::IPluginListener
	{
	public:
		void onActiveProgramChanged(unsigned) override {}
		void onSingleModified(unsigned) override {}
		void onActiveSingleModified(unsigned) override {}
		void sendMidi(const k1lib::SMidiEvent& e) override { sysex.push_back(e.sysex); }
		void onSinglesModified(unsigned, unsigned) override {}
		void onParameterChanged(k1lib::EParam, float) override {}
		void serializeCustomData(std::vector<uint8_t>&) override {}
		void deserializeCustomData(const std::vector<uint8_t>&) override {}

		std::vector<std::vector<uint8_t>> sysex;
	};

	// The panel's host window: automation goes to the facade like the adapter's setParameter.
	class RecordingWindow : public K1EditorListener
	{
	public:
		explicit RecordingWindow(k1lib::Plugin& plugin)
			: m_plugin(plugin)
		{
		}
		void changeParameter(k1lib::EParam p, float v) override
		{
			automation.emplace_back(p, v);
			m_plugin.setParameter(p, v);
		}
		void onSizeChanged() override { ++sizeChanges; }

		std::vector<std::pair<k1lib::EParam, float>> automation;
		int sizeChanges = 0;

	private:
		k1lib::Plugin& m_plugin;
	};

	// Collects the text part of every log line written while it exists.
	class LogLines
	{
	public:
		LogLines()
		{
			k1lib::g_logUnix.setCapture([this](const std::string& line) { lines.push_back(line); });
		}
		~LogLines() { k1lib::g_logUnix.setCapture(nullptr); }
		std::vector<std::string> lines;
	};

	struct EditorFixture
	{
		RecordingHost host;
		std::unique_ptr<k1lib::Plugin> plugin = std::make_unique<k1lib::Plugin>(&host);
		RecordingWindow window{*plugin};
		std::unique_ptr<K1Editor> editor;

		void open(const q7gui::CRect& rect = K1Editor::getDefaultRect())
		{
			editor = std::make_unique<K1Editor>(*plugin, nullptr, nullptr, &window, rect);
			plugin->setEditor(editor.get());
		}
		void close()
		{
			plugin->setEditor(nullptr);
			editor.reset();
		}
		~EditorFixture() { close(); }

		template <typename T> T* view(const std::string& name) const { return editor->initView<T>(name); }
	};
}
