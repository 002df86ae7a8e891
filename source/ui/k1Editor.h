#pragma once

// The front panel: built from the embedded UI description inside the host's window, its views
// bound to the 109 parameters and to the panel's components by custom view name.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/ccontrols.h"
#include "toolkit/cframe.h"
#include "toolkit/threadhandoff.h"
#include "k1EditorListener.h"
#include "k1lib/facade/listeners.h"
#include "k1lib/log/logging.h"
#include "k1lib/params/parameter.h"

namespace k1lib
{
	class Plugin;
}

class uiDisplay;
class uiEnvelope;
class uiSingles;
class uiResizer;
class uiSourceMix;
class uiMultilevelOptionMenu;

class K1Editor : public k1lib::IEditor, public q7gui::IControlListener, public q7gui::ViewMouseListenerAdapter
{
public:
	using ViewsByName = std::map<std::string, std::vector<q7gui::CView*>>;

	static constexpr double DesignWidth = 2560.0;
	static constexpr double DesignHeight = 1440.0;
	static constexpr double MinZoom = 0.25;
	static constexpr double MaxZoom = 1.0;

	// Builds the whole panel and opens its frame in `parentWindow` (an X11 window id; null keeps
	// the frame offscreen, for drawing and feeding events without a display).
	K1Editor(k1lib::Plugin& plugin, void* parentWindow, q7gui::VSTGUIEditorInterface* editorInterface, K1EditorListener* listener,
		const q7gui::CRect& rect, q7gui::PlatformType platformType = q7gui::PlatformType::kDefaultNative,
		q7gui::IPlatformFrameConfig* config = nullptr);
	~K1Editor() override;
	K1Editor(const K1Editor&) = delete;
	K1Editor& operator=(const K1Editor&) = delete;

	// --- k1lib::IEditor: any thread, never with the facade's engine lock held. On the GUI thread
	// the views change at once; from other threads the change is handed over and shown at the
	// next idle.
	void onParamChanged(k1lib::EParam param, float normalised) override;
	void onSinglesModified(unsigned first, unsigned count) override;
	void onSingleModified(unsigned single) override;
	void onActiveSingleModified(unsigned single) override;
	void onActiveProgramChanged(unsigned single) override;

	// --- q7gui::IControlListener
	void valueChanged(q7gui::CControl* control) override;

	// --- q7gui::IViewMouseListener
	q7gui::CMouseEventResult viewOnMouseDown(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;

	// GUI thread, from the host window's idle: applies what other threads handed over.
	// Returns how many notifications were applied.
	size_t processNotifications();

	// --- view lookup
	// The first view registered under `name` that is a T; logs and returns null otherwise.
	template <typename T> T* initView(const std::string& name) const;
	static void getViewsByCustomViewName(ViewsByName& map, q7gui::CView* view);
	void initializeViews(q7gui::CView* root);

	// --- controls, pages, keys
	void setParameterFromUi(k1lib::EParam param, float normalised) const;
	bool setModeEdit(bool edit);
	bool setEditModeCommon();
	void setActiveSource(unsigned source);
	void swapSources(unsigned a, unsigned b);
	void setSmallButtonActive(q7gui::CKickButton* button, bool active);
	void setLargeButtonActive(q7gui::CKickButton* button, bool active);
	bool onKeyDown(char c);
	bool handleKeyDownSetSource(unsigned source);
	void updateEditSingleName() const;

	// --- message boxes and the browser
	// The boxes are drawn inside the panel and wait there while the host runs on: the caller goes
	// on in `then` (true for Yes), called once from a later event on the GUI thread; a panel that
	// closes first answers "No".
	void showMessageBoxOk(const std::string& text) const;
	void showMessageBoxYesNo(const std::string& text, std::function<void(bool yes)> then) const;
	void openURL(const std::string& url, const std::string& question) const;

	// --- option menus
	void initOptionMenu(q7gui::COptionMenu* menu, k1lib::EParam param);
	static void addRangeAsSubmenu(q7gui::COptionMenu* menu, k1lib::EParam param, const std::string& title, int first, int last);
	static void addTitle(q7gui::COptionMenu* menu, const std::string& text);

	// --- size and zoom
	static q7gui::CRect getDefaultRect() { return q7gui::CRect(0, 0, 1024, 576); }
	bool getRect(q7gui::CRect& rect) const;
	double getZoom() const { return m_zoom; }
	void changeZoom(double zoom);
	bool setSize(const q7gui::CRect& requested);
	static void validateRect(q7gui::CRect& r);
	static void validateAspect(q7gui::CRect& r);
	static void roundRect(q7gui::CRect& r);

	// --- for the components and tests
	k1lib::Plugin& getPlugin() const { return m_plugin; }
	q7gui::CFrame* getFrame() const { return m_frame; }
	unsigned getActiveSource() const { return m_activeSource; }
	uiDisplay* getDisplay() const { return m_display.get(); }
	uiSingles* getSingles() const { return m_singles.get(); }
	uiEnvelope* getEnvelope() const { return m_envelope; }
	uiSourceMix* getSourceMix() const { return m_sourceMix.get(); }
	uiResizer* getResizer() const { return m_resizer.get(); }
	const ViewsByName& getViewsByName() const { return m_viewsByName; }
	// The views showing a parameter now (those of the active source on the source page).
	q7gui::CControl* getControl(k1lib::EParam p) const { return viewsOf(p).control; }
	q7gui::CTextLabel* getLabel(k1lib::EParam p) const { return viewsOf(p).label; }
	q7gui::COptionMenu* getOptionMenu(k1lib::EParam p) const { return viewsOf(p).menu; }
	q7gui::CKickButton* getKickButton(k1lib::EParam p) const { return viewsOf(p).kick; }
	uiMultilevelOptionMenu* getMultilevelMenu(k1lib::EParam p) const { return viewsOf(p).multilevel.get(); }
	// The small (grey, green, red) and large (grey, green) button pictures.
	q7gui::CBitmap* getSmallButtonBitmap(int i) const { return m_smallButtons[i]; }
	q7gui::CBitmap* getLargeButtonBitmap(int i) const { return m_largeButtons[i]; }
	// Visible flag set and alpha above 0.
	static bool isVisible(const q7gui::CView* view);

	// Web pages (build settings).
	static const char* productPageAddress();
	static const char* donationPageAddress();

	// Message boxes through a replaceable function, so tests can answer them at once (the
	// returned value is the answer to a question).
	enum class MessageBox
	{
		Ok,
		YesNo
	};
	using MessageBoxHandler = std::function<bool(MessageBox kind, const std::string& text)>;
	static void setMessageBoxHandler(MessageBoxHandler handler);
	// Starting the browser through a replaceable function (tests record the address instead).
	using BrowserLauncher = std::function<void(const std::string& url)>;
	static void setBrowserLauncher(BrowserLauncher launcher);
	static void launchBrowser(const std::string& url);

private:
	// The views bound to one parameter by its name.
	struct ParamViews
	{
		q7gui::CControl* control = nullptr;
		q7gui::CTextLabel* label = nullptr;
		q7gui::COptionMenu* menu = nullptr;
		std::unique_ptr<uiMultilevelOptionMenu> multilevel;
		q7gui::CKickButton* kick = nullptr;
	};
	const ParamViews& viewsOf(k1lib::EParam p) const;
	void bindParamView(k1lib::EParam p, q7gui::CView* view);
	void bindPanelViews();
	void takeButtonBitmaps();
	void createComponents();

	void applyParamChanged(k1lib::EParam p, float v);
	void showOnKnob(k1lib::EParam p, q7gui::CControl* knob, float normalised) const;
	void showOnButton(k1lib::EParam p, q7gui::CKickButton* button, bool active);
	void showFixedPitch(unsigned source, bool fixed) const;
	std::string labelText(k1lib::EParam p, float normalised) const;
	static void setBackground(q7gui::CKickButton* button, q7gui::CBitmap* bitmap);

	bool pressPanelButton(q7gui::CControl* control);
	void sendSingleName() const;
	void stepSourceParam(k1lib::EParam firstSource, int step, int mask) const;
	void sendFromView(q7gui::CControl* control, k1lib::EParam p);
	void sendMenuChoice(k1lib::EParam p, q7gui::COptionMenu* menu);

	void applySinglesChanged();
	void applyActiveSingleChanged();
	void applyActiveProgramChanged();
	bool isGuiThread() const;

	k1lib::Plugin& m_plugin;
	void* m_parentWindow;
	q7gui::VSTGUIEditorInterface* m_editorInterface;
	K1EditorListener* m_listener;

	// By the parameter whose name the views carry: the source page's views are bound to source 1's
	// parameters and show those of the active source.
	std::array<ParamViews, k1lib::g_paramCount> m_paramViews;
	// Each bound control (labels aside) to the parameter it is bound to.
	std::unordered_map<const q7gui::CControl*, k1lib::EParam> m_paramOfControl;
	ViewsByName m_viewsByName;

	q7gui::CViewContainer* m_modePlay = nullptr;
	q7gui::CViewContainer* m_modeEdit = nullptr;
	q7gui::CViewContainer* m_editSource = nullptr;
	q7gui::CViewContainer* m_editCommon = nullptr;
	q7gui::CKickButton* m_btModePlay = nullptr;
	q7gui::CKickButton* m_btModeEdit = nullptr;
	q7gui::CKickButton* m_btWaveDec = nullptr;
	q7gui::CKickButton* m_btWaveInc = nullptr;
	q7gui::CKickButton* m_btCoarseDec = nullptr;
	q7gui::CKickButton* m_btCoarseInc = nullptr;
	q7gui::CView* m_btCoarseDecText = nullptr;
	q7gui::CView* m_btCoarseIncText = nullptr;
	q7gui::CTextEdit* m_editSingleName = nullptr;
	std::array<q7gui::CKickButton*, 4> m_btEditSource{};
	q7gui::CKickButton* m_btEditCommon = nullptr;
	std::array<q7gui::CBitmap*, 3> m_smallButtons{};
	std::array<q7gui::CBitmap*, 3> m_largeButtons{};
	unsigned m_activeSource = 0;

	std::unique_ptr<uiDisplay> m_display;
	uiEnvelope* m_envelope = nullptr;
	std::unique_ptr<uiSingles> m_singles;
	std::unique_ptr<uiResizer> m_resizer;
	std::unique_ptr<uiSourceMix> m_sourceMix;

	q7gui::CView* m_clickableLogo = nullptr;
	q7gui::CView* m_btDonate = nullptr;

	double m_zoom = 0.0;
	q7gui::CRect m_rect;
	q7gui::CFrame* m_frame = nullptr;

	// Notifications from other threads: one slot per parameter, then the two single reports.
	enum : size_t
	{
		SlotSinglesChanged = k1lib::g_paramCount,
		SlotActiveSingleChanged,
		SlotActiveProgramChanged,
		SlotCount
	};
	q7gui::ThreadHandOff m_handOff{SlotCount};

	// Dies with the editor: a box's answer that comes later does nothing.
	std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

template <typename T> T* K1Editor::initView(const std::string& name) const
{
	const auto it = m_viewsByName.find(name);
	if (it == m_viewsByName.end())
	{
		K1_WARN("Failed to find view named " << name);
		return nullptr;
	}
	for (q7gui::CView* v : it->second)
		if (T* t = dynamic_cast<T*>(v))
			return t;
	K1_WARN("View named " << name << " not found as required type");
	return nullptr;
}
