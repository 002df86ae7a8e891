#pragma once

// The views the editor finds by custom view name, with the class each must have.

#include <string>
#include <utility>
#include <vector>

namespace uitest
{
	enum class Kind
	{
		Container,
		Kick,
		Edit,
		Label,
		AnyView
	};

	inline std::vector<std::pair<std::string, Kind>> editorLookups()
	{
		std::vector<std::pair<std::string, Kind>> l;
		for (const char* n : {"mode_play", "mode_edit", "edit_common", "edit_source", "LCDLines", "throttleArea", "fontExport"})
			l.emplace_back(n, Kind::Container);
		for (const char* n : {"btModePlay", "btModeEdit", "btEditCommon", "btEditSourceA", "btEditSourceB", "btEditSourceC",
				 "btEditSourceD", "btWaveDec", "btWaveInc", "btCoarseDec", "btCoarseInc", "Param_SourceS1Mute", "Param_SourceS2Mute",
				 "Param_SourceS3Mute", "Param_SourceS4Mute"})
			l.emplace_back(n, Kind::Kick);
		for (const char* n :
			{"btCoarseDecText", "btCoarseIncText", "envdummy", "clickableLogo", "btDonate", "LCDLight", "resizeHandle", "throttle"})
			l.emplace_back(n, Kind::AnyView);
		for (int line = 0; line < 2; ++line)
			for (int k = 0; k < 16; ++k)
				l.emplace_back("char" + std::to_string(line) + (k < 10 ? "0" : "") + std::to_string(k), Kind::AnyView);
		l.emplace_back("editSingleName", Kind::Edit);
		l.emplace_back("searchSingle", Kind::Edit);
		for (const char* n : {"btSingleDec", "btSingleInc", "btSingleReset", "btSingleImport", "btSingleExport", "btBankDec", "btBankInc",
				 "btBankReset", "btBankImport", "btBankExport"})
		{
			l.emplace_back(n, Kind::Kick);
			l.emplace_back(std::string(n) + "Text", Kind::Label);
		}
		for (char col = 'A'; col <= 'D'; ++col)
			for (char row = '0'; row <= '7'; ++row)
				l.emplace_back(std::string("single") + col + row, Kind::Label);
		l.emplace_back("romcardName", Kind::Label);
		return l;
	}

	// The parameters whose enumerator names must name views: the common ones, the four mute
	// switches and the source-1 parameters (the editor re-binds those to the selected source).
	// No other parameter may name a view.
	inline bool parameterHasViews(int p)
	{
		const bool common = p >= 10 && p <= 26;
		const bool mute = p >= 27 && p <= 30;
		const bool sourceOne = p >= 31 && p <= 106 && (p - 27) % 4 == 0;
		return common || mute || sourceOne;
	}

	// The LCD's characters in the order of the glyph views of "fontExport".
	inline std::string lcdCharacters()
	{
		return std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") + "!\"$%&/()=?.,;:{}\\-+<>|[]'\xB4 ~*#\xF6";
	}
}
