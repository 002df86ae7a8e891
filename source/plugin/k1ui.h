#pragma once

#include <cstdint>
#include <vector>

#include "vst/aeffeditor.h"

class MyVSTAudioEffect;

namespace k1lib
{
	class Plugin;
}

// The editor as the host sees it: it keeps the window rectangle that the host's project stores
// with the state. The effect announces no editor window.
class k1ui : public AEffEditor
{
public:
	// A rectangle in pixels, as the panel measures it.
	struct Rect
	{
		double left = 0.0;
		double top = 0.0;
		double right = 0.0;
		double bottom = 0.0;
	};

	static constexpr uint32_t StateSize = 20;
	static constexpr int32_t StateVersion = 1;

	k1ui(MyVSTAudioEffect* effect, k1lib::Plugin& plugin);

	bool getRect(ERect** rect) override;

	// The 20-byte custom-data record: version 1, then left, top, right, bottom as int32.
	void saveState(std::vector<uint8_t>& bytes);
	// Takes only a record of exactly 20 bytes with version 1; anything else is ignored.
	void loadState(const std::vector<uint8_t>& bytes);

	const Rect& getStoredRect() const { return m_rect; }

	static Rect getDefaultRect() { return Rect{0.0, 0.0, 1024.0, 576.0}; }

private:
	void updateRectFromEditor();
	void convertRect(const Rect& r);

	k1lib::Plugin& m_plugin;
	Rect m_rect;
	ERect m_erect{};
};
