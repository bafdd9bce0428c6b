/*
 * Shows the options of a drop-down in a popup window that never takes the focus, and reports the
 * player's choice. Open measures the rows, places the window by the anchor and takes the mouse
 * capture, so presses outside the list reach it too. Keys and characters come in through OnKeyDown
 * and OnChar. The model holds rows, highlight and scroll position; the window turns input into
 * model calls and repaints through Changed when something moved. Every ending goes through Finish,
 * which tells the listener once, with an option or -1.
 */
#include "view/choice_list.h"

#include <windowsx.h>

#include <algorithm>

#include "view/input.h"
#include "view/popup_place.h"
#include "win32/dpi.h"
#include "win32/gdi.h"
#include "win32/module.h"

namespace engine::view {
namespace {

constexpr int kFrame = 1;        // WS_BORDER on each side
constexpr int kTextPadding = 4;  // at 96 DPI

// Later lists find the class already registered. ERROR_CLASS_ALREADY_EXISTS counts as success too,
// since the class is then there to use.
bool RegisterListClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(instance, ChoiceListWindow::kClassName, &wc)) return true;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    // A drop-down's shadow, as the system's own lists have.
    wc.style = CS_DROPSHADOW | CS_SAVEBITS;
    wc.lpfnWndProc = &win32::BoundWindowProc<ChoiceListWindow>;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = ChoiceListWindow::kClassName;
    if (::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
    ViewLog(L"RegisterClassEx (choice list) failed: %lu", ::GetLastError());
    return false;
}

// The font the system's own lists use (the message font), and its bold cut
// for group labels, at `dpi`: the system gives it at the system DPI, which
// need not be the DPI of the monitor the list is on.
win32::UniqueFont ListFont(bool bold, UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font = metrics.lfMessageFont;
    else
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    font.lfHeight = win32::RescaleDpi(font.lfHeight, win32::SystemDpi(), dpi);
    if (bold) font.lfWeight = FW_BOLD;
    return win32::UniqueFont(::CreateFontIndirectW(&font));
}

// The work area leaves out the taskbar. An anchor that lies on no monitor gets the nearest one,
// and if that query fails the primary monitor's area is used.
RECT WorkAreaFor(const RECT& anchor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(::MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

}  // namespace

std::unique_ptr<ChoiceListWindow> ChoiceListWindow::Open(HWND owner, const RECT& anchor,
                                                         std::vector<ChoiceItem> items,
                                                         int selected, Listener* listener) {
    if (items.empty()) return nullptr;
    // The DPI comes from the anchor's monitor because fonts and sizes are needed before there is a
    // window to ask.
    std::unique_ptr<ChoiceListWindow> list(new ChoiceListWindow(
        listener, std::move(items), selected, win32::SaneDpi(win32::DpiForRect(anchor))));
    if (!list->Create(owner, anchor)) return nullptr;
    return list;
}

ChoiceListWindow::ChoiceListWindow(Listener* listener, std::vector<ChoiceItem> items, int selected,
                                   UINT dpi)
    : listener_(listener),
      model_(std::move(items), selected, kMaxVisibleRows),
      dpi_(dpi),
      font_(ListFont(false, dpi)),
      group_font_(ListFont(true, dpi)) {}

ChoiceListWindow::~ChoiceListWindow() {
    if (!hwnd_) return;
    // The owner may let go of the list from inside its handling: no message
    // of the window reaches this object again.
    finished_ = true;
    win32::UnbindWindow(hwnd_);
    // ReleaseCapture sends WM_CAPTURECHANGED on the spot, which HandleWindowMessage would turn
    // into Finish(-1). That is why the window is unbound first.
    if (::GetCapture() == hwnd_) ::ReleaseCapture();
    ::KillTimer(hwnd_, kRepeatTimer);
    ::DestroyWindow(hwnd_);
}

// The order matters: fonts give the row height, the row height gives the wanted size, the placed
// rectangle gives the number of visible rows, and the model must know that number before the first
// paint.
bool ChoiceListWindow::Create(HWND owner, const RECT& anchor) {
    HINSTANCE instance = win32::ThisModule();
    if (!RegisterListClass(instance)) return false;
    // The size the rows want, measured with the list's fonts.
    int widest = 0;
    {
        win32::WindowDc dc(nullptr);
        if (!dc) return false;
        TEXTMETRICW metrics{};
        win32::SelectedObject font(dc.get(),
                                   font_ ? font_.get() : ::GetStockObject(DEFAULT_GUI_FONT));
        ::GetTextMetricsW(dc.get(), &metrics);
        // At 96 DPI a text height of 15 gives rows of 18 pixels. The lower bound keeps the height,
        // which Create and RowAt divide by, above zero even if the metrics could not be read.
        row_height_ = std::max<int>(metrics.tmHeight + win32::ScaleToDpi(3, dpi_),
                                    win32::ScaleToDpi(12, dpi_));
        indent_ = std::max<int>(metrics.tmAveCharWidth * 2, win32::ScaleToDpi(8, dpi_));
        for (const ChoiceItem& item : model_.items()) {
            // Group labels are measured in the bold font they are drawn with, as a bold label can
            // be the widest row.
            win32::SelectedObject bold(dc.get(),
                                       item.group && group_font_ ? group_font_.get() : font_.get());
            SIZE size{};
            ::GetTextExtentPoint32W(dc.get(), item.label.c_str(),
                                    static_cast<int>(item.label.size()), &size);
            widest = std::max<int>(widest, size.cx + (item.in_group ? indent_ : 0));
        }
    }
    const int bar_width = BarWidth();
    const int rows = std::min(model_.size(), kMaxVisibleRows);
    // At 96 DPI, a widest label of 100 pixels and five rows of 18 ask for 100 + 8 + 2 = 110 by 90
    // + 2 = 92.
    SIZE wanted{widest + 2 * TextPadding() + 2 * kFrame, rows * row_height_ + 2 * kFrame};
    if (model_.size() > rows) wanted.cx += bar_width;
    DropDownPlace place =
        PlaceDropDown(anchor, wanted, row_height_, 2 * kFrame, WorkAreaFor(anchor));
    above_ = place.above;
    // Counted back from the placed rectangle, which need not have the wanted height: 92 pixels
    // less 2 of frame hold five rows of 18. At least one row is shown however little room there
    // is.
    const int shown =
        std::max<int>((place.rect.bottom - place.rect.top - 2 * kFrame) / row_height_, 1);
    model_.SetVisibleRows(shown);
    // This can be true although no bar width was added above, when the placing left fewer rows
    // than wanted. The bar then takes its width from the rows.
    scroll_bar_ = model_.size() > shown;
    // A drop-down never takes the activation: the view keeps the focus and
    // the page keeps believing its element has it.
    hwnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, kClassName, L"",
                              WS_POPUP | WS_BORDER, place.rect.left, place.rect.top,
                              place.rect.right - place.rect.left,
                              place.rect.bottom - place.rect.top, owner, nullptr, instance, this);
    if (!hwnd_) {
        ViewLog(L"CreateWindowEx (choice list) failed: %lu", ::GetLastError());
        return false;
    }
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd_);
    TakeCapture();
    return true;
}

void ChoiceListWindow::TakeCapture() {
    // Does nothing on a finished list, without a window or with the capture already held, so it
    // can be called repeatedly.
    if (finished_ || !hwnd_ || ::GetCapture() == hwnd_) return;
    // While the click that opened the list is still held, its release goes
    // to the page through the view, or the page would think its button
    // stuck; the view hands the mouse over after it.
    if ((::GetKeyState(VK_LBUTTON) | ::GetKeyState(VK_RBUTTON) | ::GetKeyState(VK_MBUTTON)) &
        0x8000)
        return;
    // A click anywhere else comes here first and closes the list.
    ::SetCapture(hwnd_);
}

LRESULT ChoiceListWindow::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE arrives while CreateWindowExW is still running, so the handle is stored here for
    // handlers that run before the call returns.
    if (msg == WM_NCCREATE) hwnd_ = hwnd;
    // Read as signed values: with the mouse captured, a pointer left of or above the list has
    // negative coordinates. Only the mouse move and button cases use the point; a wheel message
    // carries screen coordinates instead.
    const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        // Claims the background as erased, because OnPaint fills the whole client area itself.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(pt);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            OnButtonDown(pt, msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK);
            return 0;
        case WM_LBUTTONUP:
            OnButtonUp(pt);
            return 0;
        case WM_MOUSEWHEEL:
            OnWheel(GET_WHEEL_DELTA_WPARAM(wp));
            return 0;
        case WM_TIMER:
            if (wp == kRepeatTimer) OnTimer();
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse (a menu, a drag, the system):
            // the list is no longer in the player's hands.
            if (reinterpret_cast<HWND>(lp) != hwnd_) Finish(-1);
            return 0;
        default:
            return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// ---- Input ----

bool ChoiceListWindow::OnKeyDown(UINT vk, int modifiers) {
    // The result tells the caller whether the list used the key, a key that closed it included.
    switch (model_.OnKey(vk, (modifiers & kModAlt) != 0)) {
        case ChoiceListModel::Action::kNone:
            return false;
        case ChoiceListModel::Action::kMoved:
            Changed();
            return true;
        case ChoiceListModel::Action::kChoose:
            // The listener may destroy this object inside Finish, so no member may be touched
            // after it.
            Finish(model_.ChosenOption());
            return true;
        case ChoiceListModel::Action::kCancel:
            Finish(-1);
            return true;
    }
    return false;
}

void ChoiceListWindow::OnChar(wchar_t c) {
    if (model_.OnChar(c, ::GetTickCount())) Changed();
}

void ChoiceListWindow::OnWheel(int delta) {
    // Three rows a notch, as the system's lists scroll.
    const int notches = delta / WHEEL_DELTA;
    if (notches == 0) return;
    const int top = model_.top();
    // A positive delta means the wheel turned away from the player, towards the first row, hence
    // the minus: 240 is two notches and scrolls by -6. Less than a full notch scrolls nothing.
    model_.ScrollBy(-3 * notches);
    if (model_.top() != top) Changed();
}

void ChoiceListWindow::OnMouseMove(POINT pt) {
    if (held_ == ScrollBarGeometry::Part::kThumb) {
        const int top = model_.top();
        model_.ScrollTo(
            Bar().TopForThumb(pt.y - drag_offset_, model_.size(), model_.visible_rows()));
        if (model_.top() != top) Changed();
        return;
    }
    // While an arrow or the track is held, moving over the rows must not change the highlight.
    if (held_ != ScrollBarGeometry::Part::kNone) return;
    if (model_.HoverRow(RowAt(pt))) Changed();
}

void ChoiceListWindow::OnButtonDown(POINT pt, bool left) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (!::PtInRect(&client, pt)) {
        // Outside: the list closes and the click goes nowhere else, as a
        // drop-down's does.
        Finish(-1);
        return;
    }
    // Inside the list the right and middle buttons do nothing; outside it they close it as the
    // left one does.
    if (!left) return;
    if (scroll_bar_) {
        const ScrollBarGeometry bar = Bar();
        const ScrollBarGeometry::Part part = bar.HitTest(pt);
        if (part != ScrollBarGeometry::Part::kNone) {
            held_ = part;
            if (part == ScrollBarGeometry::Part::kThumb) {
                // Remembers where the thumb was gripped so that it does not jump to the pointer.
                // Gripped at 47 with its top at 40, the offset is 7, and a move to 60 asks for a
                // thumb top of 53.
                drag_offset_ = pt.y - bar.thumb.top;
            } else {
                // The first step comes with the press itself; the timer then waits kRepeatFirstMs
                // before OnTimer goes on at its own pace.
                ScrollPart(part);
                ::SetTimer(hwnd_, kRepeatTimer, kRepeatFirstMs, nullptr);
            }
            return;
        }
    }
    // A press only moves the highlight. The choice is made on release, so the player can still
    // slide to another row.
    if (model_.HoverRow(RowAt(pt))) Changed();
}

void ChoiceListWindow::OnButtonUp(POINT pt) {
    // A release that ends a hold on the scroll bar never chooses, even if the pointer has drifted
    // over a row.
    if (held_ != ScrollBarGeometry::Part::kNone) {
        held_ = ScrollBarGeometry::Part::kNone;
        ::KillTimer(hwnd_, kRepeatTimer);
        return;
    }
    // Released over a row that can be chosen: that is the answer. Released
    // anywhere else (over the element that opened the list) it stays open.
    const int row = RowAt(pt);
    // RowAt gives -1 outside the rows, so that is ruled out before the model is asked.
    if (row >= 0 && model_.Selectable(row)) {
        // ChosenOption takes no row, so the model is first pointed at the one under the pointer.
        model_.HoverRow(row);
        Finish(model_.ChosenOption());
    }
}

// Setting a timer with the same id replaces the running one, so from the first tick on the longer
// or shorter first delay gives way to kRepeatMs.
void ChoiceListWindow::OnTimer() {
    ::SetTimer(hwnd_, kRepeatTimer, kRepeatMs, nullptr);
    // A timer message carries no pointer position for the client area, so it is asked for anew.
    POINT pt{};
    ::GetCursorPos(&pt);
    ::ScreenToClient(hwnd_, &pt);
    // A page part repeats only while the pointer stays on that side of the thumb.
    if (Bar().HitTest(pt) == held_) ScrollPart(held_);
}

void ChoiceListWindow::ScrollPart(ScrollBarGeometry::Part part) {
    const int top = model_.top();
    // A page is one row less than what is visible, so one row stays in sight as a landmark: 20
    // visible rows scroll by 19. With a single visible row it is still 1, or paging would stand
    // still.
    const int page = std::max(model_.visible_rows() - 1, 1);
    switch (part) {
        case ScrollBarGeometry::Part::kUp:
            model_.ScrollBy(-1);
            break;
        case ScrollBarGeometry::Part::kDown:
            model_.ScrollBy(1);
            break;
        case ScrollBarGeometry::Part::kPageUp:
            model_.ScrollBy(-page);
            break;
        case ScrollBarGeometry::Part::kPageDown:
            model_.ScrollBy(page);
            break;
        // The thumb is moved by dragging in OnMouseMove, not in steps.
        default:
            break;
    }
    if (model_.top() != top) Changed();
}

// ---- Geometry ----

int ChoiceListWindow::TextPadding() const { return win32::ScaleToDpi(kTextPadding, dpi_); }

int ChoiceListWindow::BarWidth() const { return win32::SystemMetricForDpi(SM_CXVSCROLL, dpi_); }

RECT ChoiceListWindow::RowsArea() const {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (scroll_bar_) client.right -= BarWidth();
    return client;
}

// Built afresh from the model at each call, so drawing and hit testing agree on where the thumb
// is. Without a scroll bar RowsArea reaches the right edge and the strip is empty.
ScrollBarGeometry ChoiceListWindow::Bar() const {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    RECT bar = client;
    bar.left = RowsArea().right;
    return ScrollBarGeometry::For(bar, model_.size(), model_.visible_rows(), model_.top());
}

// Client coordinates of a row, or an empty rectangle for one that is scrolled out of view. With
// top 3 and rows of 18 pixels, row 5 spans 36 to 54 below the top of the area.
RECT ChoiceListWindow::RowRect(int row) const {
    const int shown = row - model_.top();
    if (row < 0 || shown < 0 || shown >= model_.visible_rows() || row >= model_.size())
        return RECT{};
    RECT rows = RowsArea();
    return RECT{rows.left, rows.top + shown * row_height_, rows.right,
                rows.top + (shown + 1) * row_height_};
}

int ChoiceListWindow::RowAt(POINT pt) const {
    const RECT rows = RowsArea();
    if (!::PtInRect(&rows, pt)) return -1;
    // The reverse of RowRect: with top 3 and rows of 18, a point 40 pixels down is 40 / 18 = 2
    // rows below the top one, row 5.
    const int row = model_.top() + (pt.y - rows.top) / row_height_;
    // The area can be taller than its whole rows, and a point in the strip left over belongs to no
    // row.
    return row < model_.size() && row < model_.top() + model_.visible_rows() ? row : -1;
}

// ---- Painting ----

void ChoiceListWindow::OnPaint() {
    win32::PaintDc paint(hwnd_);
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // Drawn off-screen first, so scrolling never flickers.
    win32::UniqueMemoryDc mem(::CreateCompatibleDC(paint.get()));
    win32::UniqueBitmap bitmap(::CreateCompatibleBitmap(paint.get(), client.right, client.bottom));
    // Without the memory DC or its bitmap the list is drawn straight to the window, and the copy
    // at the end is skipped.
    HDC dc = mem && bitmap ? mem.get() : paint.get();
    // Declared after the DC and the bitmap, so it is destroyed before them: GDI does not delete a
    // bitmap that is still selected into a DC.
    win32::SelectedObject selected(mem.get(), bitmap.get());
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    ::SetBkMode(dc, TRANSPARENT);
    for (int row = model_.top(); row < model_.size() && row < model_.top() + model_.visible_rows();
         ++row)
        DrawRow(dc, row);
    if (scroll_bar_) DrawScrollBar(dc);
    if (dc != paint.get())
        ::BitBlt(paint.get(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

void ChoiceListWindow::DrawRow(HDC dc, int row) {
    const ChoiceItem& item = model_.items()[row];
    RECT rect = RowRect(row);
    const bool highlighted = row == model_.highlight() && !item.group;
    if (highlighted) ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    int color = COLOR_WINDOWTEXT;
    // Disabled wins over highlighted, so such a row keeps its grey text even on the highlight
    // colour.
    if (item.disabled)
        color = COLOR_GRAYTEXT;
    else if (highlighted)
        color = COLOR_HIGHLIGHTTEXT;
    ::SetTextColor(dc, ::GetSysColor(color));
    win32::SelectedObject font(dc, item.group ? group_font_.get() : font_.get());
    rect.left += TextPadding() + (item.in_group ? indent_ : 0);
    // The labels are the page's text: DT_NOPREFIX draws an ampersand as it stands instead of
    // underlining the next letter, and a label too long for the row ends in an ellipsis.
    rect.right -= TextPadding();
    ::DrawTextW(dc, item.label.c_str(), static_cast<int>(item.label.size()), &rect,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (highlighted) {
        // Taken again because `rect` was narrowed for the text, while the focus frame goes round
        // the whole row.
        RECT focus = RowRect(row);
        ::DrawFocusRect(dc, &focus);
    }
}

void ChoiceListWindow::DrawScrollBar(HDC dc) {
    const ScrollBarGeometry bar = Bar();
    const bool can_up = model_.top() > 0;
    const bool can_down = model_.top() + model_.visible_rows() < model_.size();
    // Copies, because the drawing calls want rectangles they may write to and `bar` is const.
    RECT up = bar.up, down = bar.down, track = bar.track, thumb = bar.thumb;
    ::FillRect(dc, &track, ::GetSysColorBrush(COLOR_SCROLLBAR));
    ::DrawFrameControl(dc, &up, DFC_SCROLL,
                       DFCS_SCROLLUP | (can_up ? 0 : DFCS_INACTIVE) |
                           (held_ == ScrollBarGeometry::Part::kUp ? DFCS_PUSHED : 0));
    ::DrawFrameControl(dc, &down, DFC_SCROLL,
                       DFCS_SCROLLDOWN | (can_down ? 0 : DFCS_INACTIVE) |
                           (held_ == ScrollBarGeometry::Part::kDown ? DFCS_PUSHED : 0));
    if (thumb.bottom > thumb.top) {
        ::FillRect(dc, &thumb, ::GetSysColorBrush(COLOR_BTNFACE));
        ::DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
}

void ChoiceListWindow::Changed() {
    // No erase is asked for, as OnPaint covers everything. Windows merges pending invalidations,
    // so several changes in a row can cost one paint.
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

// The single way a list ends by input; -1 means nothing was chosen.
void ChoiceListWindow::Finish(int option) {
    if (finished_) return;
    // Set before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, which calls
    // Finish(-1) from within this call. Without the flag the listener would hear -1 before the
    // real choice.
    finished_ = true;
    ::KillTimer(hwnd_, kRepeatTimer);
    ::ShowWindow(hwnd_, SW_HIDE);
    if (::GetCapture() == hwnd_) ::ReleaseCapture();
    // Last: the listener may destroy this object.
    if (listener_) listener_->OnChoiceListDone(option);
}

}  // namespace engine::view
