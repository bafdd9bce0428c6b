#include "ui/login_page_host.h"

#include "browser/window_messages.h"
#include "engine/cef_browser.h"
#include "ui/page_focus.h"
#include "ui/placement.h"
#include "ui/start_url.h"
#include "win32/dpi.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormLoginBrowser, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormLoginBrowser::OnClick)
DUI_END_MESSAGE_MAP()

void CDuiFormLoginBrowser::InitWindow() {
    CefBrowserSettings settings;
    settings.file_access_from_file_urls = STATE_ENABLED;
    settings.local_storage = STATE_ENABLED;

    // The page's browser covers the host's client area, at any scale.
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    CefWindowInfo info;
    info.SetAsChild(m_hWnd, client);

    CefString url(kStartUrl);
    CefBrowserHost::CreateBrowser(info, m_pPage.get(), url, settings, nullptr);
}

LRESULT CDuiFormLoginBrowser::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    switch (uMsg) {
        case WM_SETFOCUS:
            // Activated by itself (a click on its edge, the window manager):
            // the keyboard belongs to the page.
            page_focus::FocusPage(m_pPage.get());
            break;
        case WM_BROWSER_READY:
            OnBrowserReady();
            break;
        case WM_MOVE:
            OnMoved();
            break;
        case WM_SIZE:
            OnSized();
            break;
        case WM_DPICHANGED:
            // The toolkit took the rectangle Windows suggests; the host's
            // place is the login window's to say.
            ::PostMessageW(m_hWnd, WM_FOLLOW_OWNER, 0, 0);
            break;
        case WM_FOLLOW_OWNER:
            KeepOffset();
            break;
        case WM_KEYDOWN:
            OnKeyDown(wParam);
            break;
        default:
            break;
    }
    // The page's browser takes the keyboard; keys reaching the host itself
    // are consumed once the toolkit has seen them.
    if (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) return 0;
    return lRes;
}

LRESULT CDuiFormLoginBrowser::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER)) ::PostMessageW(owner, WM_CLOSE, 0, 0);
    return 0;
}

RECT CDuiFormLoginBrowser::PlaceOverOwner(int left, int top) const {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    const UINT dpi = owner != nullptr ? win32::DpiForWindow(owner) : m_PaintManager.GetDpi();
    return placement::PageHostRect(POINT{left, top}, dpi);
}

void CDuiFormLoginBrowser::FollowOwner(int left, int top) {
    const RECT r = PlaceOverOwner(left, top);
    ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDuiFormLoginBrowser::OnSized() {
    // The browser fills the host (its size follows the login window's DPI).
    CefRefPtr<CefBrowser> browser = m_pPage->GetBrowser();
    HWND page = browser ? browser->GetHost()->GetWindowHandle() : nullptr;
    if (page == nullptr) return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::MoveWindow(page, 0, 0, client.right, client.bottom, TRUE);
}

void CDuiFormLoginBrowser::OnBrowserReady() {
    // The engine reports the browser a moment after it was asked for; the
    // keyboard can go to the page only then. Acted on once, for a browser
    // that is really there: the message may also come from another
    // program, or come again.
    if (m_bPageReady || page_focus::PageWindow(m_pPage.get()) == nullptr) return;
    m_bPageReady = true;
    // Made at the client area the host had when it asked; it may have been
    // given its size at the login window's scale since.
    OnSized();
    if (OwnerHasThePlayer()) page_focus::FocusPage(m_pPage.get());
}

bool CDuiFormLoginBrowser::OwnerHasThePlayer() const {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    HWND active = ::GetActiveWindow();
    return owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner) &&
           (active == owner || active == m_hWnd);
}

void CDuiFormLoginBrowser::OnMoved() {
    // When the login window is restored, Wine under a window manager can
    // report the re-shown host at a place of the manager's choosing (a
    // configure event read before the manager placed its frame). The host
    // belongs at its offset, and mouse input is mapped by where Wine thinks
    // it is: put it back once this move is done.
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner == nullptr || !::IsWindowVisible(owner) || ::IsIconic(owner)) return;
    if (!::IsWindowVisible(m_hWnd)) return;
    RECT mine{}, theirs{};
    ::GetWindowRect(m_hWnd, &mine);
    ::GetWindowRect(owner, &theirs);
    const RECT belongs = PlaceOverOwner(theirs.left, theirs.top);
    if (mine.left != belongs.left || mine.top != belongs.top)
        ::PostMessageW(m_hWnd, WM_FOLLOW_OWNER, 0, 0);
}

void CDuiFormLoginBrowser::KeepOffset() {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner == nullptr || ::IsIconic(owner)) return;
    RECT theirs{};
    ::GetWindowRect(owner, &theirs);
    FollowOwner(theirs.left, theirs.top);
}

void CDuiFormLoginBrowser::OnKeyDown(WPARAM vk) {
    // The login window knows whether the page failed and is waiting for a
    // new try, which a reload key brings forward.
    if (page_focus::IsReloadKey(vk))
        ::PostMessageW(::GetWindow(m_hWnd, GW_OWNER), WM_RELOAD_PAGE, 0, 0);
}
