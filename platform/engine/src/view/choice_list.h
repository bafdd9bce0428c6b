// The drop-down list the engine shows for a page's <select>: a Windows
// popup window under the element (above it when there is no room below),
// with the page's options, group labels and disabled options shown as
// such. It never takes the activation or the keyboard focus: the view keeps
// the focus and hands it the keys while it is open, as a combo box hands
// keys to its list. It holds the mouse capture once no button is down (the
// release of the click that opened it is the page's), so a click anywhere
// else closes it unanswered.
//
// It lives on the engine thread, beside the view, and runs no modal loop
// (its scroll bar is its own, drawn in its client area): the engine's
// DevTools traffic goes on while it is open.
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

#include "view/choice_list_model.h"
#include "view/log.h"
#include "view/popup_request.h"
#include "win32/bound_window.h"
#include "win32/unique_handle.h"

namespace engine::view {

class ChoiceListWindow {
public:
    static constexpr wchar_t kClassName[] = L"TessarindChoiceList";
    // Rows in sight at most; more scroll.
    static constexpr int kMaxVisibleRows = 20;
    // Timers (tests fire them by hand).
    static constexpr UINT_PTR kRepeatTimer = 1;
    static constexpr UINT kRepeatFirstMs = 300;
    static constexpr UINT kRepeatMs = 50;

    class Listener {
    public:
        // The list is done: option `option` chosen, or -1 for none. Called
        // last in the list's handling, so the listener may destroy the list.
        virtual void OnChoiceListDone(int option) = 0;

    protected:
        ~Listener() = default;
    };

    // Shows the rows of `items` for the element at `anchor` (screen
    // pixels), owned by `owner`, with row `selected` highlighted. Null when
    // its window cannot be made.
    static std::unique_ptr<ChoiceListWindow> Open(HWND owner, const RECT& anchor,
                                                  std::vector<ChoiceItem> items, int selected,
                                                  Listener* listener);
    ~ChoiceListWindow();
    ChoiceListWindow(const ChoiceListWindow&) = delete;
    ChoiceListWindow& operator=(const ChoiceListWindow&) = delete;

    // Input the view hands over while the list is open. A key is true when
    // the list acted on it (it then goes to nobody else).
    bool OnKeyDown(UINT vk, int modifiers);
    void OnChar(wchar_t c);
    void OnWheel(int delta);
    // The pointer's buttons are all up: the list takes the mouse now.
    void TakeCapture();

    HWND hwnd() const { return hwnd_; }
    const ChoiceListModel& model() const { return model_; }
    // Where a row shows, in client coordinates (empty when out of sight).
    RECT RowRect(int row) const;
    bool HasScrollBar() const { return scroll_bar_; }
    bool above() const { return above_; }

private:
    ChoiceListWindow(Listener* listener, std::vector<ChoiceItem> items, int selected, UINT dpi);
    bool Create(HWND owner, const RECT& anchor);

    template <class Owner>
    friend LRESULT CALLBACK win32::BoundWindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static constexpr std::wstring_view kLogPrefix = kViewLogPrefix;
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    void OnPaint();
    void DrawRow(HDC dc, int row);
    void DrawScrollBar(HDC dc);
    void OnMouseMove(POINT pt);
    void OnButtonDown(POINT pt, bool left);
    void OnButtonUp(POINT pt);
    void OnTimer();
    void ScrollPart(ScrollBarGeometry::Part part);
    int RowAt(POINT pt) const;  // -1 outside the rows
    // Lengths of the list at its DPI.
    int TextPadding() const;
    int BarWidth() const;
    RECT RowsArea() const;
    ScrollBarGeometry Bar() const;
    void Changed();
    // Ends the list; the listener is told last.
    void Finish(int option);

    Listener* listener_;
    HWND hwnd_ = nullptr;
    ChoiceListModel model_;
    bool finished_ = false;
    bool above_ = false;
    bool scroll_bar_ = false;
    // The DPI of the monitor the list is on: its fonts, padding and scroll
    // bar are drawn at it.
    const UINT dpi_;
    int row_height_ = 16;
    int indent_ = 12;
    win32::UniqueFont font_;
    win32::UniqueFont group_font_;
    // The scroll bar's part held down, and where the thumb was taken.
    ScrollBarGeometry::Part held_ = ScrollBarGeometry::Part::kNone;
    int drag_offset_ = 0;
};

}  // namespace engine::view
