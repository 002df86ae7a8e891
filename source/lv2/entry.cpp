// The library's entry points: the plug-in's descriptor and, where the panel is built, the UI's.

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "k1lib/log/logging.h"
#include "lv2Instrument.h"
#ifdef Q7R_HAS_EDITOR
#include "lv2Panel.h"
#endif

namespace
{
	using q7lv2::Instrument;

	// The LV2 handle is the Instrument itself, as instantiate returns it.
	Instrument* self(LV2_Handle h)
	{
		return static_cast<Instrument*>(h);
	}

	// The hosts' logs (log:log): the log's console lines (warnings and errors unless Q7R_LOG says
	// otherwise) go to the log of the newest instance whose host offers one, to standard error when
	// none does.
	struct HostLog
	{
		// The instance that offered this log; removeHostLog finds its entry by this handle.
		LV2_Handle instance;
		LV2_Log_Log* log;
		// URIDs of the three log levels, mapped once when the entry is made.
		LV2_URID note, warning, error;
	};
	std::mutex g_hostLogsLock;
	// Newest last; an entry lives here from its instance's instantiate until its cleanup.
	std::vector<std::unique_ptr<HostLog>> g_hostLogs;

	void writeToHostLog(void* handle, k1lib::LogLevel level, const char* line)
	{
		const auto* h = static_cast<const HostLog*>(handle);
		// Errors and warnings keep their level; every other level is written as a note.
		const LV2_URID type = level == k1lib::LogLevel::Error ? h->error : level == k1lib::LogLevel::Warning ? h->warning : h->note;
		h->log->printf(h->log->handle, type, "%s\n", line);
	}

	// With g_hostLogsLock held.
	void useNewestHostLog()
	{
		// Points the console sink at the last entry's host log, or clears it so lines go to
		// standard error.
		if (g_hostLogs.empty())
			k1lib::g_logUnix.setHostLog(nullptr, nullptr);
		else
			k1lib::g_logUnix.setHostLog(writeToHostLog, g_hostLogs.back().get());
	}

	void addHostLog(LV2_Handle instance, const LV2_Feature* const* features)
	{
		LV2_URID_Map* map = nullptr;
		LV2_Log_Log* log = nullptr;
		lv2_features_query(features, LV2_URID__map, &map, false, LV2_LOG__log, &log, false, nullptr);
		// A host without URID mapping or a log, or with a log lacking printf, adds nothing: that
		// instance's lines go to whichever sink is current.
		if (!map || !log || !log->printf)
			return;
		// The URIDs are mapped before the lock is taken, so the host's map function is not called
		// while g_hostLogsLock is held.
		auto entry = std::make_unique<HostLog>(HostLog{instance, log, map->map(map->handle, LV2_LOG__Note),
			map->map(map->handle, LV2_LOG__Warning), map->map(map->handle, LV2_LOG__Error)});
		std::lock_guard<std::mutex> lock(g_hostLogsLock);
		g_hostLogs.push_back(std::move(entry));
		useNewestHostLog();
	}

	void removeHostLog(LV2_Handle instance)
	{
		std::lock_guard<std::mutex> lock(g_hostLogsLock);
		for (auto i = g_hostLogs.begin(); i != g_hostLogs.end(); ++i)
		{
			if ((*i)->instance != instance)
				continue;
			// the sink lets go of this log before it goes
			std::unique_ptr<HostLog> gone = std::move(*i);
			// When this was the newest entry, the sink falls back to the one before it.
			g_hostLogs.erase(i);
			useNewestHostLog();
			return;
		}
	}

	LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
	{
		// No exception may cross the C interface: any failure reaches the host as a null handle.
		try
		{
			Instrument* instrument = Instrument::create(rate, features);
			// Only a created instance registers its host log.
			if (instrument)
				addHostLog(instrument, features);
			return instrument;
		}
		catch (...)
		{
			return nullptr;
		}
	}

	void connectPort(LV2_Handle h, uint32_t port, void* data)
	{
		self(h)->connectPort(port, data);
	}
	void activate(LV2_Handle h)
	{
		self(h)->activate();
	}
	void run(LV2_Handle h, uint32_t frames)
	{
		self(h)->run(frames);
	}
	// Nothing to do here; activate stops all voices, so sound from before a deactivate does not
	// carry on.
	void deactivate(LV2_Handle) {}
	void cleanup(LV2_Handle h)
	{
		// The instance is freed first; removeHostLog only compares the handle, never dereferences
		// it, so the host log stays registered while the destructor runs.
		delete self(h);
		removeHostLog(h);
	}

	LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
	{
		// Thrown exceptions become LV2_STATE_ERR_UNKNOWN, as in restore below.
		try
		{
			return self(h)->save(store, handle);
		}
		catch (...)
		{
			return LV2_STATE_ERR_UNKNOWN;
		}
	}

	LV2_State_Status restore(
		LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
	{
		try
		{
			return self(h)->restore(retrieve, handle);
		}
		catch (...)
		{
			return LV2_STATE_ERR_UNKNOWN;
		}
	}

	uint32_t getOptions(LV2_Handle h, LV2_Options_Option* options)
	{
		return self(h)->getOptions(options);
	}
	uint32_t setOptions(LV2_Handle h, const LV2_Options_Option* options)
	{
		return self(h)->setOptions(options);
	}

	const void* extensionData(const char* uri)
	{
		// Function-local statics: every instance gets the same tables, which live as long as the
		// library.
		static const LV2_State_Interface state = {save, restore};
		static const LV2_Options_Interface options = {getOptions, setOptions};
		if (!std::strcmp(uri, LV2_STATE__interface))
			return &state;
		if (!std::strcmp(uri, LV2_OPTIONS__interface))
			return &options;
		return nullptr;
	}

	// Wires the host's calls to the functions above; lv2_descriptor hands out only this one.
	const LV2_Descriptor g_descriptor = {q7lv2::PluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

#ifdef Q7R_HAS_EDITOR
	using q7lv2::Panel;

	LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
		LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
	{
		void* parent = nullptr;
		void* instance = nullptr;
		const LV2UI_Resize* resize = nullptr;
		// The panel serves only this plug-in; any other plug-in URI gets no UI.
		if (std::strcmp(pluginUri, q7lv2::PluginUri) != 0)
			return nullptr;
		// lv2_features_query returns the URI of the first missing required feature: the parent
		// window and instance access are required, resize is optional and may stay null.
		if (lv2_features_query(
				features, LV2_UI__parent, &parent, true, LV2_INSTANCE_ACCESS_URI, &instance, true, LV2_UI__resize, &resize, false, nullptr))
			return nullptr;
		// The panel works on the running Instrument itself, so without instance access there is no
		// UI.
		if (!instance)
			return nullptr;
		try
		{
			auto* panel = new Panel(*static_cast<Instrument*>(instance), write, controller, resize);
			// A panel whose window fails to open is deleted here, since the host gets no handle to
			// clean up.
			if (!panel->open(parent))
			{
				delete panel;
				return nullptr;
			}
			*widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(panel->window()));
			return panel;
		}
		catch (...)
		{
			return nullptr;
		}
	}

	void cleanupUi(LV2UI_Handle ui)
	{
		delete static_cast<Panel*>(ui);
	}

	// The panel reads the instrument through the facade; the host's port values reach it from there.
	void portEvent(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

	int idleUi(LV2UI_Handle ui)
	{
		// Returning 0 tells the host the UI is still open.
		static_cast<Panel*>(ui)->idle();
		return 0;
	}

	const void* uiExtensionData(const char* uri)
	{
		// Only the idle interface is offered; the host drives the panel through idleUi.
		static const LV2UI_Idle_Interface idle = {idleUi};
		if (!std::strcmp(uri, LV2_UI__idleInterface))
			return &idle;
		return nullptr;
	}

	const LV2UI_Descriptor g_uiDescriptor = {q7lv2::UiUri, instantiateUi, cleanupUi, portEvent, uiExtensionData};
#endif
}

extern "C"
{
	LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
	{
		// One plug-in in this library: index 0 only; null ends the host's enumeration.
		return index == 0 ? &g_descriptor : nullptr;
	}

#ifdef Q7R_HAS_EDITOR
	LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
	{
		// One UI as well, at index 0.
		return index == 0 ? &g_uiDescriptor : nullptr;
	}
#endif
}
