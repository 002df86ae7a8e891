#include "uiSingles.h"

#include "k1Editor.h"

const q7gui::CFileExtension g_fileExtensionSYX("Sysex File (*.syx)", "syx");
const q7gui::CFileExtension g_fileExtensionMid("Midi File (*.mid)", "mid");

uiSingles::uiSingles(K1Editor& editor) : m_editor(editor) {}

uiSingles::~uiSingles() = default;

void uiSingles::setSingleNames(unsigned first) { m_pageStart = first; }
void uiSingles::setProgram(unsigned single) {}
unsigned uiSingles::getIndexMapIndex(unsigned single) const { return 0; }
void uiSingles::restoreDefaultIndexMap() {}
void uiSingles::updateSearch() {}
k1lib::SinglePreset uiSingles::getSingle(unsigned mapPosition) const { return k1lib::SinglePreset(); }
void uiSingles::enableButton(Button& button, bool on) {}
uiSingles::Button uiSingles::initButton(const std::string& name) { return Button(); }
void uiSingles::showErrorMessage(const std::string& text) const {}
bool uiSingles::writeToFile(const std::string& path, const std::vector<uint8_t>& bytes) { return false; }
void uiSingles::valueChanged(q7gui::CControl* control) {}

q7gui::CMouseEventResult uiSingles::viewOnMouseDown(q7gui::CView*, q7gui::CPoint, q7gui::CButtonState)
{
	return q7gui::kMouseEventNotHandled;
}

std::string fixFileExtension(const std::string& path) { return path; }

bool readFile(std::vector<uint8_t>& bytes, const std::string& path) { return false; }
