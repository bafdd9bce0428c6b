// CWindowWnd: one native window bound to one object.
#include "toolkit/dui_window.h"

#include <string>

#include "debug_line.h"
#include "win32/dpi.h"

using namespace toolkit;

namespace {

HINSTANCE ModuleInstance() {
    HINSTANCE instance = CPaintManagerUI::GetInstance();
    return instance ? instance : ::GetModuleHandleW(nullptr);
}

// Keeps the dispatch depth right whatever way HandleMessage leaves.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(ModuleInstance(), GetWindowClassName(), &existing)) return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &win32::BoundWindowProc<CWindowWnd>;
    wc.hInstance = ModuleInstance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = GetWindowClassName();
    if (::RegisterClassExW(&wc)) return true;
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
    // A system class (an edit box, say) with this object's procedure in front.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &wc) &&
        !::GetClassInfoExW(ModuleInstance(), GetSuperClassName(), &wc))
        return false;
    m_OldWndProc = wc.lpfnWndProc;
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(ModuleInstance(), GetWindowClassName(), &existing)) return true;
    wc.lpfnWndProc = &win32::BoundWindowProc<CWindowWnd>;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = GetWindowClassName();
    return ::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
                        int x, int y, int cx, int cy, HMENU hMenu) {
    bool registered = GetSuperClassName() ? RegisterSuperclass() : RegisterWindowClass();
    if (!registered) {
        DebugLine((std::wstring(L"cannot register window class ") + GetWindowClassName()).c_str());
        return nullptr;
    }
    m_bDefaultSize = cx == CW_USEDEFAULT;
    // The object may be gone when this returns null (a window that fails in
    // WM_CREATE gets its final message inside the call), so `this` is not
    // touched afterwards; m_hWnd was bound at WM_NCCREATE.
    return ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy,
                             hwndParent, hMenu, ModuleInstance(), this);
}

LRESULT CWindowWnd::HandleWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCCREATE) m_hWnd = hWnd;
    LRESULT result = 0;
    {
        DepthGuard guard(m_nDispatchDepth);
        result = HandleMessage(uMsg, wParam, lParam);
    }
    if (uMsg == WM_NCDESTROY) {
        win32::UnbindWindow(hWnd);
        m_hWnd = nullptr;
        m_bFinalPending = true;
        // Wakes a modal loop waiting in GetMessage so that it sees the end.
        ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    }
    // The final message waits until no message of this window is being
    // handled further up the stack, because it may delete the object.
    if (m_bFinalPending && m_nDispatchDepth == 0) {
        m_bFinalPending = false;
        OnFinalMessage(hWnd);
    }
    return result;
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!::IsWindow(m_hWnd)) return;
    ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
    HWND hwnd = m_hWnd;
    if (!::IsWindow(hwnd)) return IDCANCEL;
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    if (owner) ::EnableWindow(owner, FALSE);
    m_nCloseCode = IDCANCEL;
    UINT code = IDCANCEL;
    MSG msg;
    // The object may delete itself when its window goes, so the loop
    // watches the handle, and the code is read while the window lives.
    while (::IsWindow(hwnd)) {
        code = m_nCloseCode;
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;  // WM_QUIT (or an error) ends the loop
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (::IsWindow(hwnd)) code = m_nCloseCode;
    }
    if (owner) {
        ::EnableWindow(owner, TRUE);
        ::SetFocus(owner);
    }
    return code;
}

void CWindowWnd::Close(UINT nRet) {
    if (!::IsWindow(m_hWnd)) return;
    m_nCloseCode = nRet;
    ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
    if (!::IsWindow(m_hWnd)) return;
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    RECT work = mi.rcWork;
    RECT center = work;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &center);
    int x = center.left + ((center.right - center.left) - w) / 2;
    int y = center.top + ((center.bottom - center.top) - h) / 2;
    // Keep it on the work area; the top-left wins when it does not fit.
    if (x + w > work.right) x = work.right - w;
    if (x < work.left) x = work.left;
    if (y + h > work.bottom) y = work.bottom - h;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!::IsWindow(m_hWnd)) return;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    RECT wr;
    ::GetWindowRect(m_hWnd, &wr);
    // Whatever frame the window has is kept: the window grows by the
    // difference between the wanted and the current client size.
    int frameX = (wr.right - wr.left) - (rc.right - rc.left);
    int frameY = (wr.bottom - wr.top) - (rc.bottom - rc.top);
    int w = (cx < 0 ? rc.right - rc.left : cx) + frameX;
    int h = (cy < 0 ? rc.bottom - rc.top : cy) + frameY;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
    HINSTANCE instance = ModuleInstance();
    // The icon's sizes at the window's DPI: the image nearest to them is
    // picked from the group, not a small one blown up.
    const UINT dpi = win32::DpiForWindow(m_hWnd);
    auto load = [&](int cx, int cy) {
        return static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(nRes), IMAGE_ICON, cx, cy, LR_SHARED));
    };
    if (HICON big = load(win32::SystemMetricForDpi(SM_CXICON, dpi),
                         win32::SystemMetricForDpi(SM_CYICON, dpi)))
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON little = load(win32::SystemMetricForDpi(SM_CXSMICON, dpi),
                            win32::SystemMetricForDpi(SM_CYSMICON, dpi)))
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}
