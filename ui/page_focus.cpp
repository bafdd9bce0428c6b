/*
 * Finds the browser window behind a client and gives it the keyboard, or gives it to the dialog
 * that blocks it. FocusPage goes through PageWindow and then OpenPageDialog; a missing client,
 * browser or host ends in null or false.
 */
#include "ui/page_focus.h"

#include "engine/cef_browser.h"

namespace page_focus {

HWND PageWindow(SimpleHandler* client) {
    if (client == nullptr) return nullptr;
    CefRefPtr<CefBrowser> browser = client->GetBrowser();
    if (!browser) return nullptr;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    return host ? host->GetWindowHandle() : nullptr;
}

namespace {

struct DialogSearch {
    HWND owner;
    HWND found;
};

// Returning TRUE continues the enumeration; FALSE stops it at the first match. "#32770" is the
// system's dialog class.
BOOL CALLBACK FindOwnedDialog(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<DialogSearch*>(lp);
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, ARRAYSIZE(cls));
    if (::GetWindow(w, GW_OWNER) != s->owner || !::IsWindowVisible(w) || !::IsWindowEnabled(w) ||
        ::lstrcmpW(cls, L"#32770") != 0)
        return TRUE;
    s->found = w;
    return FALSE;
}

}  // namespace

HWND OpenPageDialog(HWND page) {
    HWND top = ::GetAncestor(page, GA_ROOT);
    // An enabled top-level window has no modal dialog over it, which spares the search.
    if (top == nullptr || ::IsWindowEnabled(top)) return nullptr;
    DialogSearch search{top, nullptr};
    ::EnumWindows(&FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool FocusPage(SimpleHandler* client) {
    HWND page = PageWindow(client);
    if (page == nullptr || !::IsWindow(page)) return false;
    // Looked for first, since focus set on the page would bypass the dialog awaiting an answer.
    if (HWND dialog = OpenPageDialog(page)) {
        ::SetForegroundWindow(dialog);
        return true;
    }
    if (::GetFocus() != page) ::SetFocus(page);
    return true;
}

bool ReloadPage(SimpleHandler* client) {
    if (client == nullptr) return false;
    CefRefPtr<CefBrowser> browser = client->GetBrowser();
    if (!browser) return false;
    browser->Reload();
    return true;
}

bool IsReloadKey(WPARAM vk) {
    if (vk == VK_F5) return true;
    // The high bit means Ctrl is held down.
    return vk == 'R' && (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

}  // namespace page_focus
