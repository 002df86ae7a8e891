#pragma once

// Reads a UI description ("vstgui-ui-description" XML: bitmaps, fonts, colours and view
// templates) from memory and creates the views of its templates.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cview.h"

namespace q7gui
{
	namespace Xml
	{
		// Delivers the document's bytes; rewind() starts again at the first byte.
		class IContentProvider
		{
		public:
			// Copies up to `size` bytes into `buffer`; returns how many (0 at the end).
			virtual int32_t readRawXmlData(int8_t* buffer, int32_t size) = 0;
			virtual void rewind() = 0;
			virtual ~IContentProvider() = default;
		};

		// Over a byte array that outlives it.
		class MemoryContentProvider : public IContentProvider
		{
		public:
			MemoryContentProvider(const void* data, size_t size)
				: m_data(static_cast<const int8_t*>(data))
				, m_size(size)
			{
			}
			int32_t readRawXmlData(int8_t* buffer, int32_t size) override;
			void rewind() override { m_pos = 0; }

		private:
			const int8_t* m_data;
			size_t m_size;
			size_t m_pos = 0;
		};
	}

	class UIDescription
	{
	public:
		explicit UIDescription(Xml::IContentProvider* provider);
		~UIDescription();
		UIDescription(const UIDescription&) = delete;
		UIDescription& operator=(const UIDescription&) = delete;

		// Reads the whole document; false (and nothing usable) when it is not a valid description.
		bool parse();
		// Why parse() failed.
		const std::string& getErrorMessage() const { return m_error; }

		// A new view tree for the template `name` (the caller owns the returned reference);
		// null for an unknown template.
		CView* createView(UTF8StringPtr name, void* controller = nullptr) const;
		std::vector<std::string> getTemplateNames() const;

		// Named resources; null/false when unknown. Bitmaps are decoded on first use.
		CBitmap* getBitmap(UTF8StringPtr name) const;
		CFontRef getFont(UTF8StringPtr name) const;
		bool getColor(UTF8StringPtr name, CColor& color) const;

		struct Node;

	private:
		struct BitmapEntry;

		CView* createViewFromNode(const Node& node, int depth) const;
		void applyAttributes(CView* view, const Node& node) const;
		bool parseColor(const std::string& text, CColor& color) const;
		bool buildResources();

		Xml::IContentProvider* m_provider;
		std::unique_ptr<Node> m_root;
		std::string m_error;
		mutable std::map<std::string, std::unique_ptr<BitmapEntry>> m_bitmaps;
		std::map<std::string, CFontDesc*> m_fonts;
		std::map<std::string, CColor> m_colors;
		std::map<std::string, int32_t> m_tags;
		std::map<std::string, const Node*> m_templates;
	};

	// Base64 text (whitespace ignored) to bytes; false on any other character.
	bool decodeBase64(const std::string& text, std::vector<uint8_t>& out);
}
