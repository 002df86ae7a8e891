#include "k1ui.h"

#include <cstring>

#include "myVSTAudioEffect.h"

namespace
{
	void appendInt32(std::vector<uint8_t>& out, int32_t value)
	{
		const uint32_t v = static_cast<uint32_t>(value);
		for (int shift = 0; shift < 32; shift += 8)
			out.push_back(static_cast<uint8_t>(v >> shift));
	}

	int32_t readInt32(const uint8_t* p)
	{
		const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
			static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
		return static_cast<int32_t>(v);
	}

	// Truncated toward zero and kept within what the host's record can hold.
	int16_t toPixels(double value)
	{
		if (!(value > -32768.0))
			return -32768;
		if (value > 32767.0)
			return 32767;
		return static_cast<int16_t>(value);
	}
}

k1ui::k1ui(MyVSTAudioEffect* effect, k1lib::Plugin& plugin)
	: AEffEditor(effect), m_plugin(plugin), m_rect(getDefaultRect())
{
	convertRect(m_rect);
}

bool k1ui::getRect(ERect** rect)
{
	updateRectFromEditor();
	convertRect(m_rect);
	*rect = &m_erect;
	return true;
}

void k1ui::updateRectFromEditor()
{
	// Without an open panel the stored rectangle is the truth.
}

void k1ui::convertRect(const Rect& r)
{
	m_erect.top = toPixels(r.top);
	m_erect.left = toPixels(r.left);
	m_erect.bottom = toPixels(r.bottom);
	m_erect.right = toPixels(r.right);
}

void k1ui::saveState(std::vector<uint8_t>& bytes)
{
	updateRectFromEditor();
	bytes.clear();
	appendInt32(bytes, StateVersion);
	appendInt32(bytes, static_cast<int32_t>(m_rect.left));
	appendInt32(bytes, static_cast<int32_t>(m_rect.top));
	appendInt32(bytes, static_cast<int32_t>(m_rect.right));
	appendInt32(bytes, static_cast<int32_t>(m_rect.bottom));
}

void k1ui::loadState(const std::vector<uint8_t>& bytes)
{
	if (bytes.size() != StateSize || readInt32(bytes.data()) != StateVersion)
		return;
	m_rect.left = readInt32(bytes.data() + 4);
	m_rect.top = readInt32(bytes.data() + 8);
	m_rect.right = readInt32(bytes.data() + 12);
	m_rect.bottom = readInt32(bytes.data() + 16);
}
