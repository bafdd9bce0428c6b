// CPaintManagerUI's message handling: painting, sizing, mouse and tooltips.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "manager_impl.h"
#include "win32/gdi.h"
#include "render.h"

using namespace toolkit;

// Shared by WM_PAINT and WM_PRINTCLIENT. A pending layout has to run first, or controls would be
// drawn at their old positions.
void CPaintManagerUI::Paint(HDC hdc, const RECT& rcPaint) {
    if (m_bUpdateNeeded) UpdateLayout();
    if (m_pRoot) m_pRoot->DoPaint(hdc, rcPaint);
}

// BeginPaint and EndPaint stay paired even when nothing is drawn: they mark the area as valid, and
// without them Windows would keep sending WM_PAINT.
void CPaintManagerUI::OnPaintMessage() {
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int w = client.right - client.left, h = client.bottom - client.top;
    if (hdc && w > 0 && h > 0 && !::IsRectEmpty(&ps.rcPaint)) {
        // Everything is drawn into a DIB first and copied in one blit, so
        // the window never shows a half-painted frame.
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        // A negative height stores the rows from the top down.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // The bitmap has the size of the client area, not of the invalid part, so controls draw at
        // their usual coordinates and the copy uses the same offsets on both sides. The
        // declaration order counts too: the selection ends first, then the bitmap is deleted, then
        // the DC, because GDI does not delete a bitmap that is still selected.
        win32::UniqueMemoryDc mem(::CreateCompatibleDC(hdc));
        win32::UniqueBitmap dib(::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (mem && dib) {
            win32::SelectedObject sel(mem.get(), dib.get());
            ::FillRect(mem.get(), &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
            Paint(mem.get(), ps.rcPaint);
            ::BitBlt(hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, mem.get(), ps.rcPaint.left, ps.rcPaint.top,
                     SRCCOPY);
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

// A window region does not follow the window's size, so it is made anew after each change.
void CPaintManagerUI::OnSizeMessage() {
    UpdateLayout();
    Invalidate();
    ApplyRoundCorners();
}

void CPaintManagerUI::ApplyRoundCorners() {
    const SIZE round = GetRoundCorner();
    if (!m_hWnd || round.cx <= 0 || round.cy <= 0) return;
    // A maximized window fills its work area, where cut corners would show what lies behind; a
    // null region makes the window rectangular again.
    if (::IsZoomed(m_hWnd)) {
        ::SetWindowRgn(m_hWnd, nullptr, TRUE);
        return;
    }
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Only the bottom corners are round when the top of the region starts
    // one corner height above the window.
    int top = m_bRoundBottomOnly ? -round.cy : 0;
    // The region leaves out its right and bottom edges, hence the extra 1. With a 12 x 12 corner
    // and only the bottom rounded, the region starts at -12; its upper arcs take up rows -12 to
    // -6, outside the window, which leaves the top corners square.
    win32::UniqueRegion rgn(::CreateRoundRectRgn(0, top, w + 1, h + 1, round.cx, round.cy));
    // The system owns the region once it is set.
    if (rgn && ::SetWindowRgn(m_hWnd, rgn.get(), TRUE)) rgn.release();
}

// Keeps the hot control in step with the pointer. The old control is told of the leave before the
// new one hears of the enter, so two controls are not hot at once.
void CPaintManagerUI::OnMouseMoveMessage(POINT pt) {
    // Windows reports a leave or a hover only after being asked, and each request serves once. The
    // flag is cleared when either message arrives, so the next move asks again.
    if (!m_impl->tracking) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE | TME_HOVER, m_hWnd, HOVER_DEFAULT};
        m_impl->tracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    CControlUI* target = InteractiveAt(m_pRoot.get(), pt);
    if (m_impl->pushed) return;  // the pressed button keeps the mouse
    if (target == m_impl->hot) return;
    if (m_impl->hot) m_impl->hot->OnMouseLeave();
    ShowToolTip(false);
    m_impl->hot = target;
    if (target) target->OnMouseEnter();
    // A new hover period for the tooltip of the new control.
    TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE | TME_HOVER, m_hWnd, HOVER_DEFAULT};
    m_impl->tracking = ::TrackMouseEvent(&tme) != FALSE;
}

void CPaintManagerUI::OnMouseLeaveMessage() {
    m_impl->tracking = false;
    ShowToolTip(false);
    // During a press the control stays hot although the pointer is outside; OnButtonUpMessage
    // settles the hot control afterwards.
    if (m_impl->pushed) return;
    if (m_impl->hot) m_impl->hot->OnMouseLeave();
    m_impl->hot = nullptr;
}

// Starts a press on the interactive control under the pointer. The button can go down with no move
// before it, for instance after the tree was replaced, so the hot control is brought up to date
// first. Capture makes the button-up arrive even when it happens outside the window.
void CPaintManagerUI::OnButtonDownMessage(POINT pt) {
    ShowToolTip(false);
    CControlUI* target = InteractiveAt(m_pRoot.get(), pt);
    if (!target) return;
    if (m_impl->hot != target) {
        if (m_impl->hot) m_impl->hot->OnMouseLeave();
        m_impl->hot = target;
        target->OnMouseEnter();
    }
    m_impl->pushed = target;
    ::SetCapture(m_hWnd);
    target->OnButtonDown();
}

void CPaintManagerUI::OnButtonUpMessage(POINT pt) {
    CControlUI* pushed = m_impl->pushed;
    if (!pushed) return;
    // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED at once. With the pointer
    // still set, that handler would cancel the press and then clear it while this method is
    // finishing the click.
    m_impl->pushed = nullptr;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    RECT rc = pushed->GetPos();
    // A press counts as a click only when the button is released over the same control; dragging
    // off it before letting go cancels it.
    bool inside = pushed->IsVisible() && ::PtInRect(&rc, pt);
    if (!inside) {
        // Moves were ignored during the press, so the control now under the pointer has to be
        // looked up here.
        m_impl->hot = InteractiveAt(m_pRoot.get(), pt);
        if (m_impl->hot) m_impl->hot->OnMouseEnter();
    }
    // Last: the notification may close and even delete the window.
    if (pushed->OnButtonUp(inside)) SendNotify(pushed, L"click");
}

// Shows or hides the one tooltip window that all controls share. It is created on first use and
// afterwards only gets a new text and position. The tool is identified by the window handle and
// the id 1, so each message has to carry the same pair.
void CPaintManagerUI::ShowToolTip(bool show) {
    if (!show) {
        if (m_impl->tooltip && m_impl->tooltipShown) {
            TOOLINFOW ti = {};
            ti.cbSize = sizeof(ti);
            ti.hwnd = m_hWnd;
            ti.uId = 1;
            ::SendMessageW(m_impl->tooltip.get(), TTM_TRACKACTIVATE, FALSE,
                           reinterpret_cast<LPARAM>(&ti));
        }
        m_impl->tooltipShown = false;
        return;
    }
    CControlUI* hot = m_impl->hot;
    // A control without a text shows nothing.
    if (!hot || hot->GetToolTip().IsEmpty()) return;
    if (!m_impl->tooltip) {
        m_impl->tooltip.reset(::CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0,
            0, 0, m_hWnd, nullptr, CPaintManagerUI::GetInstance(), nullptr));
        if (!m_impl->tooltip) return;
        TOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        // A tracking tooltip appears only when told to, and the absolute flag places it exactly at
        // the position sent.
        ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        ti.hwnd = m_hWnd;
        ti.uId = 1;
        ti.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(m_impl->tooltip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    TOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = m_hWnd;
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(hot->GetToolTip().GetData());
    ::SendMessageW(m_impl->tooltip.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    POINT pt;
    ::GetCursorPos(&pt);
    // Below the pointer, and never over the control it explains: a control
    // near a window's top (a title bar's button, a bar at the screen's top
    // edge) would have its own label covered by it.
    POINT below{0, hot->GetPos().bottom};
    ::ClientToScreen(m_hWnd, &below);
    // With the pointer at y 80 and the control's bottom at 110, the candidates are 100 and 112, so
    // the label starts at 112. With the pointer at 100 it starts at 120.
    const LONG top = std::max<LONG>(pt.y + 20, below.y + 2);
    ::SendMessageW(m_impl->tooltip.get(), TTM_TRACKPOSITION, 0, MAKELPARAM(pt.x + 2, top));
    ::SendMessageW(m_impl->tooltip.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    m_impl->tooltipShown = true;
}

// Returns true when the message is finished and `lRes` holds its result; false lets the caller go
// on with its own handling. Most mouse messages and WM_SIZE return false so that the window sees
// them as well.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (!m_hWnd) return false;
    // Signed extraction matters: while the mouse is captured, coordinates left of or above the
    // client area are negative. For other messages the point is meaningless and not used.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (uMsg) {
        case WM_ERASEBKGND:
            // Claims the background as erased; a separate erase would flicker before the buffered
            // frame arrives.
            lRes = 1;
            return true;
        case WM_PAINT:
            OnPaintMessage();
            lRes = 0;
            return true;
        case WM_PRINTCLIENT: {
            RECT rc;
            ::GetClientRect(m_hWnd, &rc);
            // The sender supplies the DC, so this draws straight into it, without the buffer and
            // for the whole client area.
            Paint(reinterpret_cast<HDC>(wParam), rc);
            lRes = 0;
            return true;
        }
        case WM_SIZE:
            OnSizeMessage();
            return false;
        case WM_MOUSEMOVE:
            OnMouseMoveMessage(pt);
            return false;
        case WM_MOUSELEAVE:
            OnMouseLeaveMessage();
            return false;
        case WM_MOUSEHOVER:
            m_impl->tracking = false;
            ShowToolTip(true);
            return false;
        case WM_LBUTTONDOWN:
        // Windows sends this in place of the second button-down of a double click; without it
        // every second fast click would be lost.
        case WM_LBUTTONDBLCLK:
            OnButtonDownMessage(pt);
            return false;
        case WM_LBUTTONUP:
            OnButtonUpMessage(pt);
            lRes = 0;
            return true;
        case WM_CAPTURECHANGED:
            // Another window took the mouse during a press, so the press ends without a click.
            // `lParam` is the window gaining the capture; getting it again ourselves changes
            // nothing.
            if (m_impl->pushed && reinterpret_cast<HWND>(lParam) != m_hWnd) {
                m_impl->pushed->OnButtonUp(false);
                m_impl->pushed = nullptr;
            }
            return false;
        default:
            return false;
    }
}

// Offers a queued message to the filters of the first manager whose window is the target or an
// ancestor of it. True means the message is used up and must not be dispatched. Filters may add or
// remove managers, which invalidates this loop's position in g_managers, so each path that has run
// filters returns instead of going on to the next manager.
bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
    if (!pMsg || !pMsg->hwnd) return false;
    for (CPaintManagerUI* manager : g_managers) {
        HWND own = manager->m_hWnd;
        if (!own || (pMsg->hwnd != own && !::IsChild(own, pMsg->hwnd))) continue;
        std::vector<IMessageFilterUI*> filters = manager->m_filters;
        for (IMessageFilterUI* filter : filters) {
            bool handled = false;
            filter->MessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, handled);
            if (handled) return true;
            // A filter may have destroyed the window and its manager.
            if (std::find(g_managers.begin(), g_managers.end(), manager) == g_managers.end())
                return true;
        }
        return false;
    }
    return false;
}
