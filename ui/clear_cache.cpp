/*
 * Adds the system menu item and carries out its action on the client's browser.
 */
#include "ui/clear_cache.h"

#include "browser/client_log.h"
#include "engine/cef_browser.h"
#include "ui/system_menu.h"

namespace clear_cache {

void AddToSystemMenu(HWND window) {
    system_menu::AddItem(window, kSysCommandId, L"Cl&ear cache and reload");
}

void Run(SimpleHandler* client) {
    CefRefPtr<CefBrowser> browser = client != nullptr ? client->GetBrowser() : nullptr;
    // A null client and one without a browser both stop here, before anything is logged.
    if (!browser) return;
    ClientLog(L"the cache is cleared and the game page reloaded");
    browser->GetHost()->ClearCacheAndReload();
}

}  // namespace clear_cache
