/*
 * Implements drop-down menus. CMenuItem holds a title, flags and a counted reference to a submenu,
 * and COptionMenu is the control that owns a list of such items. MenuPopup is the view that shows
 * the open lists. A mouse click or Return on the control calls popup(), which runs the pre-popup
 * listeners over the whole menu tree and then adds a MenuPopup to the frame as its modal view.
 * MenuPopup keeps one List per open level. Choosing a row or dismissing calls close(), which
 * removes the view after the current event and reports to the root's popupClosed(). That stores
 * the last result, sets the chosen menu's value, notifies the listener and runs the post-popup
 * listeners.
 */
#include <cairo.h>
#include <algorithm>
#include <cmath>

#include "ccontrols.h"
#include "cframe.h"

namespace q7gui
{
	// ---------------------------------------------------------------- CMenuItem

	CMenuItem::CMenuItem(const UTF8String& title, const UTF8String& keycode, int32_t keyModifiers, CBitmap* icon, int32_t flags)
		: m_title(title)
		, m_flags(flags)
	{
	}

	CMenuItem::CMenuItem(const UTF8String& title, COptionMenu* submenu, CBitmap* icon)
		: m_title(title)
	{
		// The item holds one reference on the submenu. The destructor releases it through
		// setSubmenu(nullptr).
		setSubmenu(submenu);
	}

	CMenuItem::CMenuItem(const UTF8String& title, int32_t tag)
		: m_title(title)
		, m_tag(tag)
	{
	}

	CMenuItem::~CMenuItem()
	{
		setSubmenu(nullptr);
	}

	// Keeps exactly one reference on the current submenu: the new menu is remembered and the old
	// one forgotten. Passing null only releases. The early return keeps a repeated assignment from
	// touching the count.
	void CMenuItem::setSubmenu(COptionMenu* menu)
	{
		if (menu == m_submenu)
			return;
		if (menu)
			menu->remember();
		if (m_submenu)
			m_submenu->forget();
		m_submenu = menu;
	}

	// ---------------------------------------------------------------- the open list

	// The lists of an open menu, drawn inside the frame above every other view. Sizes are
	// in the frame's child units, chosen so that the text keeps a readable pixel size.
	class MenuPopup : public CView
	{
	public:
		// The view covers the whole frame, so while it is modal every click lands here. It derives
		// its font and row sizes from the frame's zoom and opens the root list at the control.
		MenuPopup(COptionMenu* root, CFrame* frame)
			: CView(CRect())
			, m_root(root)
		{
			m_transparent = true;
			const CGraphicsTransform& t = frame->getTransform();
			// m11 is the horizontal scale of the frame transform. A non-positive value falls back
			// to 1.
			m_scale = t.m11 > 0 ? t.m11 : 1.0;
			CRect area(0, 0, frame->getWidth(), frame->getHeight());
			// The frame's pixel rectangle, mapped back through the inverse transform, is the whole
			// frame in child units.
			t.inverse().transform(area);
			m_size = m_mouseableArea = area;
			// The pixel font size grows from 12 to 24 as the scale goes from 0.25 to 1, and is
			// clamped outside that range. At scale 0.5: (0.5-0.25)/0.75 = 0.33, so fontPx = 16.
			// That gives m_fontSize = 32 child units and m_rowHeight = ceil(24)/0.5 = 48.
			const double fontPx = 12.0 + 12.0 * std::min(1.0, std::max(0.0, (m_scale - 0.25) / 0.75));
			m_fontSize = fontPx / m_scale;
			m_rowHeight = std::ceil(fontPx + 8.0) / m_scale;
			m_margin = 6.0 / m_scale;

			// Where the control is, in the frame's child units.
			CRect control = root->getViewSize();
			root->getGlobalTransform().transform(control);
			t.inverse().transform(control);
			CPoint anchor(control.left, control.bottom);
			// In popup style the list starts above the control so that the current row sits on the
			// control itself. With current index 3 and row height 32, the list top is 96 units
			// above control.top. openList later clamps it into the frame.
			if (root->getStyle() & COptionMenu::kPopupStyle)
				anchor.y = control.top - root->getCurrentIndex() * m_rowHeight;
			// The root list is at least as wide as the control. Parent row -1 marks it as the
			// root, which makes openList preselect the current entry.
			openList(root, anchor, control.getWidth(), -1);
		}

		bool hasLists() const { return !m_lists.empty(); }

		// Returns the row's rectangle in child units, or an empty rectangle when the level or row
		// does not exist.
		CRect getRowRect(int32_t level, int32_t row) const
		{
			if (level < 0 || size_t(level) >= m_lists.size() || row < 0 || row >= m_lists[size_t(level)].menu->getNbEntries())
				return CRect();
			return rowRect(m_lists[size_t(level)], row);
		}

		void draw(CDrawContext* context) override
		{
			CFontDesc normal("Arial", m_fontSize, kNormalFace);
			CFontDesc bold("Arial", m_fontSize, kBoldFace);
			context->setDrawMode(kAntiAliasing);
			// Lists are painted in opening order, so each submenu covers its parent where they
			// overlap.
			for (const List& list : m_lists)
			{
				context->setFillColor(CColor(0x39, 0x3c, 0x3f, 252));
				context->drawRect(list.rect, kDrawFilled);
				for (int32_t i = 0; i < list.menu->getNbEntries(); ++i)
				{
					const CMenuItem* item = list.menu->getEntry(i);
					const CRect row = rowRect(list, i);
					if (item->isSeparator())
					{
						context->setFrameColor(CColor(0x96, 0x96, 0x96, 255));
						context->setLineWidth(1.0 / m_scale);
						const CCoord y = row.top + row.getHeight() / 2;
						context->drawLine(CPoint(row.left + 4 / m_scale, y), CPoint(row.right - 4 / m_scale, y));
						continue;
					}
					// This is the same rule the arrow keys use to skip rows. A row is only
					// highlighted when it could be chosen or could open a submenu.
					const bool selectable = item->isChoosable() || (item->getSubmenu() && item->isEnabled());
					const bool selected = i == list.selected && selectable;
					if (selected)
					{
						context->setFillColor(CColor(0xc8, 0xc8, 0xc8, 235));
						context->drawRect(row, kDrawFilled);
					}
					CColor color = selected ? kBlackCColor : kWhiteCColor;
					if (item->isTitle() || !item->isEnabled())
						color = CColor(0x96, 0x96, 0x96, 255);
					context->setFont(item->isTitle() ? &bold : &normal);
					context->setFontColor(color);
					CRect text = row;
					text.inset(8 / m_scale, 0);
					context->drawString(item->getTitle(), text, kLeftText);
					// A checked item shows the escaped string right-aligned. Otherwise a submenu
					// row shows a filled triangle pointing right.
					if (item->isChecked())
						context->drawString("\xE2\x9C\x93", text, kRightText);
					else if (item->getSubmenu())
					{
						// The triangle scales with the font. At m_fontSize 24, s = 9.6, so the
						// triangle is 19.2 units tall and ends s before the text's right edge.
						const CCoord s = m_fontSize / 2.5;
						const CCoord cx = text.right - s, cy = row.top + row.getHeight() / 2;
						context->setFillColor(color);
						context->drawPolygon(
							{CPoint(cx - s / 2, cy - s), CPoint(cx + s / 2, cy), CPoint(cx - s / 2, cy + s), CPoint(cx - s / 2, cy - s)},
							kDrawFilled);
					}
				}
			}
			setDirty(false);
		}

		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
		{
			int32_t listIndex, row;
			// A press outside every list row, including outside every list, dismisses the menu
			// with no choice.
			if (!find(where, listIndex, row))
				close(nullptr, -1);
			else
				m_pressed = true;
			return kMouseEventHandled;
		}

		CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override
		{
			int32_t listIndex, row;
			// Moving off the lists keeps the current selection and the open submenus.
			if (find(where, listIndex, row))
				hover(listIndex, row);
			return kMouseEventHandled;
		}

		CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override
		{
			// The release of the click that opened the list chooses nothing, even when the
			// list opened with the current row under the pointer.
			if (!m_pressed)
				return kMouseEventHandled;
			m_pressed = false;
			int32_t listIndex, row;
			if (!find(where, listIndex, row))
				return kMouseEventHandled;
			activate(listIndex, row);
			return kMouseEventHandled;
		}

		int32_t onKeyDown(KeyCode& key) override
		{
			// After close() has cleared the lists, keys are passed on (-1).
			if (m_lists.empty())
				return -1;
			const int32_t last = int32_t(m_lists.size()) - 1;
			List& list = m_lists.back();
			switch (key.virt)
			{
			case VKEY_ESCAPE: close(nullptr, -1); return 1;
			case VKEY_UP:
			case VKEY_DOWN:
			{
				const int32_t n = list.menu->getNbEntries();
				const int32_t step = key.virt == VKEY_UP ? -1 : 1;
				int32_t i = list.selected;
				for (int32_t k = 0; k < n; ++k)
				{
					// The search starts at the first or last row when nothing is selected, and
					// wraps otherwise. With n = 5, pressing Up on row 0 gives (0-1+5)%5 = 4. It
					// stops after n steps, so a list with no selectable row does not loop forever.
					i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
					const CMenuItem* item = list.menu->getEntry(i);
					if (item->isChoosable() || (item->getSubmenu() && item->isEnabled()))
						break;
				}
				list.selected = i;
				invalid();
				return 1;
			}
			case VKEY_RIGHT:
				// Right only opens a submenu, never chooses a row. activate() ignores a disabled
				// submenu.
				if (list.selected >= 0 && list.menu->getSubMenu(list.selected))
					activate(last, list.selected);
				return 1;
			case VKEY_LEFT:
				// Left closes the deepest submenu. The root list is never popped this way; Escape
				// closes it.
				if (m_lists.size() > 1)
				{
					m_lists.pop_back();
					invalid();
				}
				return 1;
			case VKEY_RETURN:
			case VKEY_ENTER:
				if (list.selected >= 0)
					activate(last, list.selected);
				return 1;
			// Other keys are swallowed so they do not reach the views behind the modal popup.
			default: return 1;
			}
		}

		int32_t onKeyUp(KeyCode& key) override { return 1; }

		// Closes the lists; `menu` and `index` name the chosen row (null and -1: none).
		void close(COptionMenu* menu, int32_t index)
		{
			// A second call, for example Escape after a choice in the same event, does nothing.
			if (m_closed)
				return;
			m_closed = true;
			m_lists.clear();
			CFrame* frame = getFrame();
			if (frame)
			{
				frame->setModalView(nullptr);
				invalid();
				// The extra reference keeps this view alive until the deferred removal. close()
				// usually runs inside this view's own event handler, so the view cannot be removed
				// at once.
				remember();
				frame->doAfterEventProcessing(
					[frame, this]()
					{
						frame->removeView(this);
						forget();
					});
			}
			// The root is told last. A null menu with index -1 means the menu was dismissed.
			m_root->popupClosed(menu, index);
		}

	private:
		// One open level. rect is the whole list in child units, and rows fill column by column.
		// selected is the highlighted row, or -1. parentRow is the row of the list below it that
		// opened this one, or -1 for the root.
		struct List
		{
			COptionMenu* menu;
			CRect rect;
			int32_t rowsPerColumn;
			CCoord columnWidth;
			int32_t selected;
			int32_t parentRow;
		};

		CRect rowRect(const List& list, int32_t i) const
		{
			// Rows run down each column first. With 12 rows per column, row 14 is in column 1 at
			// position 2.
			const int32_t column = i / list.rowsPerColumn, row = i % list.rowsPerColumn;
			const CCoord left = list.rect.left + column * list.columnWidth;
			const CCoord top = list.rect.top + row * m_rowHeight;
			return CRect(left, top, left + list.columnWidth, top + m_rowHeight);
		}

		void openList(COptionMenu* menu, CPoint anchor, CCoord minWidth, int32_t parentRow, const CRect* parentRect = nullptr)
		{
			// An empty menu still gets one row of height.
			const int32_t n = std::max(1, menu->getNbEntries());
			CFontDesc bold("Arial", m_fontSize, kBoldFace);
			CCoord textWidth = 0;
			{
				// Every title is measured in the bold face, so the column is wide enough whichever
				// face the row is drawn in.
				cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
				{
					CDrawContext c(s);
					c.setFont(&bold);
					for (const CMenuItem* item : menu->getItems())
						textWidth = std::max(textWidth, c.getStringWidth(item->getTitle()));
				}
				cairo_surface_destroy(s);
			}
			// 40 pixels of room for the padding and the check mark or arrow. With text 100 units
			// wide at scale 1, a column is 140 units unless minWidth is larger.
			const CCoord columnWidth = std::max(minWidth, textWidth + (16 + 24) / m_scale);
			const CCoord available = m_size.getHeight() - 2 * m_margin;
			// With 400 units of height available and 32-unit rows, a column holds 12 rows, so 30
			// entries take 3 columns. A single-column list shrinks to its entries.
			int32_t rowsPerColumn = std::max(1, int32_t(available / m_rowHeight));
			const int32_t columns = (n + rowsPerColumn - 1) / rowsPerColumn;
			if (columns == 1)
				rowsPerColumn = n;
			CRect rect(anchor.x, anchor.y, anchor.x + columns * columnWidth, anchor.y + rowsPerColumn * m_rowHeight);
			const CCoord maxRight = m_size.right - m_margin, maxBottom = m_size.bottom - m_margin;
			if (rect.right > maxRight)
			{
				// A submenu that does not fit to the right opens to the left of its parent.
				if (parentRect && parentRect->left - rect.getWidth() >= m_margin)
					rect.moveTo(parentRect->left - rect.getWidth(), rect.top);
				else
					rect.offset(maxRight - rect.right, 0);
			}
			if (rect.bottom > maxBottom)
				rect.offset(0, maxBottom - rect.bottom);
			// Pushing back inside the left and top margin comes last. A list larger than the frame
			// therefore keeps its top-left corner visible and overflows right or bottom.
			rect.offset(std::max(0.0, m_margin - rect.left), std::max(0.0, m_margin - rect.top));
			// Only the root list preselects the current entry. Submenus open with nothing
			// selected.
			int32_t selected = parentRow < 0 ? menu->getCurrentIndex() : -1;
			m_lists.push_back({menu, rect, rowsPerColumn, columnWidth, selected, parentRow});
			invalid();
		}

		bool find(const CPoint& p, int32_t& listIndex, int32_t& row) const
		{
			// The search goes from the deepest list down, because submenus lie over their parents.
			for (int32_t l = int32_t(m_lists.size()) - 1; l >= 0; --l)
			{
				const List& list = m_lists[size_t(l)];
				if (!list.rect.pointInside(p))
					continue;
				const int32_t column = int32_t((p.x - list.rect.left) / list.columnWidth);
				const int32_t r = int32_t((p.y - list.rect.top) / m_rowHeight);
				const int32_t i = column * list.rowsPerColumn + r;
				// A point inside a list's rectangle but past its last entry, in a partly filled
				// last column, hits no row. Lists underneath are not searched.
				if (i < 0 || i >= list.menu->getNbEntries())
					return false;
				listIndex = l;
				row = i;
				return true;
			}
			return false;
		}

		void hover(int32_t listIndex, int32_t row)
		{
			List& list = m_lists[size_t(listIndex)];
			const CMenuItem* item = list.menu->getEntry(row);
			// The row is already selected and its submenu is open, so nothing changes. Without
			// this check, every move over the row would close and reopen the submenu.
			if (list.selected == row && m_lists.size() > size_t(listIndex) + 1)
				return;
			list.selected = row;
			// Moving to another row closes every list opened below this level.
			m_lists.resize(size_t(listIndex) + 1);
			if (item && item->getSubmenu() && item->isEnabled())
				openSubmenu(listIndex, row);
			invalid();
		}

		void openSubmenu(int32_t listIndex, int32_t row)
		{
			// The List is copied because openList() pushes onto m_lists, which may reallocate and
			// invalidate a reference. The parent rectangle it receives points into this copy.
			const List list = m_lists[size_t(listIndex)];
			const CRect r = rowRect(list, row);
			openList(list.menu->getSubMenu(row), CPoint(list.rect.right, r.top), 0, row, &list.rect);
		}

		void activate(int32_t listIndex, int32_t row)
		{
			List& list = m_lists[size_t(listIndex)];
			const CMenuItem* item = list.menu->getEntry(row);
			if (!item)
				return;
			if (item->getSubmenu() && item->isEnabled())
			{
				// A row with a submenu opens it; it is never a choice itself.
				if (m_lists.size() <= size_t(listIndex) + 1 || m_lists[size_t(listIndex) + 1].parentRow != row)
				{
					list.selected = row;
					m_lists.resize(size_t(listIndex) + 1);
					openSubmenu(listIndex, row);
				}
				return;
			}
			// A row that is not choosable and has no enabled submenu does nothing when clicked or
			// activated.
			if (!item->isChoosable())
				return;
			close(list.menu, row);
		}

		COptionMenu* m_root;
		std::vector<List> m_lists;
		double m_scale = 1.0;
		CCoord m_fontSize = 12;
		CCoord m_rowHeight = 20;
		CCoord m_margin = 6;
		bool m_closed = false;
		bool m_pressed = false;
	};

	// ---------------------------------------------------------------- COptionMenu

	COptionMenu::COptionMenu(
		const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, CBitmap* bgWhenClick, int32_t style)
		: CParamDisplay(size, background, style)
		, m_bgWhenClick(bgWhenClick)
	{
		m_listener = listener;
		m_tag = tag;
		// The control takes key focus and keeps its own reference on the pressed-state bitmap,
		// which the destructor releases.
		m_wantsFocus = true;
		if (m_bgWhenClick)
			m_bgWhenClick->remember();
	}

	COptionMenu::COptionMenu(const COptionMenu& o)
		: CParamDisplay(o)
		, m_bgWhenClick(o.m_bgWhenClick)
	{
		if (m_bgWhenClick)
			m_bgWhenClick->remember();
		// Items are cloned, and so are their submenus, recursively through this constructor. The
		// copy therefore shares no menu with the original.
		for (const CMenuItem* item : o.m_items)
		{
			auto* copy = new CMenuItem(*item);
			copy->setSubmenu(nullptr);
			if (COptionMenu* sub = item->getSubmenu())
			{
				auto* subCopy = new COptionMenu(*sub);
				copy->setSubmenu(subCopy);
				// setSubmenu() took the item's reference, so the reference from `new` is dropped
				// and the item alone keeps the clone.
				subCopy->forget();
			}
			m_items.push_back(copy);
		}
	}

	COptionMenu::~COptionMenu()
	{
		removeAllEntry();
		if (m_bgWhenClick)
			m_bgWhenClick->forget();
	}

	CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index)
	{
		if (!item)
			return nullptr;
		// An item titled "-" becomes a separator.
		if (item->getTitle() == "-")
			item->setIsSeparator(true);
		// An index out of range, including -1, appends. The menu takes over the reference to the
		// item, which removeEntry() or removeAllEntry() releases.
		if (index < 0 || index >= getNbEntries())
			m_items.push_back(item);
		else
			m_items.insert(m_items.begin() + index, item);
		return item;
	}

	CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const UTF8String& title)
	{
		return addEntry(new CMenuItem(title, submenu));
	}

	CMenuItem* COptionMenu::addEntry(const UTF8String& title, int32_t index, int32_t itemFlags)
	{
		if (title == "-")
			return addSeparator(index);
		return addEntry(new CMenuItem(title, "", 0, nullptr, itemFlags), index);
	}

	CMenuItem* COptionMenu::addSeparator(int32_t index)
	{
		return addEntry(new CMenuItem("", "", 0, nullptr, CMenuItem::kSeparator), index);
	}

	bool COptionMenu::removeEntry(int32_t index)
	{
		if (index < 0 || index >= getNbEntries())
			return false;
		m_items[size_t(index)]->forget();
		m_items.erase(m_items.begin() + index);
		// The value is clamped to getMax() so it does not point past the shortened list.
		if (m_value > getMax())
			m_value = getMax();
		return true;
	}

	bool COptionMenu::removeAllEntry()
	{
		for (CMenuItem* item : m_items)
			item->forget();
		m_items.clear();
		// The value goes back to 0 even though no entry is left.
		m_value = 0;
		return true;
	}

	CMenuItem* COptionMenu::getEntry(int32_t index) const
	{
		return index >= 0 && index < getNbEntries() ? m_items[size_t(index)] : nullptr;
	}

	int32_t COptionMenu::getCurrentIndex(bool countSeparator) const
	{
		// The value is a raw position. Without separators counted, items [A, -, B, C] with value 3
		// give 2, because one separator lies before position 3.
		const int32_t index = int32_t(m_value);
		if (countSeparator)
			return index;
		int32_t n = 0;
		for (int32_t i = 0; i < index && i < getNbEntries(); ++i)
			n += m_items[size_t(i)]->isSeparator() ? 0 : 1;
		return n;
	}

	bool COptionMenu::setCurrent(int32_t index, bool countSeparator)
	{
		if (!countSeparator)
		{
			// The inverse of getCurrentIndex(): for [A, -, B, C], index 2 without separators maps
			// to position 3.
			for (int32_t i = 0, n = 0; i < getNbEntries(); ++i)
			{
				if (m_items[size_t(i)]->isSeparator())
					continue;
				if (n++ == index)
				{
					index = i;
					break;
				}
			}
		}
		if (index < 0 || index >= getNbEntries())
			return false;
		m_value = float(index);
		setDirty(true);
		return true;
	}

	COptionMenu* COptionMenu::getSubMenu(int32_t index) const
	{
		const CMenuItem* item = getEntry(index);
		return item ? item->getSubmenu() : nullptr;
	}

	COptionMenu* COptionMenu::getLastItemMenu(int32_t& idxInMenu) const
	{
		if (!m_lastMenu)
		{
			idxInMenu = -1;
			return nullptr;
		}
		// The index is the chosen menu's value, which popupClosed() set to the chosen row.
		idxInMenu = int32_t(m_lastMenu->getValue());
		return m_lastMenu;
	}

	void COptionMenu::registerOptionMenuListener(IOptionMenuListener* l)
	{
		// Null and duplicate listeners are ignored.
		if (l && std::find(m_menuListeners.begin(), m_menuListeners.end(), l) == m_menuListeners.end())
			m_menuListeners.push_back(l);
	}

	void COptionMenu::unregisterOptionMenuListener(IOptionMenuListener* l)
	{
		m_menuListeners.erase(std::remove(m_menuListeners.begin(), m_menuListeners.end(), l), m_menuListeners.end());
	}

	void COptionMenu::setValue(float value)
	{
		// Rounds to the nearest entry. A value that rounds outside the list is ignored, and the
		// value is not marked dirty.
		const int32_t index = int32_t(std::lround(value));
		if (index < 0 || index >= getNbEntries())
			return;
		m_value = float(index);
	}

	UTF8String COptionMenu::getDisplayText() const
	{
		const CMenuItem* item = getCurrent();
		return item && !item->isSeparator() ? item->getTitle() : UTF8String();
	}

	void COptionMenu::draw(CDrawContext* context)
	{
		// While the list is open, the pressed-state bitmap (if any) replaces the background.
		drawBack(context, m_popup && m_bgWhenClick ? m_bgWhenClick : nullptr);
		if (!(m_style & kNoTextStyle))
			drawPlatformText(context, getDisplayText(), m_size);
		setDirty(false);
	}

	CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
	{
		// Only left or right presses open the menu, and only inside a frame.
		if (!(buttons & (kLButton | kRButton)) || !getFrame())
			return kMouseEventNotHandled;
		// Opened once the click is done.
		remember();
		// The extra reference keeps the control alive until the deferred call. The m_popup check
		// stops a second list from opening if one is already open.
		getFrame()->doAfterEventProcessing(
			[this]()
			{
				if (getFrame() && !m_popup)
					popup();
				forget();
			});
		return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	}

	int32_t COptionMenu::onKeyDown(KeyCode& key)
	{
		// Only unmodified Return, Up and Down are handled. Everything else goes on to other
		// handlers.
		if (key.modifier != 0)
			return -1;
		if (key.virt == VKEY_RETURN)
		{
			popup();
			return 1;
		}
		if (key.virt == VKEY_UP || key.virt == VKEY_DOWN)
		{
			const int32_t step = key.virt == VKEY_UP ? -1 : 1;
			// Steps to the nearest choosable entry without wrapping. From value 2 with an
			// unchoosable entry at 1, Up lands on 0. At either end nothing changes.
			for (int32_t i = int32_t(m_value) + step; i >= 0 && i < getNbEntries(); i += step)
			{
				if (m_items[size_t(i)]->isChoosable())
				{
					beginEdit();
					setValue(float(i));
					valueChanged();
					invalid();
					endEdit();
					break;
				}
			}
			return 1;
		}
		return -1;
	}

	void COptionMenu::beforePopup()
	{
		// The listener list is copied so a listener can unregister itself during its callback.
		const auto listeners = m_menuListeners;
		for (IOptionMenuListener* l : listeners)
			l->onOptionMenuPrePopup(this);
		// The pre-popup call reaches submenus after this menu's own listeners. afterPopup()
		// reverses that order.
		for (CMenuItem* item : std::vector<CMenuItem*>(m_items))
		{
			if (item->getSubmenu())
				item->getSubmenu()->beforePopup();
		}
		resetLastResult();
	}

	void COptionMenu::afterPopup()
	{
		for (CMenuItem* item : std::vector<CMenuItem*>(m_items))
		{
			if (item->getSubmenu())
				item->getSubmenu()->afterPopup();
		}
		const auto listeners = m_menuListeners;
		for (IOptionMenuListener* l : listeners)
			l->onOptionMenuPostPopup(this);
	}

	void COptionMenu::resetLastResult()
	{
		m_lastMenu = nullptr;
		m_lastResult = -1;
	}

	void COptionMenu::setLastResult(COptionMenu* menu, int32_t index)
	{
		m_lastMenu = menu;
		m_lastResult = index;
	}

	CRect COptionMenu::getOpenRowRect(int32_t level, int32_t row) const
	{
		// The row rectangle is converted from child units to frame pixels. It is empty when no
		// list is open.
		if (!m_popup || !getFrame())
			return CRect();
		CRect r = m_popup->getRowRect(level, row);
		if (!r.isEmpty())
			getFrame()->getTransform().transform(r);
		return r;
	}

	bool COptionMenu::popup()
	{
		CFrame* frame = getFrame();
		if (!frame || m_popup)
			return false;
		// beforePopup() runs before MenuPopup measures the titles, so listeners can still change
		// the entries.
		beforePopup();
		m_popup = new MenuPopup(this, frame);
		frame->addView(m_popup);
		// The popup is modal, so it gets the mouse and keys until close() releases it.
		frame->setModalView(m_popup);
		invalid();
		return true;
	}

	void COptionMenu::popupClosed(COptionMenu* chosenMenu, int32_t chosenIndex)
	{
		m_popup = nullptr;
		// Keeps the control alive through the listener and popup callbacks, which may remove it.
		remember();
		if (chosenMenu && chosenIndex >= 0)
		{
			setLastResult(chosenMenu, chosenIndex);
			// The chosen menu may be a submenu. It gets the new value, but the edit and change
			// notification come from the root control.
			chosenMenu->setValue(float(chosenIndex));
			beginEdit();
			valueChanged();
			invalid();
			endEdit();
		}
		afterPopup();
		if (CFrame* frame = getFrame())
			frame->setFocusView(this);
		invalid();
		forget();
	}
}
