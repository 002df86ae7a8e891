/*
 * Browses and manages singles one page of labels at a time. m_indexMap lists the singles in
 * display order: every single in index order while browsing, and the search matches while
 * searching. m_pageStart is the map position of the first label. setSingleNames fills the labels
 * from one page read and records what it showed, and followCurrentSingleMark compares that record
 * with the plugin to decide whether to refresh. Buttons move pages or the current single, reset
 * singles to factory presets after a confirmation, and export or import sysex through a file
 * dialog that answers later, so each action captures its target single or page when clicked.
 */
#include "uiSingles.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "k1Editor.h"
#include "k1lib/patch/midiToSysex.h"
#include "k1lib/facade/plugin.h"
#include "k1lib/patch/sysex.h"

using namespace q7gui;

const CFileExtension g_fileExtensionSYX("Sysex File (*.syx)", "syx");
const CFileExtension g_fileExtensionMid("Midi File (*.mid)", "mid");

namespace
{
	const char* const DialogTitle = "Choose a sysex file";
	const CColor DisabledCaptionColor(100, 100, 100, 255);

	std::string labelName(unsigned k)
	{
		// Label names are "single" + row letter + column digit, eight per row, so k = 10 gives
		// "singleB2".
		return std::string("single") + static_cast<char>('A' + k / 8) + static_cast<char>('0' + k % 8);
	}

	k1lib::StorageLocation locationOf(unsigned single)
	{
		// Bit 5 of the index picks the bank: single 40 has it set and goes to InternalLower, while
		// single 70 does not and goes to InternalUpper.
		return (single & 32) ? k1lib::StorageLocation::InternalLower : k1lib::StorageLocation::InternalUpper;
	}
}

uiSingles::uiSingles(K1Editor& editor)
	: m_editor(editor)
{
	for (unsigned k = 0; k < PageSize; ++k)
	{
		m_labels[k] = editor.initView<CTextLabel>(labelName(k));
		if (m_labels[k])
			m_labels[k]->registerViewMouseListener(this);
	}
	// The design colours of the first three labels become the colours for the current single, the
	// spare colour and every other single.
	if (m_labels[0])
		m_currentColor = m_labels[0]->getFontColor();
	if (m_labels[1])
		m_spareColor = m_labels[1]->getFontColor();
	if (m_labels[2])
		m_normalColor = m_labels[2]->getFontColor();

	m_btBankDec = initButton("btBankDec");
	m_btBankInc = initButton("btBankInc");
	m_btBankReset = initButton("btBankReset");
	m_btBankExport = initButton("btBankExport");
	m_btBankImport = initButton("btBankImport");
	m_btSingleDec = initButton("btSingleDec");
	m_btSingleInc = initButton("btSingleInc");
	m_btSingleReset = initButton("btSingleReset");
	m_btSingleExport = initButton("btSingleExport");
	m_btSingleImport = initButton("btSingleImport");

	m_title = editor.initView<CTextLabel>("romcardName");
	m_search = editor.initView<CTextEdit>("searchSingle");
	if (m_search)
	{
		m_search->setListener(this);
		// The field reports every keystroke, so the list follows the typing.
		m_search->setImmediateTextChange(true);
	}

	// The map must exist before the first page can be read through it.
	restoreDefaultIndexMap();
	setSingleNames(0);
}

uiSingles::~uiSingles()
{
	for (CTextLabel* label : m_labels)
		if (label)
			label->unregisterViewMouseListener(this);
}

uiSingles::Button uiSingles::initButton(const std::string& name)
{
	Button b;
	b.button = m_editor.initView<CKickButton>(name);
	if (b.button)
		b.button->setListener(this);
	b.text = m_editor.initView<CTextLabel>(name + "Text");
	if (b.text)
		b.enabledColor = b.text->getFontColor();
	return b;
}

void uiSingles::enableButton(Button& button, bool on)
{
	if (button.button)
		button.button->setMouseEnabled(on);
	if (button.text)
		button.text->setFontColor(on ? button.enabledColor : DisabledCaptionColor);
}

bool uiSingles::isButtonEnabled(const Button& button)
{
	return button.button && button.button->getMouseEnabled();
}

std::string uiSingles::getSearchText() const
{
	return m_search ? std::string(m_search->getText()) : std::string();
}

void uiSingles::restoreDefaultIndexMap()
{
	const unsigned count = m_editor.getPlugin().getSingleCount();
	m_indexMap.resize(count);
	for (unsigned i = 0; i < count; ++i)
		m_indexMap[i] = i;
}

void uiSingles::setSingleNames(unsigned first)
{
	const k1lib::Plugin& plugin = m_editor.getPlugin();
	// the page is read in one short hold of the engine lock, and shown after it
	unsigned indices[k1lib::SinglesPage::Size] = {};
	unsigned count = 0;
	// The count is bounded by the labels, the page buffer and the end of the map, so the last page
	// or a short search result can fill fewer labels.
	for (; count < PageSize && count < k1lib::SinglesPage::Size && size_t(first) + count < m_indexMap.size(); ++count)
		indices[count] = m_indexMap[size_t(first) + count];
	auto page = std::make_unique<k1lib::SinglesPage>();
	plugin.getSinglesPage(*page, indices, count);
	for (unsigned k = 0; k < PageSize; ++k)
	{
		CTextLabel* label = m_labels[k];
		if (!label)
			continue;
		if (k >= count)
		{
			label->setText("");
			continue;
		}
		const unsigned s = indices[k];
		const k1lib::SinglesPage::Entry& entry = page->entries[k];
		// An entry not marked valid shows its number alone.
		std::string text = plugin.getSingleNumberAsName(s) + " " + (entry.valid ? entry.single.getName() : std::string());
		// Trailing spaces are trimmed so that the '*' follows the last visible character.
		while (!text.empty() && text.back() == ' ')
			text.pop_back();
		if (entry.modified)
			text += "*";
		label->setText(text);
		label->setFontColor(s == page->current ? m_currentColor : m_normalColor);
	}

	// What is recorded here is what followCurrentSingleMark later compares with the plugin.
	m_shownCurrent = page->current;
	m_shownModified = page->currentModified;
	// Single reset is offered only while the current single has edits.
	enableButton(m_btSingleReset, m_shownModified);
	m_pageStart = first;

	if (!m_title)
		return;
	// While searching, the page holds matches rather than one storage area, so no storage name
	// applies.
	if (!getSearchText().empty())
	{
		m_title->setText("SEARCH RESULT");
		return;
	}
	std::string title = plugin.getStorageName(first);
	const size_t rom = title.find("ROM");
	// The "ROM" in a name is moved to a leading "ROM CARD", so "ROM 3" becomes "ROM CARD 3".
	if (rom != std::string::npos)
		title = "ROM CARD" + title.erase(rom, 3);
	else if (title == "K1 Int")
		title = "K1 FACTORY";
	m_title->setText(title);
}

void uiSingles::followCurrentSingleMark()
{
	const k1lib::Plugin& plugin = m_editor.getPlugin();
	const unsigned current = plugin.getCurrentSingleIndex();
	// This is polled; the labels are rebuilt only when the current single or its modified flag has
	// changed since the page was last shown.
	if (current != m_shownCurrent || plugin.isSingleModified(current) != m_shownModified)
		setSingleNames(m_pageStart);
}

void uiSingles::setProgram(unsigned single)
{
	m_editor.getPlugin().setCurrentSingleIndex(single);
	// A single that is not in the map gives position 0, so the first page is shown.
	const unsigned p = getIndexMapIndex(single);
	if (p < m_pageStart || p >= m_pageStart + PageSize)
		m_pageStart = p - p % PageSize;
	setSingleNames(m_pageStart);
}

void uiSingles::showCurrentSinglePage()
{
	const unsigned current = m_editor.getPlugin().getCurrentSingleIndex();
	const auto it = std::find(m_indexMap.begin(), m_indexMap.end(), current);
	// While a search excludes the current single, the shown page stays where it is.
	if (it != m_indexMap.end())
	{
		const unsigned p = static_cast<unsigned>(it - m_indexMap.begin());
		if (p < m_pageStart || p >= m_pageStart + PageSize)
			m_pageStart = p - p % PageSize;
	}
	setSingleNames(m_pageStart);
}

unsigned uiSingles::getIndexMapIndex(unsigned single) const
{
	for (size_t i = 0; i < m_indexMap.size(); ++i)
		if (m_indexMap[i] == single)
			return static_cast<unsigned>(i);
	return 0;
}

void uiSingles::updateSearch()
{
	const std::string text = getSearchText();
	const k1lib::Plugin& plugin = m_editor.getPlugin();
	if (!text.empty())
	{
		// The map is replaced by the matches, and the list starts at the first match.
		plugin.searchSingles(m_indexMap, text, plugin.getSingleCount());
		setSingleNames(0);
	}
	else
	{
		restoreDefaultIndexMap();
		const unsigned current = plugin.getCurrentSingleIndex();
		// This returns to the full list, on the page that holds the current single.
		setSingleNames(current - current % PageSize);
	}
	// These four buttons are on only while the search field is empty; single export, paging and
	// stepping stay usable on search results.
	const bool browsing = text.empty();
	enableButton(m_btBankImport, browsing);
	enableButton(m_btBankExport, browsing);
	enableButton(m_btBankReset, browsing);
	enableButton(m_btSingleImport, browsing);
}

k1lib::SinglePreset uiSingles::getSingle(unsigned mapPosition) const
{
	k1lib::SinglePreset single{};
	// An out-of-range position yields a default-constructed preset, which lets exportPage fill a
	// short last page.
	if (mapPosition < m_indexMap.size())
		m_editor.getPlugin().getSingle(single, m_indexMap[mapPosition]);
	return single;
}

void uiSingles::showErrorMessage(const std::string& text) const
{
	m_editor.showMessageBoxOk(text);
}

bool uiSingles::writeToFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	if (!file)
		return false;
	file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	file.close();
	// A full disk or a failing device is a failure too, not only a file that cannot be opened.
	return !file.fail();
}

// ---------------------------------------------------------------------------------------------
// Buttons and the grid

void uiSingles::valueChanged(CControl* control)
{
	if (!control)
		return;
	if (control == m_search)
	{
		updateSearch();
		return;
	}
	// Kick buttons report both press and release; only the press, a value of at least 0.5, acts.
	if (control->getValue() < 0.5f)
		return;

	k1lib::Plugin& plugin = m_editor.getPlugin();
	const size_t mapSize = m_indexMap.size();
	if (control == m_btBankDec.button)
	{
		// Paging stops at the first page and at the last page that still has an entry.
		if (m_pageStart >= PageSize)
			setSingleNames(m_pageStart - PageSize);
	}
	else if (control == m_btBankInc.button)
	{
		if (m_pageStart + PageSize < mapSize)
			setSingleNames(m_pageStart + PageSize);
	}
	else if (control == m_btSingleDec.button || control == m_btSingleInc.button)
	{
		// Stepping goes through the map, so during a search it moves between matches.
		const unsigned p = getIndexMapIndex(plugin.getCurrentSingleIndex());
		if (control == m_btSingleDec.button && p > 0)
			setProgram(m_indexMap[p - 1]);
		else if (control == m_btSingleInc.button && p + 1 < mapSize)
			setProgram(m_indexMap[p + 1]);
	}
	else if (control == m_btSingleReset.button)
		resetSingle();
	else if (control == m_btBankReset.button)
		resetPage();
	else if (control == m_btSingleExport.button)
	{
		const unsigned single = plugin.getCurrentSingleIndex();
		// The target is captured now because the dialog answers later, when the current single or
		// the page may differ.
		runFileDialog(true, false, true, [this, single](const std::string& path) { exportSingle(path, single); });
	}
	else if (control == m_btBankExport.button)
	{
		const unsigned first = m_pageStart;
		runFileDialog(true, false, true, [this, first](const std::string& path) { exportPage(path, first); });
	}
	else if (control == m_btSingleImport.button)
	{
		const unsigned single = plugin.getCurrentSingleIndex();
		runFileDialog(false, true, false, [this, single](const std::string& path) { importSingle(path, single); });
	}
	else if (control == m_btBankImport.button)
	{
		const unsigned first = m_pageStart;
		runFileDialog(false, true, true, [this, first](const std::string& path) { importPage(path, first); });
	}
}

CMouseEventResult uiSingles::viewOnMouseDown(CView* view, CPoint, CButtonState buttons)
{
	for (unsigned k = 0; k < PageSize; ++k)
	{
		if (view != m_labels[k])
			continue;
		const size_t i = size_t(m_pageStart) + k;
		// A click on an empty label, or with another button, is still consumed.
		if (buttons.isLeftButton() && i < m_indexMap.size())
			setProgram(m_indexMap[i]);
		return kMouseEventHandled;
	}
	return kMouseEventNotHandled;
}

// ---------------------------------------------------------------------------------------------
// Reset

void uiSingles::resetSingle()
{
	k1lib::Plugin& plugin = m_editor.getPlugin();
	const unsigned c = plugin.getCurrentSingleIndex();
	const std::string question = "Do you want to reset the selected Single to factory defaults? Factory Preset is:\n\n" +
		plugin.getStorageName(c) + " - " + plugin.getSingleNumberAsName(c) + " " + plugin.getFactorySingle(c).getName();
	// The reset runs only on yes; c is captured by value, so a later change of the current single
	// does not redirect it.
	m_editor.showMessageBoxYesNo(question,
		[&plugin, c](bool yes)
		{
			if (yes)
				plugin.restoreFactorySingle(c);
		});
}

void uiSingles::resetPage()
{
	k1lib::Plugin& plugin = m_editor.getPlugin();
	const unsigned first = m_pageStart;
	m_editor.showMessageBoxYesNo("Do you want to reset the selected page to factory defaults? This will discard all edits to 32 Singles!",
		[&plugin, first](bool yes)
		{
			if (!yes)
				return;
			// Singles are restored by index from the page start, never past the last single.
			for (unsigned i = first; i < first + PageSize && i < plugin.getSingleCount(); ++i)
				plugin.restoreFactorySingle(i);
		});
}

// ---------------------------------------------------------------------------------------------
// Files

bool uiSingles::runFileDialog(bool save, bool withMidi, bool defaultSyx, std::function<void(const std::string&)> action)
{
	CNewFileSelector* selector =
		CNewFileSelector::create(m_editor.getFrame(), save ? CNewFileSelector::kSelectSaveFile : CNewFileSelector::kSelectFile);
	selector->setTitle(DialogTitle);
	selector->addFileExtension(g_fileExtensionSYX);
	// MIDI files are offered only for imports, where readFile converts them.
	if (withMidi)
		selector->addFileExtension(g_fileExtensionMid);
	if (defaultSyx)
		selector->setDefaultExtension(g_fileExtensionSYX);

	// The dialog answers from a later idle: the browser may be gone by then (editor closed).
	std::weak_ptr<bool> alive = m_alive;
	const bool started = selector->run(
		[alive, action = std::move(action)](CNewFileSelector* s)
		{
			// An empty selection, such as a cancelled dialog, does nothing.
			if (alive.expired() || s->getNumSelectedFiles() == 0)
				return;
			action(s->getSelectedFile(0));
		});
	// If the selector cannot open, its own error text is shown.
	if (!started)
		showErrorMessage(selector->getErrorMessage());
	// This reference is dropped whether or not the dialog started.
	selector->forget();
	return started;
}

void uiSingles::exportSingle(const std::string& chosenPath, unsigned single)
{
	// A path without ".syx" gets it appended, so "bank" becomes "bank.syx".
	const std::string path = fixFileExtension(chosenPath);
	k1lib::SinglePreset preset{};
	std::vector<uint8_t> bytes;
	if (!m_editor.getPlugin().getSingle(preset, single) ||
		!k1lib::Sysex::writeSingle(bytes, preset, 0, locationOf(single), static_cast<uint8_t>(single % 64)))
	{
		showErrorMessage("Failed to convert single to Sysex data");
		return;
	}
	if (!writeToFile(path, bytes))
		showErrorMessage("Failed to create file");
}

void uiSingles::exportPage(const std::string& chosenPath, unsigned first)
{
	const std::string path = fixFileExtension(chosenPath);
	std::vector<k1lib::SinglePreset> singles;
	singles.reserve(PageSize);
	for (unsigned k = 0; k < PageSize; ++k)
		singles.push_back(getSingle(first + k));
	std::vector<uint8_t> bytes;
	// The storage location is taken from the page's first position.
	if (!k1lib::Sysex::writeSingles(bytes, singles, 0, locationOf(first), 0))
	{
		showErrorMessage("Failed to convert single to Sysex data");
		return;
	}
	if (!writeToFile(path, bytes))
		showErrorMessage("Failed to create file");
}

bool uiSingles::readSingles(k1lib::Sysex::SysexResult& result, const std::string& path, const char* readFailure) const
{
	std::vector<uint8_t> bytes;
	if (!readFile(bytes, path))
	{
		showErrorMessage(readFailure);
		return false;
	}
	// Sysex on any MIDI channel is accepted.
	if (!k1lib::Sysex::readBuffer(result, bytes, k1lib::Sysex::AnyChannel))
	{
		showErrorMessage("Failed to import Sysex data");
		return false;
	}
	if (result.singles.empty())
	{
		showErrorMessage("File didn't contain any singles");
		return false;
	}
	// This returns true only when at least one single was parsed.
	return true;
}

void uiSingles::importSingle(const std::string& path, unsigned single)
{
	k1lib::Sysex::SysexResult result;
	if (!readSingles(result, path, "Failed to load file."))
		return;
	// Exactly one single is accepted here.
	if (result.singles.size() > 1)
	{
		showErrorMessage("File contained more than one single, please import as Bank");
		return;
	}
	if (!m_editor.getPlugin().setSingle(single, result.singles[0]))
		showErrorMessage("Failed to import single");
}

void uiSingles::importPage(const std::string& path, unsigned first)
{
	k1lib::Sysex::SysexResult result;
	if (!readSingles(result, path, "Failed to read file"))
		return;
	const size_t n = result.singles.size();
	k1lib::Plugin& plugin = m_editor.getPlugin();
	// Up to one page is written at once; more than that needs room in the map and a confirmation.
	if (n > PageSize)
	{
		if (first + n > m_indexMap.size())
		{
			showErrorMessage("Imported file contains more singles than there is space left. Please select a lower page "
							 "to start import.");
			return;
		}
		// The singles move into a shared vector so that the confirmation callback can keep them
		// until it is answered.
		auto singles = std::make_shared<std::vector<k1lib::SinglePreset>>(std::move(result.singles));
		m_editor.showMessageBoxYesNo("Imported file contains more singles than will fit on one page and will "
									 "overwrite adjacent pages next to the currently displayed one. Please "
									 "confirm to overwrite.",
			[&plugin, first, singles](bool yes)
			{
				if (yes)
					plugin.setSingles(first, *singles);
			});
		return;
	}
	plugin.setSingles(first, result.singles);
}

std::string fixFileExtension(const std::string& path)
{
	// A path that contains ".syx" anywhere is kept as it is.
	if (path.find(".syx") == std::string::npos)
		return path + ".syx";
	return path;
}

bool readFile(std::vector<uint8_t>& bytes, const std::string& path)
{
	bytes.clear();
	// The file is first tried as MIDI, with its sysex extracted; if that yields nothing, the raw
	// file is used only when its first byte is 0xF0, the sysex start byte.
	if (k1lib::MidiToSysex::readFile(bytes, path.c_str()) && !bytes.empty())
		return true;
	bytes.clear();
	return k1lib::Sysex::readFile(bytes, path) && !bytes.empty() && bytes[0] == 0xF0;
}
