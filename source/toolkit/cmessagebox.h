#pragma once

// A message or a question drawn inside the frame, over every other view, and modal over it:
// the panel keeps painting and the host keeps running while it waits. The caller goes on in a
// callback. Enter answers Yes (OK), Escape answers No; Tab and the arrow keys move the focus
// between the buttons and Space presses the focused one. A frame that closes answers "No".

#include <deque>
#include <functional>

#include "cview.h"

namespace q7gui
{
	class CMessageBox : public CView
	{
	public:
		enum class Kind
		{
			Ok,
			YesNo
		};
		// true for Yes or OK; false for No, Escape and a frame that closed.
		using Answer = std::function<void(bool yes)>;

		// Shows a box over `frame`'s views; a box asked for while another is open waits behind it.
		// `answer` runs once, on the GUI thread, after this call has returned (without a frame
		// the box cannot be shown: then it runs at once, with "No").
		static void show(CFrame* frame, const UTF8String& title, const UTF8String& text, Kind kind, Answer answer);
		// The box open over `frame` (the one shown now), null when none.
		static CMessageBox* openOn(const CFrame* frame);
		// Answers the box shown over `frame` and every one waiting behind it "No", and removes it.
		static void closeAll(CFrame* frame);

		// Answers the box shown now, as its button would.
		void answer(bool yes);

		const UTF8String& getTitle() const { return m_shown.title; }
		const UTF8String& getText() const { return m_shown.text; }
		Kind getKind() const { return m_shown.kind; }
		size_t getWaitingCount() const { return m_waiting.size(); }
		// The text as it is broken into lines at the current zoom.
		const std::vector<UTF8String>& getLines() const { return m_lines; }
		// The box and its buttons in window pixels (the button answering `yes`).
		CRect getBoxRect() const;
		CRect getButtonRect(bool yes) const;
		bool isFocused(bool yes) const { return m_focusYes == yes; }

		void draw(CDrawContext* context) override;
		CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
		CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
		int32_t onKeyDown(KeyCode& key) override;
		int32_t onKeyUp(KeyCode& key) override;

	private:
		struct Request
		{
			UTF8String title;
			UTF8String text;
			Kind kind = Kind::Ok;
			Answer answer;
		};
		struct Button
		{
			CRect rect;
			const char* label = "";
			bool yes = false;
		};

		CMessageBox(CFrame* frame, Request request);
		void open(CFrame* frame);
		// Lays the box out for the frame's zoom and size now.
		void layout();
		// The index of the button under `where` (child units), -1 when none.
		int buttonAt(const CPoint& where) const;
		// Takes the answer, shows the next waiting box or closes; `removeNow` removes the view at
		// once instead of after the event being handled.
		void finish(bool yes, bool removeNow);
		CRect toWindow(const CRect& r) const;

		Request m_shown;
		std::deque<Request> m_waiting;
		CView* m_previousModal = nullptr;
		bool m_closed = false;

		// Layout, in the frame's child units.
		double m_scale = 0.0;
		CRect m_area;
		CRect m_box;
		CRect m_titleBar;
		CCoord m_fontSize = 12.0;
		CCoord m_lineHeight = 16.0;
		CCoord m_padding = 12.0;
		std::vector<UTF8String> m_lines;
		std::vector<Button> m_buttons;
		bool m_focusYes = true;
		int m_pressed = -1;
		int m_hover = -1;
	};
}
