/*
 * Installs a capture callback on k1lib::g_logUnix for as long as the object lives and keeps each
 * captured line with everything up to its first ": " removed. Copying is deleted, so only one
 * object clears the callback.
 */
#pragma once

#include <string>
#include <vector>

#include "k1lib/log/logging.h"

// Collects the text part of every log line written while it exists.
class LogCapture
{
public:
	LogCapture()
	{
		k1lib::g_logUnix.setCapture(
			[this](const std::string& line)
			{
				// A line without ": " is kept whole, and "Note: hi" becomes "hi".
				const auto sep = line.find(": ");
				m_texts.push_back(sep == std::string::npos ? line : line.substr(sep + 2));
			});
	}
	~LogCapture() { k1lib::g_logUnix.setCapture(nullptr); }

	LogCapture(const LogCapture&) = delete;
	LogCapture& operator=(const LogCapture&) = delete;

	const std::vector<std::string>& texts() const { return m_texts; }
	void clear() { m_texts.clear(); }

private:
	std::vector<std::string> m_texts;
};
