/*
 * Owns the native window of a browser view and paints it either plain white or with a centred
 * notice. Create builds the object and then its window; the object's address travels through
 * CreateWindowExW into the window's user data, where WindowProc finds it for each later message.
 * Destruction can start from either side: the owner deletes the object, which destroys the window
 * silently, or the window is destroyed first and the owner hears of it once through
 * OnViewDestroyed.
 */
#include "impl/view_window.h"

#include <exception>

#include "impl/view_log.h"

namespace engine {

std::unique_ptr<BrowserView> BrowserView::Create(const CefWindowInfo& info,
                                                 ViewCommands* commands) {
    auto view = std::make_unique<view::BrowserViewWindow>(commands);
    // On failure the half-built view is deleted here and the caller gets null. `commands` is kept
    // as a plain pointer, so it must stay valid while the view can still report to it.
    if (!view->CreateWindowFor(info)) return nullptr;
    return view;
}

}  // namespace engine

namespace engine::view {
namespace {

constexpr wchar_t kClassName[] = L"TessarindBrowserView";
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kNoticeBackground = RGB(240, 240, 240);
constexpr COLORREF kNoticeText = RGB(60, 60, 60);

// Finds the module that contains this very function, which in a DLL is the DLL and not the
// program's executable. The reference count is left alone, so there is nothing to free.
HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
    return module;
}

}  // namespace

BrowserViewWindow::BrowserViewWindow(ViewCommands* commands)
    : commands_(commands), background_(::CreateSolidBrush(kBackground)) {}

BrowserViewWindow::~BrowserViewWindow() {
    // The owner is going away: it asked for this, so no OnViewDestroyed.
    in_destructor_ = true;
    // `hwnd_` is already null if the window went first, as WM_NCDESTROY clears it.
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

bool BrowserViewWindow::CreateWindowFor(const CefWindowInfo& info) {
    HINSTANCE instance = ModuleInstance();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The class is registered once per module and shared by later views. If another thread
    // registers it between this check and the call below, the "already exists" error is accepted
    // as success.
    if (!::GetClassInfoExW(instance, kClassName, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &BrowserViewWindow::WindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            ViewLog(L"RegisterClassEx failed: %lu", ::GetLastError());
            return false;
        }
    }
    DWORD style =
        info.style ? info.style : (WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE);
    // A caller's own style may lack WS_CHILD; with a parent given, the window must still be its
    // child.
    if (info.parent_window) style |= WS_CHILD;
    // `hwnd_` is not assigned here: WindowProc sets it during WM_NCCREATE, before this call
    // returns.
    HWND hwnd = ::CreateWindowExW(info.ex_style, kClassName, info.window_name.c_str(), style,
                                  info.x, info.y, info.width, info.height, info.parent_window,
                                  nullptr, instance, this);
    if (!hwnd) {
        ViewLog(L"CreateWindowEx failed: %lu", ::GetLastError());
        return false;
    }
    return true;
}

// Exceptions stop here, since they must not unwind through the system code that calls a window
// procedure; the message is then answered with 0.
LRESULT CALLBACK BrowserViewWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        BrowserViewWindow* self = nullptr;
        if (msg == WM_NCCREATE) {
            self = static_cast<BrowserViewWindow*>(
                reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        } else {
            self = reinterpret_cast<BrowserViewWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        // Some messages arrive before WM_NCCREATE, or after the pointer was cleared, and have no
        // object to go to.
        if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
        // The last message a window gets. Both links are cut, so neither side can reach the other
        // afterwards.
        if (msg == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            return ::DefWindowProcW(hwnd, msg, wp, lp);
        }
        return self->HandleMessage(msg, wp, lp);
    } catch (const std::exception& e) {
        ViewLog(L"exception in window procedure (message %u): %hs", msg, e.what());
    } catch (...) {
        ViewLog(L"unknown exception in window procedure (message %u)", msg);
    }
    return 0;
}

LRESULT BrowserViewWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            // Claims the background is erased; OnPaint fills the whole client area itself, which
            // avoids a flash between the two.
            return 1;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_GETDLGCODE:
            // Keeps a dialog around the view from taking Tab, arrows, Enter and Escape for its own
            // navigation.
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return ::DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

void BrowserViewWindow::OnPaint() {
    // Constructed even if little is drawn: BeginPaint marks the area as valid, without which
    // WM_PAINT would keep coming.
    PaintDc paint(hwnd_);
    RECT rc{};
    ::GetClientRect(hwnd_, &rc);
    if (!notice_.empty()) {
        PaintNotice(paint.get(), rc);
        return;
    }
    PaintBackground(paint.get(), rc);
}

void BrowserViewWindow::PaintBackground(HDC dc, const RECT& rc) {
    ::FillRect(dc, &rc, background_.get());
}

void BrowserViewWindow::PaintNotice(HDC dc, const RECT& rc) {
    UniqueBrush brush(::CreateSolidBrush(kNoticeBackground));
    ::FillRect(dc, &rc, brush.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kNoticeText);
    // The font is a stock object and needs no deleting; the guard only puts the old one back
    // before the DC is released.
    SelectedObject font(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    RECT text_rc = rc;
    ::DrawTextW(dc, notice_.c_str(), static_cast<int>(notice_.size()), &text_rc,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void BrowserViewWindow::OnDestroy() {
    // Tells the owner at most once, and not at all when the destructor itself is destroying the
    // window.
    if (destroyed_notified_ || in_destructor_) return;
    destroyed_notified_ = true;
    if (commands_) commands_->OnViewDestroyed();
}

void BrowserViewWindow::OnPageAttached() {}
void BrowserViewWindow::OnPageEvent(const std::string&, const nlohmann::json&) {}
void BrowserViewWindow::OnPageLost() {}

void BrowserViewWindow::ShowNotice(const std::wstring& text) {
    // Empty text brings the plain background back. Without a window the text is just kept for a
    // later paint.
    notice_ = text;
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void BrowserViewWindow::SetHidden(bool) {}

}  // namespace engine::view
