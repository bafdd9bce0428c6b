// WindowImplBase: a frameless window built from a skin file.
#include <windowsx.h>

#include <string>

#include "toolkit/dui_builder.h"
#include "toolkit/dui_window.h"
#include "debug_line.h"

using namespace toolkit;

// Builds a frameless window from a skin and makes its controls act as the title bar and sizing
// frame. HandleMessage takes the window's messages and sends each through the caption drag, the
// handler for its type, HandleCustomMessage, the paint manager and finally CWindowWnd, stopping at
// the first that handles it. OnCreate has to succeed first: it binds m_PaintManager to the window,
// loads the control tree and registers this object as filter and notifier, which OnFinalMessage
// undoes. Clicks come back through Notify and this map to OnClick, which turns button names into
// system commands.
DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(L"click", WindowImplBase::OnClick)
DUI_END_MESSAGE_MAP()

namespace {

// "maxbtn" shows while the window is not maximised, "restorebtn" while it is.
void SyncMaxRestore(CPaintManagerUI& pm, HWND hwnd) {
    CControlUI* max = pm.FindControl(L"maxbtn");
    CControlUI* restore = pm.FindControl(L"restorebtn");
    // A skin with only one of the two buttons is left alone, so that button is not hidden with
    // nothing to take its place.
    if (!max || !restore) return;
    bool zoomed = ::IsZoomed(hwnd) != FALSE;
    max->SetVisible(!zoomed);
    restore->SetVisible(zoomed);
}

}  // namespace

UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

// The base supplies no control for any class name.
CControlUI* WindowImplBase::CreateControl(const wchar_t* pstrClass) { return nullptr; }

// FALSE lets Enter and Escape travel on; MessageHandler swallows the key when this returns
// anything else.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) { return FALSE; }

// Takes back the two registrations made in OnCreate while the manager is still bound, then unbinds
// it from the window.
void WindowImplBase::OnFinalMessage(HWND hWnd) {
    m_PaintManager.RemoveMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.Init(nullptr);
}

void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

// Acts on exact control names. The size buttons go through WM_SYSCOMMAND rather than changing the
// window directly, so OnSysCommand applies the same maximise check and button update as it does
// for the system's own commands.
void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString& name = msg.pSender->GetName();
    if (name == L"closebtn") {
        Close();
    } else if (name == L"minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"maxbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else if (name == L"restorebtn") {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

// The filter OnCreate registers with the paint manager. It writes bHandled only for Enter and
// Escape; for other messages the caller's value stays as it was.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        LRESULT r = ResponseDefaultKeyEvent(wParam);
        bHandled = r != FALSE;
        return r;
    }
    return FALSE;
}

// Computes the style without applying it; OnCreate sets the result on the window.
LONG WindowImplBase::GetStyle() {
    LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    // No system caption; the frame bits stay so that the window can still
    // be maximised, minimised and sized.
    style &= ~WS_CAPTION;
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    return style;
}

LRESULT WindowImplBase::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    ::SetWindowLongW(m_hWnd, GWL_STYLE, GetStyle());
    // The manager needs its window before the builder below is handed the manager.
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddMessageFilter(this);

    CDuiString folder = GetSkinFolder();
    // The empty test comes first because back() on an empty string is undefined. A folder "skin"
    // with file "main.xml" gives "skin\main.xml"; an empty folder leaves the file name as it is.
    if (!folder.IsEmpty() && folder.str().back() != L'\\' && folder.str().back() != L'/')
        folder += L"\\";
    CDuiString file = GetSkinFile();
    CDialogBuilder builder;
    CControlUI* root = builder.Create(folder + file, this, &m_PaintManager);
    // The notifier is not registered yet, so only the filter has to be taken back. Returning -1
    // from WM_CREATE makes the system destroy the window and CreateWindowExW return null.
    if (!root) {
        win32::DebugLine(L"", L"Cannot load skin " + file.str() + L": " + builder.Error().str());
        m_PaintManager.RemoveMessageFilter(this);
        return -1;
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);

    SIZE size = m_PaintManager.GetInitSize();
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again; without it the style set above
    // would not take effect on the frame.
    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    // The skin's size is used only if it was asked for and both sides are positive: 800 by 0 keeps
    // the size the window was created with.
    if (!IsDefaultSizeRequested() || size.cx <= 0 || size.cy <= 0) flags |= SWP_NOSIZE;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, flags);
    m_PaintManager.UpdateLayout();
    SyncMaxRestore(m_PaintManager, m_hWnd);
    // Runs last, when the control tree is attached, laid out and showing the right size button.
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Clearing bHandled sends the message on to HandleCustomMessage, the paint manager and
    // CWindowWnd; the return value is then dropped. The other handlers that do only this work the
    // same way.
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// For a deactivation (wParam 0), TRUE lets the change go ahead; FALSE would prevent it. A
// minimised window takes the default route.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (::IsIconic(m_hWnd)) bHandled = FALSE;
    // Handled without the default, which would draw a system frame.
    return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // The client area is the whole window.
    return 0;
}

LRESULT WindowImplBase::OnWindowPosChanging(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// Counts as handled, so the system draws no frame over the skin.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    // The macros keep the sign: on a monitor left of or above the primary one, screen coordinates
    // are negative.
    POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &pt);
    RECT client;
    ::GetClientRect(m_hWnd, &client);

    // The sizing edges are tested before the caption, so the top strip sizes the window instead of
    // moving it. A maximised window has no sizing edges.
    if (!::IsZoomed(m_hWnd)) {
        RECT box = m_PaintManager.GetSizeBox();
        // The box holds the thickness of each edge. With a client width of 800 and a right edge of
        // 4, x from 796 on counts as right. A thickness of 0 turns that edge off inside the client
        // area.
        bool left = pt.x < client.left + box.left, right = pt.x >= client.right - box.right;
        bool top = pt.y < client.top + box.top, bottom = pt.y >= client.bottom - box.bottom;
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }

    // left and right are insets from the window's sides, while top and bottom are plain y
    // positions. With {0, 0, 0, 32}, rows 0 to 31 are caption across the whole width.
    RECT cap = m_PaintManager.GetCaptionRect();
    if (pt.x >= client.left + cap.left && pt.x < client.right - cap.right && pt.y >= cap.top &&
        pt.y < cap.bottom) {
        CControlUI* control = m_PaintManager.FindControl(pt);
        // Parents are checked too, so a plain label inside a button still gets its click instead
        // of dragging the window.
        for (CControlUI* c = control; c; c = c->GetParent())
            if (c->IsInteractive()) return HTCLIENT;
        return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi)) {
        // Maximised, the window covers the work area and no more: it has
        // no frame to hide beyond the monitor's edges.
        mmi->ptMaxPosition.x = mi.rcWork.left - mi.rcMonitor.left;
        // The position is relative to the monitor, not the screen: with a monitor top of 1080 and
        // a work area top of 1120 it is 40.
        mmi->ptMaxPosition.y = mi.rcWork.top - mi.rcMonitor.top;
        mmi->ptMaxSize.x = mi.rcWork.right - mi.rcWork.left;
        mmi->ptMaxSize.y = mi.rcWork.bottom - mi.rcWork.top;
    }
    SIZE minInfo = m_PaintManager.GetMinInfo();
    // A minimum of 0 in the skin leaves the system's own limit for that side.
    if (minInfo.cx > 0) mmi->ptMinTrackSize.x = minInfo.cx;
    if (minInfo.cy > 0) mmi->ptMinTrackSize.y = minInfo.cy;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // IsZoomed is false while minimised, so the buttons keep their state until the window is shown
    // again.
    if (wParam != SIZE_MINIMIZED) SyncMaxRestore(m_PaintManager, m_hWnd);
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The system uses the low four bits of wParam itself, so they are masked off before comparing:
    // 0xF032, from a double click on the caption, becomes 0xF030, SC_MAXIMIZE.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Posted, so closing starts after this command has returned.
        PostMessage(WM_CLOSE);
        return 0;
    }
    // A double click on the caption asks for this too.
    if ((wParam & 0xFFF0) == SC_MAXIMIZE && !m_PaintManager.IsMaximizable()) return 0;
    LRESULT r = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    // The default handling can run a modal move or size loop, and the window may be gone by the
    // time it returns.
    if (::IsWindow(m_hWnd)) SyncMaxRestore(m_PaintManager, m_hWnd);
    return r;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDpiChanged(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The new DPI first, so that the size change below is laid out with it.
    m_PaintManager.SetDpi(HIWORD(wParam));
    // lParam points to the rectangle the system proposes for the new DPI, in screen coordinates.
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

// Gets every message the switch leaves unhandled, including types it does not list. bHandled
// arrives as FALSE here, so code that consumes a message has to set it to TRUE.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Comes before the switch, so a message the drag consumes reaches none of the handlers below.
    if (m_CaptionDrag.Handle(m_hWnd, uMsg, wParam, lParam, &lRes)) return lRes;
    // Starts as TRUE, so a handler that does not touch it ends the message with its own result.
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_CREATE:
            lRes = OnCreate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CLOSE:
            lRes = OnClose(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DESTROY:
            lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCACTIVATE:
            lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCCALCSIZE:
            lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_WINDOWPOSCHANGING:
            lRes = OnWindowPosChanging(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCPAINT:
            lRes = OnNcPaint(uMsg, wParam, lParam, bHandled);
            break;
        case WM_NCHITTEST:
            lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
            break;
        case WM_GETMINMAXINFO:
            lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lRes = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_CHAR:
            lRes = OnChar(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SYSCOMMAND:
            lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KEYDOWN:
            lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_KILLFOCUS:
            lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETFOCUS:
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONUP:
            lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
            break;
        case WM_LBUTTONDOWN:
            lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEMOVE:
            lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHOVER:
            lRes = OnMouseHover(uMsg, wParam, lParam, bHandled);
            break;
        case WM_DPICHANGED:
            lRes = OnDpiChanged(uMsg, wParam, lParam, bHandled);
            break;
        default:
            bHandled = FALSE;
            break;
    }
    if (bHandled) return lRes;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    // The paint manager sees only what the handlers passed on, and supplies its result through
    // lRes.
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
