// What every browser of the client shares: the cookie store and what the
// sites keep in the browser. Both calls return at once; their callbacks run
// on the engine's UI thread once Chromium has answered.
#pragma once

#include <vector>

#include "engine/cef_base.h"
#include "engine/cef_browser.h"

class CefDeleteCookiesCallback : public virtual CefBase {
public:
    // How many cookies went; -1 when the store could not be cleared.
    virtual void OnComplete(int num_deleted) = 0;
};

class CefClearDataCallback : public virtual CefBase {
public:
    // Whether all of it went.
    virtual void OnComplete(bool cleared) = 0;
};

class CefCookieManager : public virtual CefBase {
public:
    // The store every browser shares; null before CefInitialize and after
    // CefShutdown.
    static CefRefPtr<CefCookieManager> GetGlobalManager();

    // Deletes cookies. Empty `url` and `cookie_name` delete every cookie of
    // every site, and the engine's own copy of them (the one it keeps
    // against a Chromium that dies) with them; that is the one deletion the
    // engine does, and any other is refused (false, nothing deleted).
    // False too when the engine is not running. `callback` may be null.
    virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                               CefRefPtr<CefDeleteCookiesCallback> callback) = 0;
};

// Per-browser context: CreateBrowser is always passed null (the shared
// default, which GetGlobalContext is).
class CefRequestContext : public virtual CefBase {
public:
    // Null before CefInitialize and after CefShutdown.
    static CefRefPtr<CefRequestContext> GetGlobalContext();

    // Clears what the sites of `urls` (their origins: scheme, host and port;
    // at most 8, http or https) keep in the browser: local and session
    // storage, IndexedDB, Cache Storage, service workers, file systems and
    // their cookies; and the HTTP cache of every site. It takes an open
    // browser's page to do it: with none, nothing is cleared. `callback`
    // may be null.
    virtual void ClearSiteData(const std::vector<CefString>& urls,
                               CefRefPtr<CefClearDataCallback> callback) = 0;
};
