// The library's entry points: the plug-in's descriptor and, where the panel is built, the UI's.

#include <cstring>
#include <new>

#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include "lv2Instrument.h"
#ifdef Q7R_HAS_EDITOR
#include "lv2Panel.h"
#endif

namespace
{
	using q7lv2::Instrument;

	Instrument* self(LV2_Handle h)
	{
		return static_cast<Instrument*>(h);
	}

	LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
	{
		try
		{
			return Instrument::create(rate, features);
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
	void deactivate(LV2_Handle) {}
	void cleanup(LV2_Handle h)
	{
		delete self(h);
	}

	LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
	{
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
		static const LV2_State_Interface state = {save, restore};
		static const LV2_Options_Interface options = {getOptions, setOptions};
		if (!std::strcmp(uri, LV2_STATE__interface))
			return &state;
		if (!std::strcmp(uri, LV2_OPTIONS__interface))
			return &options;
		return nullptr;
	}

	const LV2_Descriptor g_descriptor = {q7lv2::PluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

#ifdef Q7R_HAS_EDITOR
	using q7lv2::Panel;

	LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
		LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
	{
		void* parent = nullptr;
		void* instance = nullptr;
		const LV2UI_Resize* resize = nullptr;
		if (std::strcmp(pluginUri, q7lv2::PluginUri) != 0)
			return nullptr;
		if (lv2_features_query(
				features, LV2_UI__parent, &parent, true, LV2_INSTANCE_ACCESS_URI, &instance, true, LV2_UI__resize, &resize, false, nullptr))
			return nullptr;
		if (!instance)
			return nullptr;
		try
		{
			auto* panel = new Panel(*static_cast<Instrument*>(instance), write, controller, resize);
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
		static_cast<Panel*>(ui)->idle();
		return 0;
	}

	const void* uiExtensionData(const char* uri)
	{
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
		return index == 0 ? &g_descriptor : nullptr;
	}

#ifdef Q7R_HAS_EDITOR
	LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
	{
		return index == 0 ? &g_uiDescriptor : nullptr;
	}
#endif
}
