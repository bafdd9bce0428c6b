// What a drop-down list does with the player's keys, characters and
// pointer, apart from its window: which row is highlighted, which rows show,
// what a key means (as in any Windows list: arrows, Home/End, Page Up/Down,
// type-ahead, Enter, Esc; F4, Alt+Up and Alt+Down close it with the row
// highlighted), and where its scroll bar's parts are. Group labels and
// disabled options are shown but never highlighted. Pure, so every key can
// be checked without a window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "view/popup_request.h"

namespace engine::view {

class ChoiceListModel {
public:
    // Characters typed within this time of each other search together.
    static constexpr DWORD kTypeAheadMs = 1000;

    // `highlight` is the row shown chosen at first (the selected option's),
    // -1 for none; `visible_rows` how many rows the window shows at once.
    ChoiceListModel(std::vector<ChoiceItem> items, int highlight, int visible_rows);

    const std::vector<ChoiceItem>& items() const { return items_; }
    int size() const { return static_cast<int>(items_.size()); }
    int highlight() const { return highlight_; }
    int top() const { return top_; }
    int visible_rows() const { return visible_rows_; }
    bool Selectable(int row) const;

    enum class Action {
        kNone,    // nothing changed (the key is still the list's)
        kMoved,   // the highlight or the rows shown changed: repaint
        kChoose,  // close with the highlighted row as the answer
        kCancel,  // close with no answer
    };
    Action OnKey(UINT vk, bool alt);
    // Type-ahead: the next selectable row whose label starts with what was
    // typed. True when the highlight moved.
    bool OnChar(wchar_t c, DWORD now_ms);
    // The pointer is over `row`: highlighted if it can be. True on change.
    bool HoverRow(int row);
    // The first row shown, kept in range.
    void ScrollTo(int top);
    // The window shows `rows` at once (fewer where the screen has no room):
    // the highlighted row stays in sight.
    void SetVisibleRows(int rows);
    void ScrollBy(int rows) { ScrollTo(top_ + rows); }
    // The option of the highlighted row, -1 when it is none.
    int ChosenOption() const;

private:
    void SetHighlight(int row);
    int Next(int from, int step) const;  // the next selectable row, or -1
    int FirstSelectable() const { return Next(-1, 1); }
    int LastSelectable() const { return Next(size(), -1); }
    int Page(int step) const;
    bool Matches(int row, const std::wstring& prefix) const;

    std::vector<ChoiceItem> items_;
    int highlight_ = -1;
    int top_ = 0;
    int visible_rows_ = 1;
    std::wstring typed_;
    DWORD typed_at_ = 0;
};

// Where a list's own scroll bar draws its parts inside `bar` (the strip at
// the list's right): the arrows, the track between them and the thumb for
// `visible` of `total` rows from `top`. The list draws it in its client
// area, so scrolling never enters the system's modal scroll loop on the
// engine thread.
struct ScrollBarGeometry {
    enum class Part { kNone, kUp, kPageUp, kThumb, kPageDown, kDown };
    RECT up{}, down{}, track{}, thumb{};

    static ScrollBarGeometry For(const RECT& bar, int total, int visible, int top);
    Part HitTest(POINT pt) const;
    // The first row for the thumb dragged to `thumb_top` (its top edge).
    int TopForThumb(int thumb_top, int total, int visible) const;
};

}  // namespace engine::view
