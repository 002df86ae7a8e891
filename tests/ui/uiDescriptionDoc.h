/*
 * Parses XML into a tree of Element nodes that own their children, using expat callbacks that
 * share one State: a start tag pushes its new element onto a stack of open elements, an end tag
 * pops it, and character data goes to whichever element is innermost at that moment. parse returns
 * the tree together with an error string that stays empty on success; on failure the string holds
 * expat's message and line number, and the elements read so far are kept. parseEmbedded applies
 * parse to the editor's embedded description, and decodeBase64 turns the text of a bitmap's data
 * element back into bytes.
 */
#pragma once

// The embedded UI description read with expat into a plain element tree, for tests and benchmarks
// that look at the document itself rather than at the views a toolkit builds from it.

#include <expat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "k1editorData.h"

namespace uitest
{
	struct Element
	{
		std::string tag;
		std::map<std::string, std::string> attrs;
		std::vector<std::unique_ptr<Element>> children;
		std::string text; // character data, CDATA included

		// A missing attribute and an empty one both return an empty string.
		std::string attr(const std::string& key) const
		{
			const auto it = attrs.find(key);
			return it == attrs.end() ? std::string() : it->second;
		}
		// Returns the first child with the tag, or nullptr when there is none.
		const Element* child(const std::string& t) const
		{
			for (const auto& c : children)
				if (c->tag == t)
					return c.get();
			return nullptr;
		}
	};

	struct Document
	{
		// Null when parsing stopped before any start tag.
		std::unique_ptr<Element> root;
		std::string error; // empty when the document parsed
	};

	inline Document parse(const unsigned char* data, size_t size)
	{
		struct State
		{
			Document doc;
			std::vector<Element*> open;
		} s;
		XML_Parser p = XML_ParserCreate(nullptr);
		XML_SetUserData(p, &s);
		// The handlers are lambdas without captures, so they convert to the plain function
		// pointers expat takes. All their state reaches them through the user-data pointer.
		XML_SetElementHandler(
			p,
			[](void* ud, const XML_Char* name, const XML_Char** atts)
			{
				auto& st = *static_cast<State*>(ud);
				auto e = std::make_unique<Element>();
				e->tag = name;
				// expat passes attributes as a null-terminated array of name, value pairs.
				for (int i = 0; atts[i]; i += 2)
					e->attrs[atts[i]] = atts[i + 1];
				// The element lives on the heap, so this pointer stays valid after ownership moves
				// into the parent or the document.
				Element* raw = e.get();
				if (st.open.empty())
					st.doc.root = std::move(e);
				else
					st.open.back()->children.push_back(std::move(e));
				st.open.push_back(raw);
			},
			[](void* ud, const XML_Char*) { static_cast<State*>(ud)->open.pop_back(); });
		XML_SetCharacterDataHandler(p,
			[](void* ud, const XML_Char* text, int len)
			{
				auto& st = *static_cast<State*>(ud);
				// Text outside the root element has no open element and is dropped. One element's
				// text may arrive over several calls, hence the append.
				if (!st.open.empty())
					st.open.back()->text.append(text, static_cast<size_t>(len));
			});
		// The whole buffer goes in one call with the final flag set.
		if (XML_Parse(p, reinterpret_cast<const char*>(data), static_cast<int>(size), 1) == XML_STATUS_ERROR)
		{
			s.doc.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " + std::to_string(XML_GetCurrentLineNumber(p));
		}
		XML_ParserFree(p);
		// s.doc is a member of a local, so an explicit move is needed to avoid a copy.
		return std::move(s.doc);
	}

	inline Document parseEmbedded()
	{
		return parse(k1editor::getData_uiXml(), k1editor::getDataSize_uiXml());
	}

	// Base64 with whitespace skipped, as the description's bitmap data is read.
	inline std::string decodeBase64(const std::string& in)
	{
		auto value = [](unsigned char c) -> int
		{
			if (c >= 'A' && c <= 'Z')
				return c - 'A';
			if (c >= 'a' && c <= 'z')
				return c - 'a' + 26;
			if (c >= '0' && c <= '9')
				return c - '0' + 52;
			if (c == '+')
				return 62;
			if (c == '/')
				return 63;
			return -1;
		};
		std::string out;
		out.reserve(in.size() / 4 * 3);
		unsigned acc = 0;
		int bits = 0;
		for (unsigned char c : in)
		{
			// Characters outside the alphabet, '=' padding and line breaks included, are skipped.
			// Each remaining character adds 6 bits, and a byte is emitted once 8 are pending. Four
			// characters give 24 bits and three bytes; two leftover characters give one byte, and
			// their last 4 bits are dropped.
			const int v = value(c);
			if (v < 0)
				continue;
			// Old bits shift out of the unsigned accumulator without harm, since at most the low
			// 14 bits are ever read.
			acc = (acc << 6) | static_cast<unsigned>(v);
			bits += 6;
			if (bits >= 8)
			{
				bits -= 8;
				out += static_cast<char>((acc >> bits) & 0xFF);
			}
		}
		return out;
	}
}
