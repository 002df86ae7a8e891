#pragma once

// The play page's browser over the singles: a page of 32 labels, arrows, search, and import,
// export and reset of a single or a page.

#include <string>
#include <vector>

#include "gui/ccontrols.h"
#include "gui/cfileselector.h"
#include "k1lib/singlePreset.h"

class K1Editor;

class uiSingles : public q7gui::IViewMouseListener, public q7gui::IControlListener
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
	void setProgram(unsigned single);
	unsigned getIndexMapIndex(unsigned single) const;
	void restoreDefaultIndexMap();
	void updateSearch();
	k1lib::SinglePreset getSingle(unsigned mapPosition) const;
	void enableButton(Button& button, bool on);
	Button initButton(const std::string& name);
	void showErrorMessage(const std::string& text) const;
	bool writeToFile(const std::string& path, const std::vector<uint8_t>& bytes);

	unsigned getPageStart() const { return m_pageStart; }
	const std::vector<unsigned>& getIndexMap() const { return m_indexMap; }

	// q7gui::IControlListener
	void valueChanged(q7gui::CControl* control) override;

	// q7gui::IViewMouseListener
	q7gui::CMouseEventResult viewOnMouseDown(q7gui::CView* view, q7gui::CPoint where, q7gui::CButtonState buttons) override;
	q7gui::CMouseEventResult viewOnMouseUp(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState) override
	{
		return q7gui::kMouseEventNotHandled;
	}
	q7gui::CMouseEventResult viewOnMouseMoved(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState) override
	{
		return q7gui::kMouseEventNotHandled;
	}
	q7gui::CMouseEventResult viewOnMouseCancel(q7gui::CView*) override { return q7gui::kMouseEventNotHandled; }
	void viewOnMouseEntered(q7gui::CView*) override {}
	void viewOnMouseExited(q7gui::CView*) override {}
	void viewOnMouseEnabled(q7gui::CView*, bool) override {}

private:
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
};

// A path with ".syx" appended unless it contains ".syx" anywhere.
std::string fixFileExtension(const std::string& path);
// A standard MIDI file's system-exclusive bytes, or a raw file starting with 0xF0.
bool readFile(std::vector<uint8_t>& bytes, const std::string& path);

extern const q7gui::CFileExtension g_fileExtensionSYX;
extern const q7gui::CFileExtension g_fileExtensionMid;
