/*
 * Turns keys, typed characters and pointer rows into a highlighted row and a first shown row, and
 * lays out the scroll bar's parts. After construction the highlight moves through SetHighlight,
 * which scrolls by way of ScrollTo, where the first row is clamped; -1 stands for no row.
 * ScrollBarGeometry knows nothing of the model: For computes the rectangles that HitTest and
 * TopForThumb then read.
 */
#include "view/choice_list_model.h"

#include <algorithm>

namespace engine::view {

ChoiceListModel::ChoiceListModel(std::vector<ChoiceItem> items, int highlight, int visible_rows)
    : items_(std::move(items)), visible_rows_(std::max(visible_rows, 1)) {
    // The selected option shows highlighted, even a disabled one; the keys
    // then move on from it to rows that can be chosen.
    if (highlight >= 0 && highlight < size() && !items_[highlight].group) {
        // A group label or an index out of range leaves the highlight at -1 and the list at its
        // top. With 50 rows, 20 in sight, row 30 opens the list at row 20.
        highlight_ = highlight;
        // In sight, with the rows before it where they fit, as a list opens.
        ScrollTo(highlight - visible_rows_ / 2);
    }
}

bool ChoiceListModel::Selectable(int row) const {
    return row >= 0 && row < size() && !items_[row].group && !items_[row].disabled;
}

// `from` itself is not tried, so -1 with step 1, or size() with step -1, scans the whole list.
int ChoiceListModel::Next(int from, int step) const {
    for (int row = from + step; row >= 0 && row < size(); row += step)
        if (Selectable(row)) return row;
    return -1;
}

int ChoiceListModel::Page(int step) const {
    if (highlight_ < 0) return step > 0 ? FirstSelectable() : LastSelectable();
    // A page is the rows in sight less one, so one row stays in view.
    const int distance = std::max(visible_rows_ - 1, 1);
    // A highlight of 0 or more means the list is not empty, so the clamp's bounds are in order.
    // With 20 rows in sight, row 5 pages down to row 24.
    const int target = std::clamp(highlight_ + step * distance, 0, size() - 1);
    // The selectable row nearest the target on this side of it, else the
    // first one beyond it.
    for (int row = target; row != highlight_; row -= step)
        if (Selectable(row)) return row;
    // Also reached when the highlight is already the end row; Next then gives -1 and SetHighlight
    // leaves things as they are.
    return Next(target, step);
}

void ChoiceListModel::SetHighlight(int row) {
    if (row < 0) return;
    highlight_ = row;
    if (row < top_) ScrollTo(row);
    // Scrolls just far enough to make the row the last in sight: row 25 with 20 visible gives top
    // 6.
    if (row >= top_ + visible_rows_) ScrollTo(row - visible_rows_ + 1);
}

ChoiceListModel::Action ChoiceListModel::OnKey(UINT vk, bool alt) {
    // The top is compared too: Home on a first row that was scrolled out of sight brings it back
    // without moving the highlight.
    const int before_highlight = highlight_, before_top = top_;
    switch (vk) {
        case VK_UP:
        case VK_DOWN:
            if (alt) return Action::kChoose;
            // With no highlight both arrows start at the first selectable row; stepping up from -1
            // would find nothing.
            if (highlight_ < 0)
                SetHighlight(FirstSelectable());
            else
                SetHighlight(Next(highlight_, vk == VK_DOWN ? 1 : -1));
            break;
        case VK_HOME:
            SetHighlight(FirstSelectable());
            break;
        case VK_END:
            SetHighlight(LastSelectable());
            break;
        case VK_NEXT:
            SetHighlight(Page(1));
            break;
        case VK_PRIOR:
            SetHighlight(Page(-1));
            break;
        case VK_RETURN:
        case VK_F4:
        case VK_TAB:
            return Action::kChoose;
        case VK_ESCAPE:
            return Action::kCancel;
        default:
            return Action::kNone;
    }
    return highlight_ != before_highlight || top_ != before_top ? Action::kMoved : Action::kNone;
}

bool ChoiceListModel::Matches(int row, const std::wstring& prefix) const {
    const std::wstring& label = items_[row].label;
    // Keeps the comparison below, which reads prefix.size() characters of the label, inside the
    // label. Case is ignored.
    if (label.size() < prefix.size()) return false;
    return ::CompareStringOrdinal(label.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                  static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

bool ChoiceListModel::OnChar(wchar_t c, DWORD now_ms) {
    if (c < 0x20 || c == 0x7f) return false;  // Enter, Esc, Backspace: their keys act
    // Unsigned subtraction holds across the tick counter's wrap: 0x100 less 0xFFFFFF00 is 512 ms,
    // still the same search.
    if (now_ms - typed_at_ > kTypeAheadMs) typed_.clear();
    typed_at_ = now_ms;
    // A space only counts inside a search, as in "new york"; it cannot begin one.
    if (c == L' ' && typed_.empty()) return false;
    if (typed_.size() < kMaxLabelChars) typed_.push_back(c);
    // The same letter again and again steps through the rows that start
    // with it; anything else searches for all that was typed, from the
    // highlighted row on.
    const bool repeated =
        std::all_of(typed_.begin(), typed_.end(), [&](wchar_t t) { return t == typed_[0]; });
    const std::wstring prefix = repeated ? typed_.substr(0, 1) : typed_;
    // A lone letter counts as repeated, so it starts past the highlight and leaves a row that
    // already matches. A longer prefix starts on the highlighted row and stays there while it
    // still fits.
    const int start = repeated ? highlight_ + 1 : std::max(highlight_, 0);
    for (int i = 0; i < size(); ++i) {
        // Wraps past the end: from row 9 of 10, a repeated letter tries row 0 next and row 9 last.
        const int row = (start + i) % size();
        if (Selectable(row) && Matches(row, prefix)) {
            const bool moved = row != highlight_;
            SetHighlight(row);
            return moved;
        }
    }
    return false;
}

bool ChoiceListModel::HoverRow(int row) {
    if (!Selectable(row) || row == highlight_) return false;
    SetHighlight(row);
    return true;
}

void ChoiceListModel::ScrollTo(int top) {
    top_ = std::clamp(top, 0, std::max(size() - visible_rows_, 0));
}

void ChoiceListModel::SetVisibleRows(int rows) {
    // Set before ScrollTo, whose upper limit depends on it. Going from 20 to 10 rows with top 20
    // and row 30 highlighted, the top becomes 21.
    visible_rows_ = std::max(rows, 1);
    ScrollTo(top_);
    if (highlight_ >= top_ + visible_rows_) ScrollTo(highlight_ - visible_rows_ + 1);
}

// The highlight can rest on a disabled row from the start; choosing it answers -1.
int ChoiceListModel::ChosenOption() const {
    return Selectable(highlight_) ? items_[highlight_].option : -1;
}

// ---- The scroll bar ----

ScrollBarGeometry ScrollBarGeometry::For(const RECT& bar, int total, int visible, int top) {
    ScrollBarGeometry g;
    const int width = bar.right - bar.left;
    const int height = bar.bottom - bar.top;
    const int arrow = std::min(width, height / 2);
    g.up = {bar.left, bar.top, bar.right, bar.top + arrow};
    g.down = {bar.left, bar.bottom - arrow, bar.right, bar.bottom};
    g.track = {bar.left, g.up.bottom, bar.right, g.down.top};
    const int track = g.track.bottom - g.track.top;
    // Returning here also keeps total - visible from being zero as a divisor below.
    if (total <= visible || track <= 0) {
        g.thumb = {bar.left, g.track.top, bar.right, g.track.top};
        return g;
    }
    // A 200-pixel track with 20 of 100 rows gives a 40-pixel thumb; top 40 puts it 80 pixels down.
    // The inner min keeps the clamp's bounds in order on a track under 8 pixels.
    const int thumb = std::clamp(track * visible / total, std::min(8, track), track);
    const int range = track - thumb;
    const int offset = range * std::clamp(top, 0, total - visible) / (total - visible);
    g.thumb = {bar.left, g.track.top + offset, bar.right, g.track.top + offset + thumb};
    return g;
}

ScrollBarGeometry::Part ScrollBarGeometry::HitTest(POINT pt) const {
    if (::PtInRect(&up, pt)) return Part::kUp;
    if (::PtInRect(&down, pt)) return Part::kDown;
    if (!::PtInRect(&track, pt)) return Part::kNone;
    if (pt.y < thumb.top) return Part::kPageUp;
    if (pt.y >= thumb.bottom) return Part::kPageDown;
    return Part::kThumb;
}

int ScrollBarGeometry::TopForThumb(int thumb_top, int total, int visible) const {
    const int range = (track.bottom - track.top) - (thumb.bottom - thumb.top);
    if (range <= 0 || total <= visible) return 0;
    const int offset = std::clamp(thumb_top - static_cast<int>(track.top), 0, range);
    // The inverse of For, with half the range added to round to the nearest row: offset 81 of 160
    // over 80 hidden rows gives 41, not 40.
    return (offset * (total - visible) + range / 2) / range;
}

}  // namespace engine::view
