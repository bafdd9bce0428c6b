/*
 * Hosts the login page as a child browser filling kBrowserRect, and keeps this window at a fixed
 * offset from its owner's top-left corner.
 */
#include "ui/form_login_browser.h"

#include "browser/simple_handler.h"
#include "engine/cef_browser.h"
#include "ui/start_url.h"

DUI_BEGIN_MESSAGE_MAP(CDuiFormLoginBrowser, CNotifyPump)
DUI_ON_MSGTYPE(L"click", CDuiFormLoginBrowser::OnClick)
DUI_END_MESSAGE_MAP()

void CDuiFormLoginBrowser::InitWindow() {
    CefBrowserSettings settings;
    settings.file_access_from_file_urls = STATE_ENABLED;
    settings.local_storage = STATE_ENABLED;

    CefWindowInfo info;
    info.SetAsChild(m_hWnd, kBrowserRect);

    CefString url(kStartUrl);
    // Creation is asynchronous, so g_login_handler may have no browser yet when this returns.
    CefBrowserHost::CreateBrowser(info, g_login_handler.get(), url, settings, nullptr);
}

LRESULT CDuiFormLoginBrowser::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    const LRESULT lRes = WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    // The page's browser takes the keyboard; keys reaching the host itself
    // are consumed once the toolkit has seen them.
    if (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) return 0;
    return lRes;
}

// Takes the owner's top-left corner in screen coordinates, again on each move of the login window;
// SWP_NOSIZE makes the zero width and height ignored.
void CDuiFormLoginBrowser::FollowOwner(int left, int top) {
    ::SetWindowPos(m_hWnd, nullptr, left + kOffsetX, top + kOffsetY, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
