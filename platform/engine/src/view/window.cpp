#include "view/window.h"

#include <algorithm>

#include "view/log.h"
#include "win32/dpi.h"
#include "win32/gdi.h"
#include "win32/module.h"

namespace engine {

std::unique_ptr<BrowserView> BrowserView::Create(const CefWindowInfo& info,
                                                 ViewCommands* commands) {
    auto view = std::make_unique<view::BrowserViewWindow>(commands);
    if (!view->CreateWindowFor(info)) return nullptr;
    return view;
}

}  // namespace engine

namespace engine::view {
namespace {

constexpr UINT kFrameReadyMessage = WM_APP + 1;
constexpr COLORREF kNoticeBackground = RGB(240, 240, 240);
constexpr COLORREF kNoticeText = RGB(64, 64, 64);

bool RegisterViewClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(instance, BrowserViewWindow::kClassName, &wc)) return true;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = BrowserViewWindow::kClassName;
    // No class cursor or brush: WM_SETCURSOR and painting cover all of it.
    if (::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
    ViewLog(L"RegisterClassEx failed: %lu", ::GetLastError());
    return false;
}

}  // namespace

BrowserViewWindow::BrowserViewWindow(ViewCommands* commands)
    : commands_(commands),
      alive_(std::make_shared<BrowserViewWindow*>(this)),
      background_(::CreateSolidBrush(background_colour_)),
      notice_background_(::CreateSolidBrush(kNoticeBackground)),
      frame_settings_(GetFramePathSettings()) {}

BrowserViewWindow::~BrowserViewWindow() {
    // The owner is letting go of the view: it asked for this, so it is not
    // told again through OnViewDestroyed.
    in_destructor_ = true;
    alive_.reset();
    if (!window_gone_ && hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    if (pipeline_) pipeline_->Stop();
}

bool BrowserViewWindow::CreateWindowFor(const CefWindowInfo& info) {
    HINSTANCE instance = win32::ThisModule();
    if (!RegisterViewClass(instance, &win32::BoundWindowProc<BrowserViewWindow>)) return false;
    DWORD style =
        info.style ? info.style : (WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE);
    if (info.parent_window) style = (style | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP);
    HWND hwnd = ::CreateWindowExW(info.ex_style, kClassName, info.window_name.c_str(), style,
                                  info.x, info.y, info.width, info.height, info.parent_window,
                                  nullptr, instance, this);
    if (!hwnd) {
        ViewLog(L"CreateWindowEx failed: %lu", ::GetLastError());
        return false;
    }
    pipeline_ = std::make_unique<FramePipeline>(hwnd, kFrameReadyMessage, frame_settings_);
    popups_ = std::make_unique<PopupWidgets>(hwnd, commands_);
    ::SetTimer(hwnd, kVisibilityTimer, kVisibilityCheckMs, nullptr);
    visible_ = ::IsWindowVisible(hwnd) != FALSE;
    return true;
}

LRESULT BrowserViewWindow::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) hwnd_ = hwnd;
    return HandleMessage(msg, wp, lp);
}

LRESULT BrowserViewWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            OnPaint();
            return 0;
        case kFrameReadyMessage:
            OnFrameReady();
            return 0;
        case WM_SIZE:
            // The element a list drops from has moved on the screen.
            if (popups_) popups_->Close();
            OnSize();
            PlaceSurface();
            return 0;
        case win32::kDpiChangedAfterParent:
            OnDpiChanged();
            return 0;
        case WM_MOVE:
            if (popups_) popups_->Close();
            PlaceSurface();
            return 0;
        case WM_TIMER:
            OnTimer(wp);
            return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            OnMouseButtonOrMove(msg, wp, lp);
            return 0;
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK:
            OnMouseButtonOrMove(msg, wp, lp);
            return TRUE;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            OnMouseWheel(msg, wp, lp);
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            OnKey(msg, wp, lp);
            return 0;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // The page sees Alt combinations; the system still gets them
            // (Alt+F4 and the like), but not Shift+F10: the page opens its
            // context menu for it, and F10 would also put the top-level
            // window into its menu's keyboard mode.
            // Nor Alt+Space, which the view has passed on to its top-level
            // window itself (IsWindowMenuKey).
            OnKey(msg, wp, lp);
            if (msg == WM_SYSKEYDOWN &&
                (IsContextMenuKey(static_cast<UINT>(wp), ModifiersFromKeyState()) ||
                 IsWindowMenuKey(static_cast<UINT>(wp), ModifiersFromKeyState())))
                return 0;
            return ::DefWindowProcW(hwnd_, msg, wp, lp);
        case WM_SYSCHAR:
            // The space of Alt+Space: the system would open the window menu
            // a second time from it.
            if (wp == L' ') return 0;
            return ::DefWindowProcW(hwnd_, msg, wp, lp);
        case WM_CHAR:
            OnChar(wp);
            return 0;
        case WM_SETFOCUS:
            OnFocusChanged(true);
            return 0;
        case WM_KILLFOCUS:
            OnFocusChanged(false);
            return 0;
        case WM_SETCURSOR:
            if (OnSetCursor(lp)) return TRUE;
            return ::DefWindowProcW(hwnd_, msg, wp, lp);
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return ::DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

// ---- Painting ----

void BrowserViewWindow::OnPaint() {
    win32::PaintDc paint(hwnd_);
    // Over the page's own window the view draws nothing: under Wine what it
    // drew would be written over that window.
    if (SurfaceShown() && notice_.empty()) return;
    DrawContent(paint.get());
}

void BrowserViewWindow::OnFrameReady() {
    if (!pipeline_) return;
    if (pipeline_->TakeReady(&shown_)) {
        // Paint at once instead of waiting for WM_PAINT, which comes only
        // when the queue is empty: that keeps a frame from lagging behind.
        LARGE_INTEGER t0, t1, f;
        ::QueryPerformanceCounter(&t0);
        if (notice_.empty()) {
            win32::WindowDc dc(hwnd_);
            if (dc) DrawContent(dc.get());
        }
        ::QueryPerformanceCounter(&t1);
        ::QueryPerformanceFrequency(&f);
        if (frame_settings_.observer)
            frame_settings_.observer->OnFramePainted(
                shown_->seq, static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 /
                                 static_cast<double>(f.QuadPart));
    }
    AcknowledgeFinishedFrames();
}

void BrowserViewWindow::DrawContent(HDC dc) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (!notice_.empty())
        DrawNotice(dc, client);
    else
        DrawFrame(dc, client);
}

void BrowserViewWindow::DrawFrame(HDC dc, const RECT& client) {
    int fw = 0, fh = 0;
    if (shown_ && first_paint_.Open() && first_page_frame_ != 0 &&
        shown_->seq >= first_page_frame_) {
        // 1:1, as the page laid itself out; a frame of another size (the
        // window was just resized) keeps its own size.
        fw = std::min<int>(shown_->width(), client.right);
        fh = std::min<int>(shown_->height(), client.bottom);
        win32::UniqueMemoryDc mem(::CreateCompatibleDC(dc));
        if (mem) {
            win32::SelectedObject bitmap(mem.get(), shown_->bitmap());
            ::BitBlt(dc, 0, 0, fw, fh, mem.get(), 0, 0, SRCCOPY);
        }
    }
    // Where no frame covers the window (none yet, or the window just grew)
    // the window beneath shows through: never a white or black rectangle
    // while the page loads.
    if (fw < client.right || fh < client.bottom) {
        const int saved = ::SaveDC(dc);
        ::ExcludeClipRect(dc, 0, 0, fw, fh);
        DrawParentLook(dc, client);
        ::RestoreDC(dc, saved);
    }
}

void BrowserViewWindow::DrawNotice(HDC dc, const RECT& client) {
    ::FillRect(dc, &client, notice_background_.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kNoticeText);
    win32::SelectedObject font(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    RECT text = client;
    ::InflateRect(&text, -8, -8);
    // Centred; long notices wrap instead of running off the window.
    RECT measure = text;
    ::DrawTextW(dc, notice_.c_str(), static_cast<int>(notice_.size()), &measure,
                DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    int height = measure.bottom - measure.top;
    text.top += std::max(0L, ((text.bottom - text.top) - height) / 2);
    ::DrawTextW(dc, notice_.c_str(), static_cast<int>(notice_.size()), &text,
                DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

void BrowserViewWindow::ShowNotice(const std::wstring& text) {
    notice_ = text;
    if (hwnd_ && !window_gone_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void BrowserViewWindow::SetHidden(bool hidden) {
    hidden_ = hidden;
    if (hidden && popups_) popups_->CloseAll();
    UpdateStreaming();
    PlaceSurface();
}

// ---- Lifetime ----

void BrowserViewWindow::OnDestroy() {
    window_gone_ = true;
    popups_.reset();
    ::KillTimer(hwnd_, kVisibilityTimer);
    ::KillTimer(hwnd_, kResizeTimer);
    if (pipeline_) pipeline_->Stop();
    if (streaming_ && attached_) Send("Page.stopScreencast", nlohmann::json::object());
    streaming_ = false;
    DropSurface();
    // The owner may delete this object from OnViewDestroyed: detach from the
    // window first, so the messages still to come (WM_NCDESTROY) find nothing.
    win32::UnbindWindow(hwnd_);
    if (in_destructor_ || !commands_) return;
    commands_->OnViewDestroyed();
}

void BrowserViewWindow::Send(const std::string& method, nlohmann::json params) {
    if (commands_) commands_->SendToPage(method, std::move(params));
}

}  // namespace engine::view
