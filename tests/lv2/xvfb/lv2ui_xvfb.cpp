// The LV2 plug-in's panel on a real X server, opened the way an LV2 host opens an X11 UI: the
// bundle's library is loaded with dlopen, the plug-in instantiated through lv2_descriptor, the UI
// through lv2ui_descriptor as a child of a host window, reaching the instance through instance
// access, idled through its idle interface. It checks the window, the size the UI asks for, the
// picture, and both ways between panel and host: a click on the panel reaches the facade and the
// host's port, a program change reaches the host's ports at the next idle.
//
//   test_lv2ui_xvfb OUTDIR        writes OUTDIR/lv2ui_xvfb.png; exits 77 without Xvfb or xdotool

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <map>
#include <memory>

#include "engine/engineTestUtil.h"
#include "toolkit/cframe.h"
#include "toolkit/render.h"
#include "k1lib/log/logging.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/facade/stateChunk.h"
#include "lv2/lv2Harness.h"
#include "ui/k1Editor.h"
#include "xvfbSession.h"

using namespace xvfbtest;

namespace
{
	// What the UI asked of the host: port writes (the last value per port, and their count) and sizes.
	struct HostSide
	{
		lv2test::Instance* instance = nullptr;
		std::map<uint32_t, float> ports;
		size_t writes = 0;
		int width = 0, height = 0;

		void clear()
		{
			ports.clear();
			writes = 0;
		}
	} g_host;

	void writePort(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
	{
		if (protocol != 0 || size != sizeof(float) || port < q7lv2::Port_FirstParameter || port >= q7lv2::Port_Count)
			return;
		const float value = *static_cast<const float*>(buffer);
		g_host.ports[port] = value;
		++g_host.writes;
		// as a host does: the value goes into the plug-in's port
		g_host.instance->control(static_cast<k1lib::EParam>(port - q7lv2::Port_FirstParameter)) = value;
	}

	// A host that hands the UI's port writes to the plug-in one to five runs late, in order.
	struct LateHost
	{
		struct Write
		{
			int due;
			uint32_t port;
			float value;
		};
		lv2test::Instance* instance = nullptr;
		std::vector<Write> queue;
		int run = 0;
		size_t writes = 0;

		void deliver()
		{
			for (auto it = queue.begin(); it != queue.end();)
			{
				if (it->due > run)
				{
					++it;
					continue;
				}
				instance->control(static_cast<k1lib::EParam>(it->port - q7lv2::Port_FirstParameter)) = it->value;
				it = queue.erase(it);
			}
		}
	} g_late;

	void writePortLate(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
	{
		if (protocol != 0 || size != sizeof(float) || port < q7lv2::Port_FirstParameter || port >= q7lv2::Port_Count)
			return;
		// in the order they were made, as hosts keep them
		++g_late.writes;
		const int due = std::max(g_late.queue.empty() ? 0 : g_late.queue.back().due, g_late.run + 1 + g_late.run % 5);
		g_late.queue.push_back({due, port, *static_cast<const float*>(buffer)});
	}

	int resizeUi(LV2UI_Feature_Handle, int w, int h)
	{
		g_host.width = w;
		g_host.height = h;
		return 0;
	}

	// What a host hands the panel: its window, the instance (instance access), the resize function.
	struct UiFeatures
	{
		UiFeatures(xcb_window_t window, LV2_Handle instance)
			: parent{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(window))}
			, access{LV2_INSTANCE_ACCESS_URI, instance}
		{
		}
		UiFeatures(const UiFeatures&) = delete;
		UiFeatures& operator=(const UiFeatures&) = delete;

		LV2UI_Resize resize = {nullptr, resizeUi};
		LV2_Feature parent, access;
		LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
		const LV2_Feature* all[4] = {&parent, &access, &resizeFeature, nullptr};
		const LV2_Feature* withoutAccess[3] = {&parent, &resizeFeature, nullptr};
	};

	// The panel drawn offscreen, for the positions of its controls.
	struct Reference
	{
		enginetest::QuietHost host;
		std::unique_ptr<k1lib::Plugin> plugin = std::make_unique<k1lib::Plugin>(&host);
		std::unique_ptr<K1Editor> editor = std::make_unique<K1Editor>(*plugin, nullptr, nullptr, nullptr, q7gui::CRect(0, 0, 1024, 576));

		q7gui::CPoint centre(const std::string& name) const
		{
			q7gui::CView* v = editor->initView<q7gui::CView>(name);
			q7gui::CPoint c = v ? v->getViewSize().getCenter() : q7gui::CPoint();
			if (v)
				v->translateToGlobal(c);
			return c;
		}
	};

	float chunkValue(lv2test::Instance& instance, k1lib::EParam p)
	{
		k1lib::StateChunk::Loaded loaded;
		return k1lib::StateChunk::read(loaded, instance.chunk()) && p < loaded.valueCount ? loaded.values[p] : -1.0f;
	}

	// A song with a program change every few blocks, rendered offline. With the panel open, each
	// program change brings the new single's values to the host's ports through the panel, and
	// they come back to the plug-in runs later, when another single may be current.
	struct Take
	{
		std::vector<float> audio;
		std::vector<uint8_t> chunk;
		size_t panelWrites = 0;
	};

	Take renderSong(XvfbSession& x, bool withPanel)
	{
		Take take;
		lv2test::Instance instance;
		if (!instance.valid())
			return take;
		g_late = LateHost();
		g_late.instance = &instance;
		instance.run(64);

		auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lv2test::library(), "lv2ui_descriptor"));
		const LV2UI_Descriptor* ui = entry ? entry(0) : nullptr;
		const auto* idle = ui ? static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface)) : nullptr;
		LV2UI_Handle handle = nullptr;
		if (withPanel && ui && idle)
		{
			const UiFeatures features(x.createWindow(1024, 576), instance.handle());
			LV2UI_Widget widget = nullptr;
			handle = ui->instantiate(ui, q7lv2::PluginUri, lv2test::bundlePath().c_str(), writePortLate, nullptr, &widget, features.all);
		}
		const uint8_t programs[] = {3, 17, 9, 40, 41, 60, 5, 17, 3, 22};
		for (int block = 0; block < 80; ++block)
		{
			g_late.run = block;
			g_late.deliver();
			if (block % 3 == 0)
			{
				const uint8_t program = programs[(block / 3) % sizeof(programs)];
				instance.addMidi({0xC0, program}, 0);
				instance.addMidi({0x90, static_cast<uint8_t>(48 + program % 24), 100}, 10);
			}
			instance.run(256);
			take.audio.insert(take.audio.end(), instance.left(), instance.left() + 256);
			take.audio.insert(take.audio.end(), instance.right(), instance.right() + 256);
			if (handle)
				idle->idle(handle);
		}
		if (handle)
			ui->cleanup(handle);
		take.panelWrites = g_late.writes;
		take.chunk = instance.chunk();
		return take;
	}

	void checkSongs(XvfbSession& x)
	{
		const Take closed = renderSong(x, false);
		const Take open1 = renderSong(x, true);
		const Take open2 = renderSong(x, true);
		check(!closed.audio.empty() && !closed.chunk.empty(), "the song renders with the panel closed");
		check(open1.panelWrites > k1lib::g_paramCount,
			"the open panel wrote the program changes' values to the host's ports (" + std::to_string(open1.panelWrites) + " writes)");
		check(open1.audio == closed.audio && open2.audio == closed.audio,
			"the song sounds the same, bit for bit, with the panel open (twice) and closed");
		const auto singlesOf = [](const std::vector<uint8_t>& chunk)
		{
			k1lib::StateChunk::Loaded loaded;
			k1lib::StateChunk::read(loaded, chunk);
			return loaded.singles;
		};
		check(singlesOf(open1.chunk) == singlesOf(closed.chunk) && singlesOf(open2.chunk) == singlesOf(closed.chunk) &&
				!singlesOf(closed.chunk).empty(),
			"every stored single is as it was: the port values that came back late edited nothing");
	}

	int runTest(XvfbSession& x, const std::string& xdotool, const std::string& outDir)
	{
		lv2test::Instance instance;
		if (!instance.valid())
		{
			printf("FAILED: the plug-in could not be instantiated\n");
			return 1;
		}
		g_host.instance = &instance;
		instance.run(64);

		auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lv2test::library(), "lv2ui_descriptor"));
		const LV2UI_Descriptor* ui = entry ? entry(0) : nullptr;
		check(ui && std::string(ui->URI) == q7lv2::UiUri, "the library's UI descriptor is the panel");
		if (!ui)
			return 1;
		const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
		check(idle != nullptr, "the UI has the idle interface");

		const xcb_window_t window = x.createWindow(1024, 576);
		const UiFeatures uiFeatures(window, instance.handle());
		const LV2_Feature* const* features = uiFeatures.all;

		// without instance access the panel is refused (the host shows its own controls)
		const LV2_Feature* const* withoutAccess = uiFeatures.withoutAccess;
		LV2UI_Widget widget = nullptr;
		check(ui->instantiate(ui, q7lv2::PluginUri, lv2test::bundlePath().c_str(), writePort, nullptr, &widget, withoutAccess) == nullptr,
			"without instance access the UI is not made");

		LV2UI_Handle handle = ui->instantiate(ui, q7lv2::PluginUri, lv2test::bundlePath().c_str(), writePort, nullptr, &widget, features);
		check(handle != nullptr, "the UI is made");
		if (!handle)
			return 1;
		const auto child = xcb_window_t(reinterpret_cast<uintptr_t>(widget));
		check(child != 0 && x.firstChild(window) == child && x.isViewable(child),
			"the widget is the panel's window, a viewable child of the host's");
		check(g_host.width == 1024 && g_host.height == 576, "the UI asked for 1024 x 576");
		check(g_host.writes == k1lib::g_paramCount,
			"at opening the host's ports get the values the instrument holds (" + std::to_string(g_host.writes) + " writes)");
		const float wave = g_host.ports[q7lv2::parameterPort(k1lib::Param_SourceS1Wave)];
		check(wave == std::round(chunkValue(instance, k1lib::Param_SourceS1Wave) * 255.0f) && wave != 0.0f,
			"the S1 wave port shows the program's wave (" + std::to_string(int(wave)) + "), not the port's default");

		std::vector<std::vector<uint8_t>> midiOut;
		auto idleFor = [&](int ms)
		{
			for (int t = 0; t < ms; t += 20)
			{
				instance.run(256);
				for (auto& m : instance.midiOut())
					midiOut.push_back(m);
				idle->idle(handle);
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
		};
		// after the LCD's start-up sequence
		idleFor(3500);
		cairo_surface_t* shot = x.grab(window, 1024, 576);
		q7gui::writePng(shot, outDir + "/lv2ui_xvfb.png");
		Reference reference;
		const q7gui::CPoint mute = reference.centre("Param_SourceS2Mute");
		const q7gui::CColor before = q7gui::getPixel(shot, int(mute.x), int(mute.y - 10));
		cairo_surface_destroy(shot);

		// a click on mute 2: the facade at once, the host's port through the write function
		g_host.clear();
		run({xdotool, "mousemove", "--sync", std::to_string(int(mute.x)), std::to_string(int(mute.y))});
		run({xdotool, "click", "1"});
		idleFor(300);
		check(g_host.ports.count(q7lv2::parameterPort(k1lib::Param_SourceS2Mute)) &&
				g_host.ports[q7lv2::parameterPort(k1lib::Param_SourceS2Mute)] == 1.0f,
			"clicking mute 2 sets the host's S2 Mute port to 1");
		check(chunkValue(instance, k1lib::Param_SourceS2Mute) == 1.0f, "the instrument has S2 muted");
		shot = x.grab(window, 1024, 576);
		const q7gui::CColor muted = q7gui::getPixel(shot, int(mute.x), int(mute.y - 10));
		cairo_surface_destroy(shot);
		check(muted.red > muted.green + 40 && !(before.red > before.green + 40), "the button turned red");

		// the edit page, source 1, the wave one step up: the port, the instrument, and the edit's
		// system-exclusive echo on the MIDI output at the next run
		auto click = [&](const char* view)
		{
			const q7gui::CPoint c = reference.centre(view);
			run({xdotool, "mousemove", "--sync", std::to_string(int(c.x)), std::to_string(int(c.y))});
			run({xdotool, "click", "1"});
			idleFor(200);
		};
		click("btModeEdit");
		click("btEditSourceA");
		g_host.clear();
		midiOut.clear();
		click("btWaveInc");
		check(g_host.ports[q7lv2::parameterPort(k1lib::Param_SourceS1Wave)] == wave + 1.0f &&
				std::round(chunkValue(instance, k1lib::Param_SourceS1Wave) * 255.0f) == wave + 1.0f,
			"the wave step button sets the S1 wave to " + std::to_string(int(wave) + 1) + " in the host's port and the instrument");
		check(midiOut.size() == 1 && midiOut[0].size() == 10 && midiOut[0].front() == 0xF0,
			"the edit's echo went out on the MIDI output (" + std::to_string(midiOut.size()) + " messages)");

		// a program change played to the instrument: the host's ports follow at the next idle
		g_host.clear();
		instance.addMidi({0xC0, 3}, 0);
		idleFor(200);
		const float drawbarWave = std::round(chunkValue(instance, k1lib::Param_SourceS1Wave) * 255.0f);
		check(drawbarWave != wave && g_host.ports.count(q7lv2::parameterPort(k1lib::Param_SourceS1Wave)) &&
				g_host.ports[q7lv2::parameterPort(k1lib::Param_SourceS1Wave)] == drawbarWave,
			"after a program change the host's S1 wave port shows the new program's wave (" + std::to_string(int(drawbarWave)) + ")");
		check(chunkValue(instance, k1lib::Param_SourceS2Mute) == 0.0f,
			"the new program's S2 is not muted (the port's old value was not played back)");

		ui->cleanup(handle);
		instance.run(64);
		check(x.firstChild(window) == 0, "closing the UI removes its window");
		return 0;
	}
}

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
		return 2;
	}
	std::string xvfb, xdotool;
	if (!findXvfbTools(xvfb, xdotool))
		return kSkip;
	k1lib::g_logUnix.setCapture([](const std::string&) {});
	XvfbSession x;
	if (!x.start(xvfb, "1280x720x24"))
		return 1;
	if (runTest(x, xdotool, argv[1]) != 0)
		return 1;
	checkSongs(x);
	printf("%d failed\n", g_failures);
	return g_failures == 0 ? 0 : 1;
}
