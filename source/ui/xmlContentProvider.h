#pragma once

#include <cstdint>

#include "toolkit/uidescription.h"

// Hands the embedded UI description to the toolkit's reader, piece by piece.
class XmlContentProvider : public q7gui::Xml::IContentProvider
{
public:
	// Copies min(size, remaining) bytes from the read position; 0 at the end or for size 0.
	int32_t readRawXmlData(int8_t* buffer, int32_t size) override;
	void rewind() override { m_readPos = 0; }
	~XmlContentProvider() override = default;

private:
	unsigned m_readPos = 0;
};
