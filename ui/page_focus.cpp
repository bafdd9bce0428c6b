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

bool FocusPage(SimpleHandler* client) {
    HWND page = PageWindow(client);
    if (page == nullptr || !::IsWindow(page)) return false;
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
    return vk == 'R' && (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

}  // namespace page_focus
