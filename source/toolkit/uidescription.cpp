/*
 * Parses a UI description XML whose root is vstgui-ui-description, using expat, into a tree of
 * Nodes. It then indexes the named resources and builds view trees from its templates. parse
 * streams the provider through expat callbacks that check the allowed element nesting and keep
 * text only inside data elements. buildResources then fills the font, colour, tag, bitmap and
 * template maps from that tree, starting with a fixed set of "~ " names. createView looks up a
 * template and recurses through createViewFromNode, which creates each view by class name, applies
 * its attributes and adds its child views. Bitmaps are decoded from base64 PNG only when first
 * requested.
 */
#include "uidescription.h"

#include <charconv>
#include <cstring>
#include <expat.h>
#include <functional>

#include "ccontrols.h"

namespace q7gui
{
	int32_t Xml::MemoryContentProvider::readRawXmlData(int8_t* buffer, int32_t size)
	{
		// Returning 0 tells parse that the input has ended.
		if (size <= 0 || m_pos >= m_size)
			return 0;
		// With m_size 100, m_pos 90 and a 32-byte request, only 10 bytes are copied.
		const size_t n = std::min(size_t(size), m_size - m_pos);
		memcpy(buffer, m_data + m_pos, n);
		m_pos += n;
		return int32_t(n);
	}

	// Children are owned through unique_ptr, and parent is a raw back pointer that onEnd uses to
	// climb the tree. Text is collected only for data elements.
	struct UIDescription::Node
	{
		std::string name;
		std::vector<std::pair<std::string, std::string>> attributes;
		std::string text;
		std::vector<std::unique_ptr<Node>> children;
		Node* parent = nullptr;

		// A linear search that returns the first attribute with this name, or null.
		const std::string* get(const char* key) const
		{
			for (const auto& a : attributes)
			{
				if (a.first == key)
					return &a.second;
			}
			return nullptr;
		}
	};

	// Holds a bitmap's base64 text until the first getBitmap, then the decoded bitmap, whose
	// reference the destructor releases.
	struct UIDescription::BitmapEntry
	{
		std::string path;
		std::string data;
		CBitmap* bitmap = nullptr;
		bool tried = false;
		~BitmapEntry()
		{
			if (bitmap)
				bitmap->forget();
		}
	};

	// Bytes at or below 0x20 are skipped. '=' starts the padding, after which any data character
	// fails, as does any character outside the alphabet.
	bool decodeBase64(const std::string& text, std::vector<uint8_t>& out)
	{
		out.clear();
		out.reserve(text.size() / 4 * 3);
		uint32_t acc = 0;
		int bits = 0;
		bool padding = false;
		for (const char ch : text)
		{
			const unsigned char c = static_cast<unsigned char>(ch);
			if (c <= 0x20)
				continue;
			int v;
			if (c >= 'A' && c <= 'Z')
				v = c - 'A';
			else if (c >= 'a' && c <= 'z')
				v = c - 'a' + 26;
			else if (c >= '0' && c <= '9')
				v = c - '0' + 52;
			else if (c == '+')
				v = 62;
			else if (c == '/')
				v = 63;
			else if (c == '=')
			{
				padding = true;
				continue;
			}
			else
				return false;
			if (padding)
				return false;
			// Each 6-bit value goes into acc, and a byte is emitted once 8 bits have gathered, so
			// four characters give three bytes. Fewer than 8 bits left at the end are dropped, so
			// "xx==" gives one byte.
			acc = (acc << 6) | uint32_t(v);
			bits += 6;
			if (bits >= 8)
			{
				bits -= 8;
				out.push_back(uint8_t(acc >> bits));
				// Keeps only the bits not yet emitted, so acc never holds more than 13 bits.
				acc &= (1u << bits) - 1;
			}
		}
		return true;
	}

	namespace
	{
		// Limits both XML nesting depth during parsing and recursion in createViewFromNode.
		constexpr int kMaxDepth = 200;

		std::string trim(const std::string& s)
		{
			size_t a = 0, b = s.size();
			while (a < b && (s[a] == ' ' || s[a] == '\t'))
				++a;
			while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
				--b;
			return s.substr(a, b - a);
		}

		// Digits, a sign, one decimal point and an exponent; locale independent.
		bool parseNumber(const std::string& text, double& value)
		{
			const std::string s = trim(text);
			if (s.empty())
				return false;
			const char* begin = s.data();
			// A leading '+' is skipped by hand because from_chars does not accept it.
			if (*begin == '+')
				++begin;
			const char* end = s.data() + s.size();
			auto r = std::from_chars(begin, end, value);
			// Trailing text, infinity and NaN are rejected, so "1e3" parses but "1,5" and "inf" do
			// not.
			return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
		}

		bool parseInteger(const std::string& text, int32_t& value)
		{
			const std::string s = trim(text);
			if (s.empty())
				return false;
			// No '+' is skipped here, so "+5" fails, and a value outside int32_t fails with
			// result_out_of_range.
			auto r = std::from_chars(s.data(), s.data() + s.size(), value);
			return r.ec == std::errc() && r.ptr == s.data() + s.size();
		}

		bool parsePoint(const std::string& text, CPoint& p)
		{
			// Exactly one comma is required: "10, 20" parses (each half is trimmed), while
			// "10,20,30" and "10" fail.
			const size_t comma = text.find(',');
			if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
				return false;
			return parseNumber(text.substr(0, comma), p.x) && parseNumber(text.substr(comma + 1), p.y);
		}

		bool parseBool(const std::string& text, bool& value)
		{
			// Only the lower-case words are accepted.
			if (text == "true")
				value = true;
			else if (text == "false")
				value = false;
			else
				return false;
			return true;
		}

		// Shared with the expat handlers through the parser's user data. depth counts the open
		// elements, and error keeps the first failure.
		struct ParseState
		{
			std::unique_ptr<UIDescription::Node> root;
			UIDescription::Node* current = nullptr;
			int depth = 0;
			std::string error;
			XML_Parser parser = nullptr;
		};

		// Sections that allow only one kind of item; template and custom return null, so their
		// children are not checked.
		const char* allowedChild(const std::string& parent)
		{
			if (parent == "bitmaps")
				return "bitmap";
			if (parent == "fonts")
				return "font";
			if (parent == "colors")
				return "color";
			if (parent == "control-tags")
				return "control-tag";
			if (parent == "variables")
				return "var";
			if (parent == "gradients")
				return "gradient";
			return nullptr;
		}

		// XML_StopParser makes the pending XML_Parse return an error, and parse then reports
		// st.error instead of expat's message.
		void fail(ParseState* st, const std::string& message)
		{
			if (st->error.empty())
				st->error = message;
			XML_StopParser(st->parser, XML_FALSE);
		}

		void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attrs)
		{
			auto* st = static_cast<ParseState*>(userData);
			// Handlers do nothing once a failure is recorded, in case expat still delivers events.
			if (!st->error.empty())
				return;
			const std::string element = name;
			// depth is counted before the test, so the 201st nested level fails.
			if (++st->depth > kMaxDepth)
				return fail(st, "elements nested too deeply");
			if (!st->root)
			{
				if (element != "vstgui-ui-description")
					return fail(st, "root element is not vstgui-ui-description");
			}
			else
			{
				const UIDescription::Node* parent = st->current;
				// Depth 2 holds the sections and depth 3 their items; nothing deeper is checked.
				if (st->depth == 2)
				{
					static const char* const sections[] = {
						"bitmaps", "fonts", "colors", "control-tags", "variables", "gradients", "template", "custom"};
					bool ok = false;
					for (const char* s : sections)
						ok = ok || element == s;
					if (!ok)
						return fail(st, "unexpected element " + element);
				}
				else if (st->depth == 3)
				{
					const char* expected = allowedChild(parent->name);
					if (expected && element != expected)
						return fail(st, "unexpected element " + element + " in " + parent->name);
				}
			}
			auto node = std::make_unique<UIDescription::Node>();
			node->name = element;
			// expat passes attributes as alternating name and value pointers, ending with a null.
			for (int i = 0; attrs[i] && attrs[i + 1]; i += 2)
				node->attributes.emplace_back(attrs[i], attrs[i + 1]);
			UIDescription::Node* raw = node.get();
			if (!st->root)
				st->root = std::move(node);
			else
			{
				node->parent = st->current;
				st->current->children.push_back(std::move(node));
			}
			st->current = raw;
		}

		void XMLCALL onEnd(void* userData, const XML_Char*)
		{
			auto* st = static_cast<ParseState*>(userData);
			if (!st->error.empty() || !st->current)
				return;
			--st->depth;
			// After the root closes, current becomes null, and later end events are ignored.
			st->current = st->current->parent;
		}

		void XMLCALL onText(void* userData, const XML_Char* s, int len)
		{
			auto* st = static_cast<ParseState*>(userData);
			// Only data elements keep text, and every byte at or below 0x20 is dropped, so base64
			// split over lines is joined back together.
			if (!st->error.empty() || !st->current || st->current->name != "data")
				return;
			std::string& text = st->current->text;
			for (int i = 0; i < len; ++i)
			{
				if (static_cast<unsigned char>(s[i]) > 0x20)
					text += s[i];
			}
		}

		CViewAttributeID fourCharCode(const std::string& s)
		{
			// The caller guarantees four characters; the first one goes into the top byte.
			return CViewAttributeID(uint8_t(s[0])) << 24 | CViewAttributeID(uint8_t(s[1])) << 16 | CViewAttributeID(uint8_t(s[2])) << 8 |
				CViewAttributeID(uint8_t(s[3]));
		}
	}

	UIDescription::UIDescription(Xml::IContentProvider* provider)
		: m_provider(provider)
	{
	}

	UIDescription::~UIDescription()
	{
		// The font map holds one reference per entry, which is released here.
		for (auto& f : m_fonts)
			f.second->forget();
	}

	bool UIDescription::parse()
	{
		// The old tree is dropped first, so a failed parse leaves no tree behind.
		m_root.reset();
		m_error.clear();
		if (!m_provider)
		{
			m_error = "no content";
			return false;
		}
		ParseState st;
		st.parser = XML_ParserCreate(nullptr);
		XML_SetUserData(st.parser, &st);
		XML_SetElementHandler(st.parser, onStart, onEnd);
		XML_SetCharacterDataHandler(st.parser, onText);
		m_provider->rewind();
		// The input is fed to expat in 32 KiB chunks.
		std::vector<int8_t> buffer(32 * 1024);
		bool ok = true;
		for (;;)
		{
			const int32_t n = m_provider->readRawXmlData(buffer.data(), int32_t(buffer.size()));
			// The final call passes length 0 with isFinal set, telling expat the input has ended.
			const bool last = n <= 0;
			if (XML_Parse(st.parser, reinterpret_cast<const char*>(buffer.data()), last ? 0 : n, last) == XML_STATUS_ERROR)
			{
				// Text after the root element is tolerated.
				const XML_Error code = XML_GetErrorCode(st.parser);
				// Junk after the root element is tolerated only when the root has closed (depth 0)
				// and no handler has failed.
				if (!(code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT && st.root && st.error.empty() && st.depth == 0))
				{
					if (st.error.empty())
						st.error = std::string(XML_ErrorString(code)) + " at line " + std::to_string(XML_GetCurrentLineNumber(st.parser));
					ok = false;
				}
				break;
			}
			if (last)
				break;
		}
		XML_ParserFree(st.parser);
		if (ok && !st.root)
		{
			st.error = "empty document";
			ok = false;
		}
		if (!ok)
		{
			m_error = st.error;
			return false;
		}
		// buildResources walks m_root, so the tree must be in place first.
		m_root = std::move(st.root);
		if (!buildResources())
		{
			m_root.reset();
			return false;
		}
		return true;
	}

	bool UIDescription::buildResources()
	{
		// Releases the fonts from a previous parse before the maps are refilled.
		for (auto& f : m_fonts)
			f.second->forget();
		m_fonts.clear();
		m_bitmaps.clear();
		m_colors.clear();
		m_tags.clear();
		m_templates.clear();

		// The names every description has.
		auto addFont = [&](const std::string& name, const char* family, double size, int32_t style)
		{
			// Redefining a name releases the old font first, so a description's entry can replace
			// a built-in "~ " font.
			auto it = m_fonts.find(name);
			if (it != m_fonts.end())
				it->second->forget();
			m_fonts[name] = new CFontDesc(family, size, style);
		};
		// Built-in names go in first so that entries of the same name in the description override
		// them.
		addFont("~ NormalFont", "Arial", 12, kNormalFace);
		addFont("~ NormalFontVeryBig", "Arial", 18, kNormalFace);
		addFont("~ NormalFontBig", "Arial", 14, kNormalFace);
		addFont("~ NormalFontSmall", "Arial", 11, kNormalFace);
		addFont("~ NormalFontSmaller", "Arial", 10, kNormalFace);
		addFont("~ NormalFontVerySmall", "Arial", 9, kNormalFace);
		addFont("~ SymbolFont", "Symbol", 12, kNormalFace);
		addFont("~ SystemFont", "Arial", 12, kNormalFace);
		m_colors["~ BlackCColor"] = kBlackCColor;
		m_colors["~ WhiteCColor"] = kWhiteCColor;
		m_colors["~ GreyCColor"] = kGreyCColor;
		m_colors["~ RedCColor"] = kRedCColor;
		m_colors["~ GreenCColor"] = kGreenCColor;
		m_colors["~ BlueCColor"] = kBlueCColor;
		m_colors["~ YellowCColor"] = kYellowCColor;
		m_colors["~ CyanCColor"] = kCyanCColor;
		m_colors["~ MagentaCColor"] = kMagentaCColor;
		m_colors["~ TransparentCColor"] = kTransparentCColor;

		// Walks each section and its items; items without a name attribute are skipped.
		for (const auto& section : m_root->children)
		{
			for (const auto& item : section->children)
			{
				const std::string* name = item->get("name");
				if (!name)
					continue;
				if (section->name == "bitmaps")
				{
					auto entry = std::make_unique<BitmapEntry>();
					if (const std::string* path = item->get("path"))
						entry->path = *path;
					for (const auto& child : item->children)
					{
						const std::string* encoding = child->get("encoding");
						if (child->name == "data" && encoding && *encoding == "base64")
							entry->data = std::move(child->text);
					}
					// If a name appears twice, the later entry wins.
					m_bitmaps[*name] = std::move(entry);
				}
				else if (section->name == "fonts")
				{
					const std::string* family = item->get("font-name");
					double size = 12;
					if (const std::string* s = item->get("size"))
						parseNumber(*s, size);
					int32_t style = kNormalFace;
					bool b = false;
					// Only "true" adds the face; "false" or an unparsable value leaves it out.
					if (const std::string* s = item->get("bold"); s && parseBool(*s, b) && b)
						style |= kBoldFace;
					if (const std::string* s = item->get("italic"); s && parseBool(*s, b) && b)
						style |= kItalicFace;
					addFont(*name, family ? family->c_str() : "Arial", size > 0 ? size : 12, style);
				}
				else if (section->name == "colors")
				{
					CColor c;
					const std::string* rgba = item->get("rgba");
					const std::string* rgb = item->get("rgb");
					// rgba is tried first, then rgb of exactly 7 characters, then the components.
					if (rgba && CColor::fromString(*rgba, c))
						m_colors[*name] = c;
					else if (rgb && rgb->size() == 7 && CColor::fromString(*rgb, c))
						m_colors[*name] = c;
					else
					{
						// Missing or unparsable components keep these defaults, and the rest are
						// clamped: red="300" becomes 255 and "-5" becomes 0.
						int32_t v[4] = {0, 0, 0, 255};
						const char* keys[4] = {"red", "green", "blue", "alpha"};
						for (int k = 0; k < 4; ++k)
						{
							if (const std::string* s = item->get(keys[k]))
								parseInteger(*s, v[k]);
						}
						m_colors[*name] = CColor(uint8_t(std::clamp(v[0], 0, 255)), uint8_t(std::clamp(v[1], 0, 255)),
							uint8_t(std::clamp(v[2], 0, 255)), uint8_t(std::clamp(v[3], 0, 255)));
					}
				}
				else if (section->name == "control-tags")
				{
					int32_t tag;
					if (const std::string* s = item->get("tag"); s && parseInteger(*s, tag))
						m_tags[*name] = tag;
				}
			}
			// Only top-level templates are indexed. The map holds raw pointers into m_root, which
			// stay valid while m_root lives.
			if (section->name == "template")
			{
				if (const std::string* name = section->get("name"))
					m_templates[*name] = section.get();
			}
		}
		return true;
	}

	std::vector<std::string> UIDescription::getTemplateNames() const
	{
		std::vector<std::string> names;
		for (const auto& t : m_templates)
			names.push_back(t.first);
		return names;
	}

	CBitmap* UIDescription::getBitmap(UTF8StringPtr name) const
	{
		if (!name)
			return nullptr;
		auto it = m_bitmaps.find(name);
		if (it == m_bitmaps.end())
			return nullptr;
		BitmapEntry& e = *it->second;
		// Decoding is tried only once; a failure leaves bitmap null for every later call.
		if (!e.tried)
		{
			e.tried = true;
			std::vector<uint8_t> png;
			if (decodeBase64(e.data, png))
				e.bitmap = CBitmap::createFromPng(png.data(), png.size());
			// Swapping with an empty string frees the buffer, not just its contents, whether or
			// not decoding succeeded.
			std::string().swap(e.data);
		}
		return e.bitmap;
	}

	CFontRef UIDescription::getFont(UTF8StringPtr name) const
	{
		if (!name)
			return nullptr;
		auto it = m_fonts.find(name);
		// The font stays owned by the description's map.
		return it == m_fonts.end() ? nullptr : it->second;
	}

	bool UIDescription::getColor(UTF8StringPtr name, CColor& color) const
	{
		if (!name)
			return false;
		auto it = m_colors.find(name);
		if (it == m_colors.end())
			return false;
		color = it->second;
		return true;
	}

	// A named colour takes precedence, an empty string means transparent, and anything else goes
	// to CColor::fromString.
	bool UIDescription::parseColor(const std::string& text, CColor& color) const
	{
		if (getColor(text.c_str(), color))
			return true;
		if (text.empty())
		{
			color = kTransparentCColor;
			return true;
		}
		return CColor::fromString(text, color);
	}

	CView* UIDescription::createView(UTF8StringPtr name, void* controller) const
	{
		if (!name || !m_root)
			return nullptr;
		auto it = m_templates.find(name);
		if (it == m_templates.end())
			return nullptr;
		return createViewFromNode(*it->second, 0);
	}

	CView* UIDescription::createViewFromNode(const Node& node, int depth) const
	{
		if (depth > kMaxDepth)
			return nullptr;
		const std::string* cls = node.get("class");
		// A template without a class becomes a CViewContainer. An unknown class yields null, and
		// that node's whole subtree is dropped.
		const std::string className = cls ? *cls : (node.name == "template" ? "CViewContainer" : "");
		const CRect empty;
		CView* view = nullptr;
		if (className == "CView")
			view = new CView(empty);
		else if (className == "CViewContainer")
			view = new CViewContainer(empty);
		else if (className == "CKickButton")
			view = new CKickButton(empty);
		else if (className == "CAnimKnob")
			view = new CAnimKnob(empty);
		else if (className == "CTextLabel")
			view = new CTextLabel(empty);
		else if (className == "CTextEdit")
			view = new CTextEdit(empty);
		else if (className == "COptionMenu")
			view = new COptionMenu(empty);
		else if (className == "CParamDisplay")
			view = new CParamDisplay(empty);
		if (!view)
			return nullptr;
		// Attributes are applied before the children are added, so a container has its size before
		// its subviews arrive.
		applyAttributes(view, node);
		for (const auto& child : node.children)
		{
			if (child->name == "attribute")
			{
				const std::string* id = child->get("id");
				const std::string* value = child->get("value");
				// The id must be exactly four characters. The value is stored as its raw bytes,
				// without a terminator.
				if (id && value && id->size() == 4)
					view->setAttribute(fourCharCode(*id), uint32_t(value->size()), value->data());
			}
			else if (child->name == "view")
			{
				// view children of a view that is not a container are ignored.
				if (CViewContainer* container = view->asViewContainer())
				{
					if (CView* v = createViewFromNode(*child, depth + 1))
						container->addView(v);
				}
			}
		}
		return view;
	}

	void UIDescription::applyAttributes(CView* view, const Node& node) const
	{
		auto attr = [&](const char* key) { return node.get(key); };
		bool b;
		double d;
		int32_t i;
		CPoint p;
		CColor c;

		// Starts from the view's current rectangle so origin and size can each be given alone.
		CRect size = view->getViewSize();
		if (const std::string* s = attr("origin"); s && parsePoint(*s, p))
			size.moveTo(p);
		if (const std::string* s = attr("size"); s && parsePoint(*s, p))
			size.setSize(p);
		view->setViewSize(size, false);
		view->setMouseableArea(size);

		if (const std::string* s = attr("transparent"); s && parseBool(*s, b))
			view->setTransparency(b);
		if (const std::string* s = attr("mouse-enabled"); s && parseBool(*s, b))
			view->setMouseEnabled(b);
		if (const std::string* s = attr("wants-focus"); s && parseBool(*s, b))
			view->setWantsFocus(b);
		if (const std::string* s = attr("opacity"); s && parseNumber(*s, d))
			view->setAlphaValue(float(d));
		if (const std::string* s = attr("tooltip"))
			view->setTooltipText(*s);
		if (const std::string* s = attr("custom-view-name"))
			view->setAttributeString(kCViewCustomViewNameAttrID, *s);
		// An empty name clears the background; an unknown name also clears it, because getBitmap
		// returns null.
		if (const std::string* s = attr("bitmap"))
			view->setBackground(s->empty() ? nullptr : getBitmap(s->c_str()));

		if (CViewContainer* container = view->asViewContainer())
		{
			if (const std::string* s = attr("background-color"); s && parseColor(*s, c))
				container->setBackgroundColor(c);
			if (const std::string* s = attr("background-offset"); s && parsePoint(*s, p))
				container->setBackgroundOffset(p);
			// Containers stop here, so control attributes never apply to them.
			return;
		}

		auto* control = dynamic_cast<CControl*>(view);
		if (!control)
			return;
		if (const std::string* s = attr("control-tag"))
		{
			// A name from control-tags takes precedence; otherwise the text itself is tried as an
			// integer.
			auto it = m_tags.find(*s);
			if (it != m_tags.end())
				control->setTag(it->second);
			else if (parseInteger(*s, i))
				control->setTag(i);
		}
		if (const std::string* s = attr("min-value"); s && parseNumber(*s, d))
			control->setMin(float(d));
		if (const std::string* s = attr("max-value"); s && parseNumber(*s, d))
			control->setMax(float(d));
		if (const std::string* s = attr("default-value"); s && parseNumber(*s, d))
			control->setDefaultValue(float(d));
		if (const std::string* s = attr("wheel-inc-value"); s && parseNumber(*s, d))
			control->setWheelInc(float(d));
		// Runs after the range attributes so it sees the new min and max.
		control->bounceValue();

		CPoint backOffset;
		// Read once here because both kick buttons and parameter displays use it.
		const bool hasBackOffset = attr("background-offset") && parsePoint(*attr("background-offset"), backOffset);

		if (auto* kick = dynamic_cast<CKickButton*>(view))
		{
			if (const std::string* s = attr("height-of-one-image"); s && parseInteger(*s, i) && i > 0)
				kick->setHeightOfOneImage(i);
			if (hasBackOffset)
				kick->setBackOffset(backOffset);
			return;
		}
		if (auto* knob = dynamic_cast<CKnobBase*>(view))
		{
			if (const std::string* s = attr("angle-start"); s && parseNumber(*s, d))
				knob->setStartAngle(float(d));
			if (const std::string* s = attr("angle-range"); s && parseNumber(*s, d))
				knob->setRangeAngle(float(d));
			if (const std::string* s = attr("value-inset"); s && parseNumber(*s, d))
				knob->setInsetValue(d);
			if (const std::string* s = attr("zoom-factor"); s && parseNumber(*s, d))
				knob->setZoomFactor(float(d));
			if (auto* anim = dynamic_cast<CAnimKnob*>(view))
			{
				if (const std::string* s = attr("height-of-one-image"); s && parseInteger(*s, i) && i > 0)
					anim->setHeightOfOneImage(i);
				if (const std::string* s = attr("sub-pixmaps"); s && parseInteger(*s, i) && i > 0)
					anim->setNumSubPixmaps(i);
				if (const std::string* s = attr("inverse-bitmap"); s && parseBool(*s, b))
					anim->setInverseBitmap(b);
			}
			return;
		}
		auto* display = dynamic_cast<CParamDisplay*>(view);
		if (!display)
			return;
		if (hasBackOffset)
			display->setBackOffset(backOffset);
		if (const std::string* s = attr("font"))
		{
			if (CFontRef f = getFont(s->c_str()))
				display->setFont(f);
		}
		if (const std::string* s = attr("font-color"); s && parseColor(*s, c))
			display->setFontColor(c);
		if (const std::string* s = attr("back-color"); s && parseColor(*s, c))
			display->setBackColor(c);
		if (const std::string* s = attr("frame-color"); s && parseColor(*s, c))
			display->setFrameColor(c);
		if (const std::string* s = attr("shadow-color"); s && parseColor(*s, c))
			display->setShadowColor(c);
		if (const std::string* s = attr("text-inset"); s && parsePoint(*s, p))
			display->setTextInset(p);
		if (const std::string* s = attr("text-shadow-offset"); s && parsePoint(*s, p))
			display->setShadowTextOffset(p);
		if (const std::string* s = attr("text-alignment"))
		{
			if (*s == "left")
				display->setHoriAlign(kLeftText);
			else if (*s == "center")
				display->setHoriAlign(kCenterText);
			else if (*s == "right")
				display->setHoriAlign(kRightText);
		}
		if (const std::string* s = attr("round-rect-radius"); s && parseNumber(*s, d))
			display->setRoundRectRadius(d);
		if (const std::string* s = attr("frame-width"); s && parseNumber(*s, d))
			display->setFrameWidth(d);
		if (const std::string* s = attr("text-rotation"); s && parseNumber(*s, d))
			display->setTextRotation(d);
		// Only precisions from 0 to 15 are accepted.
		if (const std::string* s = attr("value-precision"); s && parseInteger(*s, i) && i >= 0 && i < 16)
			display->setPrecision(uint8_t(i));
		if (const std::string* s = attr("font-antialias"); s && parseBool(*s, b))
			display->setAntialias(b);
		struct StyleFlag
		{
			const char* name;
			int32_t bit;
		};
		// A present attribute sets its bit when it is "true" and clears it for any other value; an
		// absent one leaves the bit as it is. The menu flags use COptionMenu constants on the same
		// style word.
		static const StyleFlag styles[] = {{"style-3D-in", CParamDisplay::k3DIn}, {"style-3D-out", CParamDisplay::k3DOut},
			{"style-no-frame", CParamDisplay::kNoFrame}, {"style-no-text", CParamDisplay::kNoTextStyle},
			{"style-no-draw", CParamDisplay::kNoDrawStyle}, {"style-shadow-text", CParamDisplay::kShadowText},
			{"style-round-rect", CParamDisplay::kRoundRectStyle}, {"style-doubleclick", CParamDisplay::kDoubleClickStyle},
			{"menu-popup-style", COptionMenu::kPopupStyle}, {"menu-check-style", COptionMenu::kCheckStyle}};
		int32_t style = display->getStyle();
		for (const StyleFlag& f : styles)
		{
			if (const std::string* s = attr(f.name))
				style = *s == "true" ? (style | f.bit) : (style & ~f.bit);
		}
		display->setStyle(style);

		// The label and text-edit checks are independent, so one view can receive both sets of
		// attributes.
		if (auto* label = dynamic_cast<CTextLabel*>(view))
		{
			if (const std::string* s = attr("truncate-mode"))
			{
				if (*s == "head")
					label->setTextTruncateMode(CTextLabel::kTruncateHead);
				else if (*s == "tail")
					label->setTextTruncateMode(CTextLabel::kTruncateTail);
				else if (*s == "none")
					label->setTextTruncateMode(CTextLabel::kTruncateNone);
			}
			if (const std::string* s = attr("title"))
				label->setText(*s);
		}
		if (auto* edit = dynamic_cast<CTextEdit*>(view))
		{
			if (const std::string* s = attr("immediate-text-change"); s && parseBool(*s, b))
				edit->setImmediateTextChange(b);
			if (const std::string* s = attr("secure-style"); s && parseBool(*s, b))
				edit->setSecureStyle(b);
			if (const std::string* s = attr("placeholder-title"))
				edit->setPlaceholderString(*s);
		}
	}
}
