/*
 * Builds and runs the synthesizer's editor panel: it parses the embedded UI description, finds
 * views by their custom view names, binds them to parameters and keeps them showing the facade's
 * current values. Several parameters can share one set of views (the source page shows only the
 * active source), so every update goes through viewsOf, and every user change goes back through
 * setParameterFromUi to both the listener and the plugin. Notifications from other threads are
 * queued in m_handOff and applied later by processNotifications on the GUI thread. The constructor
 * must bind views, pick the page and set the zoom before the frame's window opens. Size requests
 * are clamped to the design size, its aspect ratio and whole pixels before the frame is resized.
 */
#include "k1Editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/cmessagebox.h"
#include "toolkit/helperprocess.h"
#include "toolkit/uidescription.h"
#include "k1editorData.h"
#include "k1lib/facade/plugin.h"
#include "panelTable.h"
#include "uiDisplay.h"
#include "uiEnvelope.h"
#include "uiMultilevelOptionMenu.h"
#include "uiResizer.h"
#include "uiSingles.h"
#include "uiSourceMix.h"
#include "xmlContentProvider.h"

#ifndef Q7R_PRODUCT_URL
// Default used only when the build does not define the product page address.
#define Q7R_PRODUCT_URL "https://example.invalid/q7r"
#endif
#ifndef Q7R_DONATION_URL
#define Q7R_DONATION_URL "https://example.invalid/q7r"
#endif

using namespace q7gui;
using k1lib::EParam;
using k1lib::g_params;

namespace
{
	const char* const MessageBoxTitle = "Vels' Q7r";

	// Maps a 0..1 value to the parameter's own scale, for example 0.5 with a minimum of 0 and a
	// range of 127 gives 63.5.
	float plainValue(int p, float normalised)
	{
		return normalised * g_params[p].m_range + g_params[p].m_min;
	}
	// Inverse of plainValue, multiplying by the stored inverse range instead of dividing.
	float normalisedValue(int p, float plain)
	{
		return (plain - g_params[p].m_min) * g_params[p].m_rangeInv;
	}

	// A function-local static, so one handler is shared by every editor in the process and is
	// built on first call.
	K1Editor::MessageBoxHandler& messageBoxHandler()
	{
		static K1Editor::MessageBoxHandler handler;
		return handler;
	}

	// Same process-wide, first-use construction as the message box handler.
	K1Editor::BrowserLauncher& browserLauncher()
	{
		static K1Editor::BrowserLauncher launcher;
		return launcher;
	}

	// The first executable file `name` in the folders of PATH (or the usual ones without it).
	std::string findProgram(const char* name)
	{
		const char* path = getenv("PATH");
		std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
		size_t start = 0;
		// The loop runs while start is at most the string's size, so a trailing empty entry is
		// visited too. For "/usr/bin::bin" the entries are "/usr/bin", "" and "bin", and only the
		// first is tried because empty and relative entries are skipped.
		while (start <= folders.size())
		{
			size_t end = folders.find(':', start);
			if (end == std::string::npos)
				end = folders.size();
			const std::string dir = folders.substr(start, end - start);
			if (!dir.empty() && dir[0] == '/')
			{
				const std::string candidate = dir + "/" + name;
				struct stat st;
				// A candidate counts only if it is a regular file that this process may execute,
				// so a folder of the same name is passed over.
				if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
					return candidate;
			}
			// After the last entry end equals the size, so start becomes size + 1 and the loop
			// ends.
			start = end + 1;
		}
		return std::string();
	}

	// Starts `program url` (helperprocess.h); it is collected from a later idle once it ends.
	bool startBrowser(const std::string& program, const std::string& url)
	{
		std::string error;
		// A negative pid means the start failed, and error then holds the text that is logged.
		const pid_t pid = startHelper({program, url}, -1, error);
		if (pid < 0)
		{
			K1_LOG("Cannot start " << error);
			return false;
		}
		reapHelperLater(pid);
		return true;
	}
}

// ---------------------------------------------------------------------------------------------
// XmlContentProvider

int32_t XmlContentProvider::readRawXmlData(int8_t* buffer, int32_t size)
{
	// Copies the embedded description in successive chunks, with m_readPos keeping the position
	// across calls. For a total of 1000 bytes and a size of 400 the calls return 400, 400, 200 and
	// then 0.
	const unsigned total = k1editor::getDataSize_uiXml();
	if (size <= 0 || m_readPos >= total)
		return 0;
	// The count never exceeds what is left, so the copy stays inside the embedded data.
	const unsigned count = std::min(static_cast<unsigned>(size), total - m_readPos);
	std::memcpy(buffer, k1editor::getData_uiXml() + m_readPos, count);
	m_readPos += count;
	return static_cast<int32_t>(count);
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

K1Editor::K1Editor(k1lib::Plugin& plugin, void* parentWindow, VSTGUIEditorInterface* editorInterface, K1EditorListener* listener,
	const CRect& rect, PlatformType platformType, IPlatformFrameConfig* config)
	: m_plugin(plugin)
	, m_parentWindow(parentWindow)
	, m_editorInterface(editorInterface)
	, m_listener(listener)
	, m_rect(rect)
{
	// The editor is made on the thread that runs the panel.
	GuiThread::setCurrent();
	K1_LOG("Opening GUI");

	// The provider and description live only during construction. Each early return below leaves
	// m_frame null, and the methods that check it then do nothing.
	XmlContentProvider provider;
	UIDescription description(&provider);
	if (!description.parse())
	{
		K1_WARN("Failed to parse UI description");
		return;
	}
	CView* root = description.createView("Q7r");
	if (!root)
	{
		K1_WARN("Failed to create the panel's template");
		return;
	}

	// The size asked for is kept so that the clamped size can be compared with it below.
	const CRect requested = m_rect;
	validateRect(m_rect);

	m_frame = new CFrame(m_rect, m_editorInterface);
	m_frame->setTransparency(true);
	m_frame->setBitmapInterpolationQuality(BitmapInterpolationQuality::kHigh);
	m_frame->addView(root);

	initializeViews(root);

	// The zoom follows from the clamped width: a width of half the design width gives a zoom of
	// 0.5.
	m_zoom = m_rect.getWidth() / DesignWidth;
	m_frame->setTransform(CGraphicsTransform().scale(m_zoom, m_zoom));
	// m_rect is read back from the frame, so later comparisons use the size the frame actually
	// took.
	m_rect = m_frame->getViewSize();

	// The page keys also work when the host does not forward keys: X then delivers them to
	// the panel's window while the pointer is over it. Keys with Control or Alt, and every key
	// the panel does not use, stay the host's.
	m_frame->setKeyboardHook(
		[this](const KeyCode& key)
		{
			// Only plain printable ASCII characters reach onKeyDown. Virtual keys, character codes
			// outside 1..127 and keys with a modifier return false and stay with the host.
			if (key.virt || key.character <= 0 || key.character > 127 ||
				(key.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE | MODIFIER_COMMAND)))
				return false;
			return onKeyDown(static_cast<char>(key.character));
		});

	// The window opens (and is painted) only now that the views are bound, the page chosen and
	// the zoom set: hosts that idle late, or never, show the panel as it is from the start.
	if (m_parentWindow)
		m_frame->open(m_parentWindow, platformType, config);

	// The listener hears of the change only when clamping altered the size, so the host can adopt
	// the panel's real size.
	if (m_rect.left != requested.left || m_rect.top != requested.top || m_rect.right != requested.right ||
		m_rect.bottom != requested.bottom)
	{
		if (m_listener)
			m_listener->onSizeChanged();
	}

	// Tooltips are switched on last, after the window has been opened.
	m_frame->enableTooltips(true, 500);
}

K1Editor::~K1Editor()
{
	// The boxes still open are answered "No" while the components they speak for are there.
	if (m_frame)
		CMessageBox::closeAll(m_frame);
	// Dropping the shared pointer expires every weak copy held by pending yes/no callbacks, so
	// boxes answered later call nothing on this editor.
	m_alive.reset();
	// The mouse listeners are removed while the views still exist and before this editor goes
	// away.
	if (m_clickableLogo)
		m_clickableLogo->unregisterViewMouseListener(this);
	if (m_btDonate)
		m_btDonate->unregisterViewMouseListener(this);
	// Releases the references taken in takeButtonBitmaps; the slots are cleared so no later call
	// reaches a released bitmap.
	for (CBitmap*& b : m_smallButtons)
	{
		if (b)
			b->forget();
		b = nullptr;
	}
	for (CBitmap*& b : m_largeButtons)
	{
		if (b)
			b->forget();
		b = nullptr;
	}
	// The components are destroyed while the frame and its views still exist.
	for (ParamViews& views : m_paramViews)
		views.multilevel.reset();
	m_display.reset();
	m_singles.reset();
	m_resizer.reset();
	m_sourceMix.reset();
	// After addView the envelope view belongs to the source page container, so the pointer is only
	// cleared here.
	m_envelope = nullptr;
	if (m_frame)
	{
		// The hook captures this and must be removed before the frame closes.
		m_frame->setKeyboardHook(nullptr);
		m_frame->close();
		m_frame = nullptr;
	}
	m_viewsByName.clear();
}

// Walks the whole view tree depth first. A name can belong to several views, so each name maps to
// a list of views.
void K1Editor::getViewsByCustomViewName(ViewsByName& map, CView* view)
{
	if (!view)
		return;
	const std::string name = view->getCustomViewName();
	if (!name.empty())
		map[name].push_back(view);
	if (CViewContainer* c = view->asViewContainer())
		for (CView* child : c->getChildren())
			getViewsByCustomViewName(map, child);
}

void K1Editor::initializeViews(CView* root)
{
	// Every control in the tree gets this editor as its listener, including those that are not
	// bound to a parameter.
	getViewsByCustomViewName(m_viewsByName, root);
	for (auto& entry : m_viewsByName)
		for (CView* v : entry.second)
			if (CControl* c = dynamic_cast<CControl*>(v))
				c->setListener(this);

	for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
	{
		const EParam p = static_cast<EParam>(i);
		const auto it = m_viewsByName.find(k1lib::CParam::getEnumString(p));
		// Views are bound only to parameters whose view slot is their own. Parameters that share
		// another parameter's views get them through viewsOf.
		if (panelParam(p).view == p && it != m_viewsByName.end())
			for (CView* v : it->second)
				bindParamView(p, v);
	}
	// The order matters: takeButtonBitmaps reads the kick buttons bound above, and the components
	// are made after all views are found.
	bindPanelViews();
	takeButtonBitmaps();
	createComponents();

	// Source 1 and the play page, every view showing the current single.
	m_activeSource = 0;
	// Goes through the same path as a click. The mode button acts only when its value reads as
	// released (below 0.5).
	valueChanged(m_btEditSource[0]);
	valueChanged(m_btModePlay);
	updateEditSingleName();
	for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
	{
		const EParam p = static_cast<EParam>(i);
		applyParamChanged(p, m_plugin.getParameter(p));
	}

	// The logo and the donate button are watched as mouse listeners rather than through the
	// control listener.
	m_clickableLogo = initView<CView>("clickableLogo");
	m_btDonate = initView<CView>("btDonate");
	if (m_clickableLogo)
		m_clickableLogo->registerViewMouseListener(this);
	if (m_btDonate)
		m_btDonate->registerViewMouseListener(this);
}

const K1Editor::ParamViews& K1Editor::viewsOf(EParam p) const
{
	// Returned for a source page parameter of a source that is not being edited, so its updates
	// leave the shared views alone. With source 0 active, a parameter of source 2 gets this empty
	// set.
	static const ParamViews none;
	const PanelParam& param = panelParam(p);
	if (param.page == PanelPage::Source && param.source != static_cast<int>(m_activeSource))
		return none;
	return m_paramViews[param.view];
}

// Kick buttons, option menus and labels are controls too: the first matching class decides.
void K1Editor::bindParamView(EParam p, CView* view)
{
	ParamViews& views = m_paramViews[p];
	if (CKickButton* kick = dynamic_cast<CKickButton*>(view))
		m_paramOfControl[views.kick = kick] = p;
	else if (COptionMenu* menu = dynamic_cast<COptionMenu*>(view))
	{
		initOptionMenu(menu, p);
		m_paramOfControl[views.menu = menu] = p;
		// Only menus with an option list get the two-level wrapper, which later shows the value as
		// its title.
		if (panelParam(p).options)
			views.multilevel = std::make_unique<uiMultilevelOptionMenu>(*this, menu);
	}
	else if (CTextLabel* label = dynamic_cast<CTextLabel*>(view))
		views.label = label;
	else if (CControl* control = dynamic_cast<CControl*>(view))
	{
		m_paramOfControl[views.control = control] = p;
		if (CKnobBase* knob = dynamic_cast<CKnobBase*>(control))
			knob->setZoomFactor(2.0f);
	}
}

// Later code checks each of these pointers for null, so a name missing from the description only
// disables its feature.
void K1Editor::bindPanelViews()
{
	m_modePlay = initView<CViewContainer>("mode_play");
	m_modeEdit = initView<CViewContainer>("mode_edit");
	m_editCommon = initView<CViewContainer>("edit_common");
	m_editSource = initView<CViewContainer>("edit_source");
	m_btModeEdit = initView<CKickButton>("btModeEdit");
	m_btModePlay = initView<CKickButton>("btModePlay");
	m_btEditCommon = initView<CKickButton>("btEditCommon");
	m_btWaveDec = initView<CKickButton>("btWaveDec");
	m_btWaveInc = initView<CKickButton>("btWaveInc");
	m_btCoarseDec = initView<CKickButton>("btCoarseDec");
	m_btCoarseInc = initView<CKickButton>("btCoarseInc");
	m_btCoarseDecText = initView<CView>("btCoarseDecText");
	m_btCoarseIncText = initView<CView>("btCoarseIncText");
	m_editSingleName = initView<CTextEdit>("editSingleName");
	// The names end in A to D, which give indices 0 to 3.
	for (char c = 'A'; c <= 'D'; ++c)
		m_btEditSource[c - 'A'] = initView<CKickButton>(std::string("btEditSource") + c);
}

// The button pictures are those the description gives the mute buttons of sources 1 to 3 (grey,
// green, red) and the two large switches of source 1 (grey, green); the mute buttons then start grey.
void K1Editor::takeButtonBitmaps()
{
	std::array<CKickButton*, 4> mutes{};
	for (unsigned s = 0; s < 4; ++s)
		mutes[s] = initView<CKickButton>("Param_SourceS" + std::to_string(s + 1) + "Mute");
	for (int i = 0; i < 3; ++i)
		m_smallButtons[i] = mutes[i] ? mutes[i]->getBackground() : nullptr;
	CKickButton* vibrato = m_paramViews[k1lib::Param_SourceS1VibABend].kick;
	CKickButton* pressure = m_paramViews[k1lib::Param_SourceS1PressureToFreq].kick;
	m_largeButtons = {vibrato ? vibrato->getBackground() : nullptr, pressure ? pressure->getBackground() : nullptr, nullptr};
	// The extra references keep the bitmaps alive after the mute buttons' own backgrounds are
	// replaced below.
	for (CBitmap* b : m_smallButtons)
		if (b)
			b->remember();
	for (CBitmap* b : m_largeButtons)
		if (b)
			b->remember();
	for (CKickButton* m : mutes)
		if (m)
		{
			// All four mute buttons, including the fourth whose picture is not taken, start with
			// the off look.
			m->setBackground(m_smallButtons[0]);
			m->invalid();
		}
}

void K1Editor::createComponents()
{
	m_display = std::make_unique<uiDisplay>(*this);
	m_singles = std::make_unique<uiSingles>(*this);
	m_resizer = std::make_unique<uiResizer>(*this);
	m_sourceMix = std::make_unique<uiSourceMix>(*this);

	if (CView* placeholder = initView<CView>("envdummy"))
	{
		// The envelope view takes the placeholder's rectangle on the source page.
		m_envelope = new uiEnvelope(*this, placeholder->getViewSize(), nullptr, 0, nullptr, CColor(0, 255, 0, 255));
		if (m_editSource)
			m_editSource->addView(m_envelope);
		else
		{
			// Without a source page to own it, the envelope view is released at once.
			m_envelope->forget();
			m_envelope = nullptr;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Notifications from the facade

bool K1Editor::isGuiThread() const
{
	return GuiThread::isCurrent();
}

void K1Editor::onParamChanged(EParam param, float normalised)
{
	// Out-of-range ids are dropped before they can index the parameter tables.
	if (static_cast<unsigned>(param) >= k1lib::g_paramCount)
		return;
	if (isGuiThread())
		applyParamChanged(param, normalised);
	else
		m_handOff.post(param, normalised);
}

// Any change refreshes the names of the whole page shown in the singles browser.
void K1Editor::onSinglesModified(unsigned first, unsigned count)
{
	if (isGuiThread())
		applySinglesChanged();
	else
		m_handOff.post(SlotSinglesChanged);
}

void K1Editor::onSingleModified(unsigned single)
{
	if (isGuiThread())
		applySinglesChanged();
	else
		m_handOff.post(SlotSinglesChanged);
}

void K1Editor::onActiveSingleModified(unsigned single)
{
	if (isGuiThread())
		applyActiveSingleChanged();
	else
		m_handOff.post(SlotActiveSingleChanged);
}

void K1Editor::onActiveProgramChanged(unsigned single)
{
	if (isGuiThread())
		applyActiveProgramChanged();
	else
		m_handOff.post(SlotActiveProgramChanged);
}

// Returns how many queued entries were handled. The value posted with a parameter is ignored, and
// the current value is read again instead.
size_t K1Editor::processNotifications()
{
	// The views show the facade's values as they are now: a value handed over earlier may
	// have been overtaken by a change made on this thread since.
	const size_t applied = m_handOff.drain(
		[this](size_t slot, float)
		{
			if (slot < k1lib::g_paramCount)
			{
				const EParam p = static_cast<EParam>(slot);
				applyParamChanged(p, m_plugin.getParameter(p));
			}
			else if (slot == SlotSinglesChanged)
				applySinglesChanged();
			else if (slot == SlotActiveSingleChanged)
				applyActiveSingleChanged();
			else if (slot == SlotActiveProgramChanged)
				applyActiveProgramChanged();
		});
	// While the play page is visible, the singles browser keeps its mark on the current single
	// after every drain.
	if (m_frame && m_singles && isVisible(m_modePlay))
		m_singles->followCurrentSingleMark();
	return applied;
}

void K1Editor::applySinglesChanged()
{
	if (!m_frame)
		return;
	if (m_singles)
		m_singles->setSingleNames(m_singles->getPageStart());
	updateEditSingleName();
}

void K1Editor::applyActiveSingleChanged()
{
	if (!m_frame)
		return;
	if (m_display)
		m_display->setTextShowCurrentSingle();
	if (m_singles)
		m_singles->setSingleNames(m_singles->getPageStart());
	updateEditSingleName();
}

// Another single was chosen, here or elsewhere (the host's program menu, a program change
// message, a state loaded): the browser turns to its page.
void K1Editor::applyActiveProgramChanged()
{
	if (!m_frame)
		return;
	if (m_display)
		m_display->setTextShowCurrentSingle();
	if (m_singles)
		m_singles->showCurrentSinglePage();
	updateEditSingleName();
}

// Mix pad parameters refresh the source mix even when their own views are empty.
void K1Editor::applyParamChanged(EParam p, float v)
{
	if (!m_frame)
		return;
	if (panelParam(p).control == PanelControl::MixPad && m_sourceMix)
		m_sourceMix->onSourceMixParametersChanged();

	const ParamViews& views = viewsOf(p);
	if (views.control)
		showOnKnob(p, views.control, v);
	// A two-level menu shows the formatted plain value as its title. A flat menu is positioned
	// from the normalised value.
	if (views.multilevel)
		views.multilevel->setTitle(k1lib::CParam::formatValue(p, plainValue(p, v)));
	else if (views.menu)
		views.menu->setValueNormalized(v);
	// Any value other than exactly zero counts as on.
	if (views.kick)
		showOnButton(p, views.kick, v != 0.0f);
	if (views.label)
		views.label->setText(labelText(p, v));
}

void K1Editor::showOnKnob(EParam p, CControl* knob, float normalised) const
{
	const PanelControl control = panelParam(p).control;
	if (control == PanelControl::Coarse)
	{
		// The coarse knob's scale is in notes, so it gets the plain value instead of 0..1.
		knob->setValue(plainValue(p, normalised)); // the coarse knob turns through notes
		return;
	}
	// Envelope knobs also redraw the envelope graph from the parameters.
	if (control == PanelControl::EnvelopeKnob && m_envelope)
		m_envelope->updateFromParameters();
	knob->setValueNormalized(normalised);
}

void K1Editor::showOnButton(EParam p, CKickButton* button, bool active)
{
	const PanelParam& param = panelParam(p);
	switch (param.control)
	{
	// Mute buttons use the red picture when muted and the grey one otherwise.
	case PanelControl::Mute: setBackground(button, active ? m_smallButtons[2] : m_smallButtons[0]); break;
	case PanelControl::KeyTrack:
		setLargeButtonActive(button, active);
		// Without key tracking the source plays a fixed note, so the fixed pitch views are shown
		// exactly when the switch is off.
		showFixedPitch(static_cast<unsigned>(param.source), !active);
		break;
	case PanelControl::LargeSwitch: setLargeButtonActive(button, active); break;
	default: setSmallButtonActive(button, active); break;
	}
}

// Without key tracking a source plays one fixed note, chosen with the note menu and the step
// buttons; with it the coarse knob and its label show the transposition.
void K1Editor::showFixedPitch(unsigned source, bool fixed) const
{
	// viewsOf returns the empty set for an inactive source, so only the active source's coarse
	// views are toggled.
	const ParamViews& coarse = viewsOf(panelParamOfSource(k1lib::Param_SourceS1Coarse, source));
	if (coarse.menu)
		coarse.menu->setVisible(fixed);
	if (coarse.control)
		coarse.control->setVisible(!fixed);
	if (coarse.label)
		coarse.label->setVisible(!fixed);
	for (CView* v : {static_cast<CView*>(m_btCoarseDec), static_cast<CView*>(m_btCoarseInc), m_btCoarseDecText, m_btCoarseIncText})
		if (v)
			v->setVisible(fixed);
}

// The coarse label counts semitones from note 84 ("-24" .. "0" .. "+24").
std::string K1Editor::labelText(EParam p, float normalised) const
{
	// Example: a plain value of 86 gives "+2", 84 gives "0" and 60 gives "-24". lround rounds
	// halves away from zero.
	const float plain = plainValue(p, normalised);
	if (panelParam(p).control != PanelControl::Coarse)
		return k1lib::CParam::formatValue(p, plain);
	const long n = std::lround(plain);
	return (n >= 85 ? "+" : "") + std::to_string(n - 84);
}

// ---------------------------------------------------------------------------------------------
// Controls

void K1Editor::setParameterFromUi(EParam param, float normalised) const
{
	// Each change goes both to the listener, when there is one, and to the plugin as sysex.
	if (m_listener)
		m_listener->changeParameter(param, normalised);
	m_plugin.sendParameterChangeAsSysex(param, normalised);
}

void K1Editor::valueChanged(CControl* control)
{
	if (!control)
		return;
	// The name field is tested first, then the page and step buttons; a control bound to a
	// parameter is sent for the active source's counterpart of that parameter.
	if (control == m_editSingleName)
		sendSingleName();
	else if (!pressPanelButton(control))
	{
		const auto it = m_paramOfControl.find(control);
		if (it != m_paramOfControl.end())
			sendFromView(control, panelParamOfSource(it->second, m_activeSource));
	}
}

// The step and page buttons act when the mouse is released over them (their 0 report), the page
// buttons of the edit page on both reports. Returns whether the control is one of them.
bool K1Editor::pressPanelButton(CControl* control)
{
	// Value 0 is the release report, and only the step and mode buttons wait for it.
	const bool released = control->getValue() < 0.5f;
	// The wave wraps within 0..255 (mask 0xFF) and the note within 0..127 (mask 0x7F).
	if (released && (control == m_btWaveDec || control == m_btWaveInc))
		stepSourceParam(k1lib::Param_SourceS1Wave, control == m_btWaveInc ? 1 : -1, 0xFF);
	else if (released && (control == m_btCoarseDec || control == m_btCoarseInc))
		stepSourceParam(k1lib::Param_SourceS1Coarse, control == m_btCoarseInc ? 1 : -1, 0x7F);
	else if (released && (control == m_btModeEdit || control == m_btModePlay))
		setModeEdit(control == m_btModeEdit);
	else if (control == m_btEditCommon)
		setEditModeCommon();
	else
	{
		// A control that is none of these buttons returns false, so valueChanged looks it up as a
		// parameter control.
		const auto source = std::find(m_btEditSource.begin(), m_btEditSource.end(), control);
		if (source == m_btEditSource.end())
			return false;
		setActiveSource(static_cast<unsigned>(source - m_btEditSource.begin()));
	}
	return true;
}

// The name field's text, cut to ten characters and padded with blanks, as the ten name
// parameters; characters outside the instrument's set (below the blank, or beyond ASCII) are
// kept inside the parameters' range.
void K1Editor::sendSingleName() const
{
	std::string name = m_editSingleName->getText();
	if (name.size() > 10)
		name.resize(10);
	for (int i = 0; i < 10; ++i)
	{
		// Characters are read as signed, so bytes beyond ASCII become negative and clamp to 0.
		// Missing positions count as blanks, which also give 0; 'A' (65) gives 33 times the
		// inverse range.
		const int c = i < static_cast<int>(name.size()) ? static_cast<int>(static_cast<signed char>(name[i])) : 32;
		const EParam p = static_cast<EParam>(k1lib::Param_Name01 + i);
		setParameterFromUi(p, std::min(1.0f, std::max(0.0f, (c - 32) * g_params[p].m_rangeInv)));
	}
	// The plugin gets the cut name without the padding blanks.
	m_plugin.setCurrentSingleName(name);
}

// One step of the active source's wave or note, wrapping around at the ends of its range.
void K1Editor::stepSourceParam(EParam firstSource, int step, int mask) const
{
	const EParam p = panelParamOfSource(firstSource, m_activeSource);
	// Example: a note of 127 stepped up gives 128 & 0x7F = 0, and a note of 0 stepped down gives
	// -1 & 0x7F = 127. The plain value is truncated to an integer before the step.
	const int next = (static_cast<int>(plainValue(p, m_plugin.getParameter(p))) + step) & mask;
	setParameterFromUi(p, normalisedValue(p, static_cast<float>(next)));
}

void K1Editor::sendFromView(CControl* control, EParam p)
{
	const ParamViews& views = viewsOf(p);
	if (control == views.kick)
	{
		// The button toggles its parameter when the mouse is released over it (its 1 report).
		if (control->getValue() > 0.5f)
			setParameterFromUi(p, m_plugin.getParameter(p) <= 0.5f ? 1.0f : 0.0f);
	}
	else if (control == views.menu)
		sendMenuChoice(p, views.menu);
	else if (panelParam(p).control == PanelControl::Coarse)
		setParameterFromUi(p, normalisedValue(p, control->getValue())); // the coarse knob turns through notes
	else
		setParameterFromUi(p, control->getValueNormalized());
}

void K1Editor::sendMenuChoice(EParam p, COptionMenu* menu)
{
	const PanelParam& param = panelParam(p);
	if (param.options)
	{
		// A two-level menu: the chosen entry of the last submenu carries the value.
		int32_t index = -1;
		COptionMenu* sub = menu->getLastItemMenu(index);
		// The index is checked against the submenu's size. The item's tag holds the plain value
		// set by addRangeAsSubmenu.
		if (sub && index >= 0 && index < sub->getNbEntries())
			if (CMenuItem* item = sub->getEntry(index))
				setParameterFromUi(p, normalisedValue(p, static_cast<float>(item->getTag())));
		return;
	}
	// The choice is read first: the swap's own notifications reset the menu.
	const float chosen = menu->getValueNormalized();
	if (param.control == PanelControl::SourcePair)
	{
		// Choosing "S1>S2" ("S3>S4"), value 2, or leaving it exchanges the pair's sources.
		const bool wasSwapped = static_cast<int>(plainValue(p, m_plugin.getParameter(p))) == 2;
		// The sources swap only when the value crosses 2: going from 0 to 1 does not swap, 1 to 2
		// swaps and 2 to 0 swaps back.
		const bool swapped = static_cast<int>(plainValue(p, chosen)) == 2;
		if (wasSwapped != swapped)
			swapSources(static_cast<unsigned>(param.source), static_cast<unsigned>(param.source + 1));
	}
	setParameterFromUi(p, chosen);
}

bool K1Editor::isVisible(const CView* view)
{
	// A view with zero alpha counts as hidden even when its visible flag is set.
	return view && view->isVisible() && view->getAlphaValue() > 0.0f;
}

// Returns whether the edit page's visibility changed, so pressing the edit key while already
// editing returns false and the key stays with the host.
bool K1Editor::setModeEdit(bool edit)
{
	const bool wasEdit = isVisible(m_modeEdit);
	if (m_modeEdit)
		m_modeEdit->setVisible(edit);
	if (m_modePlay)
		m_modePlay->setVisible(!edit);
	setSmallButtonActive(m_btModeEdit, edit);
	setSmallButtonActive(m_btModePlay, !edit);
	if (isVisible(m_modePlay) && m_singles)
		m_singles->setSingleNames(m_singles->getPageStart());
	return wasEdit != isVisible(m_modeEdit);
}

bool K1Editor::setEditModeCommon()
{
	// Always returns true, even when the common page was already shown.
	if (isVisible(m_modeEdit) && isVisible(m_editCommon))
		return true;
	setSmallButtonActive(m_btEditCommon, true);
	if (m_editCommon)
		m_editCommon->setVisible(true);
	if (m_editSource)
		m_editSource->setVisible(false);
	for (CKickButton* b : m_btEditSource)
		setSmallButtonActive(b, false);
	setModeEdit(true);
	return true;
}

void K1Editor::setActiveSource(unsigned s)
{
	// Indices beyond the four sources are ignored.
	if (s > 3)
		return;
	setModeEdit(true);
	if (m_editCommon)
		m_editCommon->setVisible(false);
	if (m_editSource)
		m_editSource->setVisible(true);
	setSmallButtonActive(m_btEditCommon, false);
	for (unsigned i = 0; i < 4; ++i)
		setSmallButtonActive(m_btEditSource[i], i == s);

	// The pages and buttons are updated even for the current source; values are re-applied only
	// when the source really changes.
	if (s == m_activeSource)
		return;
	m_activeSource = s;

	// The source page's views now show source s's parameters.
	for (unsigned i = 0; i < k1lib::g_paramCount; ++i)
	{
		const EParam p = static_cast<EParam>(i);
		const PanelParam& param = panelParam(p);
		// Only the new source's parameters are applied, because viewsOf gives the others the empty
		// set.
		if (param.page == PanelPage::Source && param.source == static_cast<int>(s))
			applyParamChanged(p, m_plugin.getParameter(p));
	}
	if (m_envelope)
		m_envelope->updateFromParameters();
	if (m_editSource)
		m_editSource->invalid();
}

void K1Editor::swapSources(unsigned a, unsigned b)
{
	m_plugin.swapSources(a, b);
}

void K1Editor::setSmallButtonActive(CKickButton* button, bool active)
{
	setBackground(button, active ? m_smallButtons[1] : m_smallButtons[0]);
}

void K1Editor::setLargeButtonActive(CKickButton* button, bool active)
{
	setBackground(button, active ? m_largeButtons[1] : m_largeButtons[0]);
}

void K1Editor::setBackground(CKickButton* button, CBitmap* bitmap)
{
	// Null buttons or pictures are skipped, and an unchanged picture is not set again, which saves
	// a redraw.
	if (button && bitmap && button->getBackground() != bitmap)
	{
		button->setBackground(bitmap);
		button->invalid();
	}
}

bool K1Editor::onKeyDown(char c)
{
	if (!m_frame)
		return false;
	// While a text field has focus every key goes to it.
	if (dynamic_cast<CTextEdit*>(m_frame->getFocusView()))
		return false;
	switch (c)
	{
	case '1':
	case '2':
	case '3':
	// The keys 1 to 4 choose sources 0 to 3.
	case '4': return handleKeyDownSetSource(static_cast<unsigned>(c - '1'));
	case '5':
	case 'C':
	case 'c': return setEditModeCommon();
	case 'E':
	case 'e': return setModeEdit(true);
	case 'P':
	case 'p': return setModeEdit(false);
	default: return false;
	}
}

bool K1Editor::handleKeyDownSetSource(unsigned s)
{
	// Returns false when that source is already on screen, so the key goes back to the host.
	if (s == m_activeSource && isVisible(m_editSource) && isVisible(m_modeEdit))
		return false;
	setActiveSource(s);
	return true;
}

void K1Editor::updateEditSingleName() const
{
	if (!m_editSingleName)
		return;
	const k1lib::SinglePreset single = m_plugin.getCurrentSingle();
	std::string name = single.getName();
	// Stored names are padded with blanks to ten characters, and those trailing blanks are not
	// shown in the field.
	while (!name.empty() && name.back() == ' ')
		name.pop_back();
	m_editSingleName->setText(name);
}

// ---------------------------------------------------------------------------------------------
// Message boxes and web pages

void K1Editor::setMessageBoxHandler(MessageBoxHandler handler)
{
	// Replaces the handler for every editor in the process.
	messageBoxHandler() = std::move(handler);
}

void K1Editor::showMessageBoxOk(const std::string& text) const
{
	// A set handler takes precedence over the frame's own message box, and its answer is used at
	// once.
	if (messageBoxHandler())
	{
		messageBoxHandler()(MessageBox::Ok, text);
		return;
	}
	CMessageBox::show(m_frame, MessageBoxTitle, text, CMessageBox::Kind::Ok, nullptr);
}

void K1Editor::showMessageBoxYesNo(const std::string& text, std::function<void(bool yes)> then) const
{
	if (messageBoxHandler())
	{
		const bool yes = messageBoxHandler()(MessageBox::YesNo, text);
		if (then)
			then(yes);
		return;
	}
	// The frame's box answers later, so the callback holds only a weak copy; once the editor is
	// destroyed the answer is dropped.
	std::weak_ptr<bool> alive = m_alive;
	CMessageBox::show(m_frame, MessageBoxTitle, text, CMessageBox::Kind::YesNo,
		[alive, then = std::move(then)](bool yes)
		{
			if (then && !alive.expired())
				then(yes);
		});
}

const char* K1Editor::productPageAddress()
{
	// Returns the build's product page address as a C string.
	return Q7R_PRODUCT_URL;
}

const char* K1Editor::donationPageAddress()
{
	// Returns the build's donation page address as a C string.
	return Q7R_DONATION_URL;
}

void K1Editor::setBrowserLauncher(BrowserLauncher launcher)
{
	// Replaces the launcher for every editor in the process.
	browserLauncher() = std::move(launcher);
}

void K1Editor::launchBrowser(const std::string& url)
{
	if (browserLauncher())
	{
		browserLauncher()(url);
		return;
	}
	// The two programs are tried in order, and the first one that is found and starts ends the
	// search.
	for (const char* program : {"xdg-open", "sensible-browser"})
	{
		const std::string path = findProgram(program);
		if (!path.empty() && startBrowser(path, url))
			return;
	}
	K1_WARN("No web browser could be started (xdg-open or sensible-browser)");
}

void K1Editor::openURL(const std::string& url, const std::string& question) const
{
	// The address is captured by value because the answer may come after this call returns.
	showMessageBoxYesNo(question + " (internet connection required)",
		[url](bool yes)
		{
			if (yes)
				launchBrowser(url);
		});
}

CMouseEventResult K1Editor::viewOnMouseDown(CView* view, CPoint where, CButtonState buttons)
{
	if (view && view == m_clickableLogo)
	{
		openURL(productPageAddress(), "Open Vels' Q7r Website?");
		return kMouseEventHandled;
	}
	if (view && view == m_btDonate)
	{
		openURL(donationPageAddress(), "Do you want to support this project by donating something?");
		return kMouseEventHandled;
	}
	// Mouse downs on every other watched view are left to the views themselves.
	return kMouseEventNotHandled;
}

// ---------------------------------------------------------------------------------------------
// Option menus

void K1Editor::initOptionMenu(COptionMenu* menu, EParam p)
{
	if (!menu)
		return;
	if (const PanelOptionList* options = panelParam(p).options)
	{
		for (const PanelMenuHeading& heading : *options)
		{
			if (heading.title)
				addTitle(menu, heading.title);
			for (const PanelMenuGroup& g : heading.groups)
			{
				// A group without a title is named by its range. For first 1 and last 8 the
				// submenu holds values 0 to 7 and is titled with the formatted 0 and 7.
				const std::string range = k1lib::CParam::formatValue(p, static_cast<float>(g.first - 1)) + "-" +
					k1lib::CParam::formatValue(p, static_cast<float>(g.last - 1));
				addRangeAsSubmenu(menu, p, g.title ? g.title : range, g.first, g.last);
			}
		}
		return;
	}
	const int lo = static_cast<int>(g_params[p].m_min);
	const int hi = static_cast<int>(g_params[p].m_max);
	// A flat menu gets one entry for each whole value from the minimum to the maximum, so entry
	// positions follow the plain values.
	for (int v = lo; v <= hi; ++v)
		menu->addEntry(new CMenuItem(k1lib::CParam::formatValue(p, static_cast<float>(v)), "", 0, nullptr, CMenuItem::kNoFlags));
}

void K1Editor::addRangeAsSubmenu(COptionMenu* menu, EParam p, const std::string& title, int first, int last)
{
	COptionMenu* sub = new COptionMenu();
	for (int v = first - 1; v <= last - 1; ++v)
	{
		CMenuItem* item = new CMenuItem(k1lib::CParam::formatValue(p, static_cast<float>(v)), "", 0, nullptr, CMenuItem::kNoFlags);
		// The tag keeps the plain value, which sendMenuChoice reads back.
		item->setTag(v);
		sub->addEntry(item);
	}
	menu->addEntry(sub, title);
	// The reference from new is released once the parent menu holds the submenu.
	sub->forget();
}

void K1Editor::addTitle(COptionMenu* menu, const std::string& text)
{
	// The title flag marks the entry as a heading rather than a value.
	menu->addEntry(new CMenuItem(text, "", 0, nullptr, CMenuItem::kTitle));
}

// ---------------------------------------------------------------------------------------------
// Size and zoom

bool K1Editor::getRect(CRect& rect) const
{
	if (!m_frame)
		return false;
	rect = m_frame->getViewSize();
	return true;
}

void K1Editor::changeZoom(double z)
{
	if (!m_frame)
		return;
	// The zoom is clamped to MinZoom..MaxZoom, and a clamped value equal to the current zoom
	// changes nothing.
	z = std::min(MaxZoom, std::max(MinZoom, z));
	if (z == m_zoom)
		return;
	// The frame is put back to the exact design size at the current zoom before the new zoom is
	// asked for.
	m_frame->setSize(m_zoom * DesignWidth, m_zoom * DesignHeight);
	// When the frame refuses the zoom, m_zoom and m_rect stay as they were and the listener is not
	// told.
	if (!m_frame->setZoom(z))
		return;
	m_zoom = z;
	m_rect = m_frame->getViewSize();
	if (m_listener)
		m_listener->onSizeChanged();
}

bool K1Editor::setSize(const CRect& requested)
{
	if (!m_frame)
		return false;
	CRect r = requested;
	validateRect(r);
	validateAspect(r);
	roundRect(r);
	// When clamping gives back the current size for a different request, the listener is still
	// told, so the host returns to the panel's real size. The result is false in both cases.
	if (r == m_rect)
	{
		if (requested == m_rect)
			return false;
		if (m_listener)
			m_listener->onSizeChanged();
		return false;
	}
	m_frame->setSize(r.getWidth(), r.getHeight());
	m_rect = m_frame->getViewSize();
	// The zoom follows from the new width, as in the constructor.
	m_zoom = m_rect.getWidth() / DesignWidth;
	m_frame->setTransform(CGraphicsTransform().scale(m_zoom, m_zoom));
	if (m_listener)
		m_listener->onSizeChanged();
	return true;
}

void K1Editor::validateRect(CRect& r)
{
	const double w = r.right - r.left;
	const double h = r.bottom - r.top;
	// Width and height are each clamped to their design size at most and that size times MinZoom
	// at least. With a design width of 1000 and a minimum zoom of 0.5, 1200 becomes 1000 and 300
	// becomes 500.
	if (w > DesignWidth)
		r.right = r.left + DesignWidth;
	else if (w < DesignWidth * MinZoom)
		r.right = r.left + DesignWidth * MinZoom;
	if (h > DesignHeight)
		r.bottom = r.top + DesignHeight;
	else if (h < DesignHeight * MinZoom)
		r.bottom = r.top + DesignHeight * MinZoom;
}

void K1Editor::validateAspect(CRect& r)
{
	const double w = r.right - r.left;
	const double h = r.bottom - r.top;
	// e is the width that fits the height at the design aspect ratio. With a design size of 1000
	// by 500, an 800 by 300 rect has e = 600, so it becomes 600 by 300.
	const double e = h * DesignWidth / DesignHeight;
	if (w > e)
	{
		r.right = r.left + e;
		r.bottom = r.top + std::round(e * DesignHeight / DesignWidth);
		return;
	}
	// b is the height that fits the width. With a design size of 1000 by 500, a 600 by 400 rect
	// has b = 300, so it becomes 600 by 300.
	const double b = w * DesignHeight / DesignWidth;
	if (h > b)
	{
		r.right = r.left + std::round(b * DesignWidth / DesignHeight);
		r.bottom = r.top + b;
	}
}

void K1Editor::roundRect(CRect& r)
{
	// The edges are rounded to whole pixels so that setSize's comparison with m_rect is exact.
	r.left = std::round(r.left);
	r.top = std::round(r.top);
	r.right = std::round(r.right);
	r.bottom = std::round(r.bottom);
}
