#pragma once

// The play page's browser over the singles: a page of 32 labels, arrows, search, and import,
// export and reset of a single or a page.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/ccontrols.h"
#include "toolkit/cfileselector.h"
#include "k1lib/patch/singlePreset.h"
#include "k1lib/patch/sysex.h"

class K1Editor;

class uiSingles : public q7gui::ViewMouseListenerAdapter, public q7gui::IControlListener
{
public:
	static constexpr unsigned PageSize = 32;

	// A browser button with its caption and the caption's enabled colour.
	struct Button
	{
		q7gui::CKickButton* button = nullptr;
		q7gui::CTextLabel* text = nullptr;
		q7gui::CColor enabledColor;
	};

	explicit uiSingles(K1Editor& editor);
	~uiSingles() override;
	uiSingles(const uiSingles&) = delete;
	uiSingles& operator=(const uiSingles&) = delete;

	void setSingleNames(unsigned first);
	// Edits of the current single's parameters reach the patch memory as the audio runs, and
	// nothing reports the moment they make it differ from its factory version (or no longer
	// differ): called at every idle, this shows the page again when that mark has changed.
	void followCurrentSingleMark();
	void setProgram(unsigned single);
	// Turns to the page holding the current single (when the list shown holds it) and marks it.
	void showCurrentSinglePage();
	unsigned getIndexMapIndex(unsigned single) const;
	void restoreDefaultIndexMap();
	void updateSearch();
	k1lib::SinglePreset getSingle(unsigned mapPosition) const;
	void enableButton(Button& button, bool on);
	Button initButton(const std::string& name);
	void showErrorMessage(const std::string& text) const;
	bool writeToFile(const std::string& path, const std::vector<uint8_t>& bytes);

	// Reset of the current single or of the page, each after a yes/no question (the single or
	// the page asked about is the one reset, whatever is shown when the answer comes).
	void resetSingle();
	void resetPage();
	// What the file dialogs' answers do with the chosen path; the single or page start is the
	// one captured when the button was pressed. Failures end with one message box.
	void exportSingle(const std::string& chosenPath, unsigned single);
	void exportPage(const std::string& chosenPath, unsigned first);
	void importSingle(const std::string& path, unsigned single);
	void importPage(const std::string& path, unsigned first);

	unsigned getPageStart() const { return m_pageStart; }
	const std::vector<unsigned>& getIndexMap() const { return m_indexMap; }
	std::string getSearchText() const;
	q7gui::CTextLabel* getLabel(unsigned k) const { return k < PageSize ? m_labels[k] : nullptr; }
	q7gui::CTextLabel* getTitle() const { return m_title; }
	q7gui::CTextEdit* getSearchField() const { return m_search; }
	q7gui::CColor getNormalColor() const { return m_normalColor; }
	q7gui::CColor getCurrentColor() const { return m_currentColor; }
	// The mouse accepted by the kick button.
	static bool isButtonEnabled(const Button& button);

	// q7gui::IControlListener
	void valueChanged(q7gui::CControl* control) override;

	// q7gui::IViewMouseListener
	q7gui::CMouseEventResult viewOnMouseDown(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;

	const Button& getBankDec() const { return m_btBankDec; }
	const Button& getBankInc() const { return m_btBankInc; }
	const Button& getBankReset() const { return m_btBankReset; }
	const Button& getBankImport() const { return m_btBankImport; }
	const Button& getBankExport() const { return m_btBankExport; }
	const Button& getSingleDec() const { return m_btSingleDec; }
	const Button& getSingleInc() const { return m_btSingleInc; }
	const Button& getSingleReset() const { return m_btSingleReset; }
	const Button& getSingleImport() const { return m_btSingleImport; }
	const Button& getSingleExport() const { return m_btSingleExport; }

private:
	// Reads a .syx or .mid file's singles; on failure shows the message (`readFailure` when the
	// file cannot be read) and returns false.
	bool readSingles(k1lib::Sysex::SysexResult& result, const std::string& path, const char* readFailure) const;
	// Opens the file dialog (save or open, with or without MIDI files, .syx as default type or
	// none); `action` gets the first chosen path from a later idle. False when no dialog could
	// be started (the reason is shown).
	bool runFileDialog(bool save, bool withMidi, bool defaultSyx, std::function<void(const std::string&)> action);

	K1Editor& m_editor;
	q7gui::CTextLabel* m_labels[PageSize] = {};
	q7gui::CColor m_normalColor;
	q7gui::CColor m_currentColor;
	q7gui::CColor m_spareColor;
	Button m_btBankDec;
	Button m_btBankInc;
	Button m_btBankReset;
	Button m_btBankImport;
	Button m_btBankExport;
	Button m_btSingleDec;
	Button m_btSingleInc;
	Button m_btSingleReset;
	Button m_btSingleImport;
	Button m_btSingleExport;
	q7gui::CTextLabel* m_title = nullptr;
	q7gui::CTextEdit* m_search = nullptr;
	unsigned m_pageStart = 0;
	std::vector<unsigned> m_indexMap;
	// The current single and whether it was shown as edited, when the page was last shown.
	unsigned m_shownCurrent = 0;
	bool m_shownModified = false;
	// Dies with the browser: a dialog that answers after the editor closed does nothing.
	std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A path with ".syx" appended unless it contains ".syx" anywhere.
std::string fixFileExtension(const std::string& path);
// A standard MIDI file's system-exclusive bytes, or a raw file starting with 0xF0.
bool readFile(std::vector<uint8_t>& bytes, const std::string& path);

extern const q7gui::CFileExtension g_fileExtensionSYX;
extern const q7gui::CFileExtension g_fileExtensionMid;
