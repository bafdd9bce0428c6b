// The shared cookie store and request context of the engine API
// (cef_request_context.h): each call goes to the engine thread, where the
// engine core does the DevTools work (site_data.*) and keeps its cookie copy
// in step.
#include <string>
#include <utility>
#include <vector>

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "engine/cef_request_context.h"
#include "session/engine_core.h"
#include "session/site_data.h"

namespace engine {

namespace {

bool EngineRunning() { return Engine::Get().IsInitialized() && !Engine::Get().IsShutDown(); }

class CookieManagerImpl final : public CefCookieManager {
public:
    bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override {
        if (!url.empty() || !cookie_name.empty()) {
            Log(L"only every cookie at once is deleted: a deletion by address or name refused");
            return false;
        }
        if (!EngineRunning()) return false;
        return PostEngineTask([callback] {
            Engine::Get().DeleteAllCookies([callback](int deleted) {
                if (deleted < 0) Log(L"the cookie store was not cleared");
                if (callback) callback->OnComplete(deleted);
            });
        });
    }

private:
    IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

class RequestContextImpl final : public CefRequestContext {
public:
    void ClearSiteData(const std::vector<CefString>& urls,
                       CefRefPtr<CefClearDataCallback> callback) override {
        std::vector<std::string> origins;
        bool refused = urls.size() > kMaxClearedOrigins;
        for (size_t i = 0; i < urls.size() && !refused; ++i) {
            std::optional<std::string> origin = OriginOf(urls[i].ToString());
            if (origin) {
                origins.push_back(std::move(*origin));
            } else {
                refused = true;
            }
        }
        const auto answer = [callback](bool cleared) {
            if (!cleared) Log(L"the sites' stored data was not all cleared");
            if (callback) callback->OnComplete(cleared);
        };
        if (refused || !EngineRunning() ||
            !PostEngineTask([origins, answer] { Engine::Get().ClearSiteData(origins, answer); })) {
            if (refused) Log(L"site data asked to be cleared for addresses that are no sites'");
            // Never inside the call, as when the engine answers.
            if (!PostEngineTask([answer] { answer(false); })) answer(false);
        }
    }

private:
    IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace

void Engine::DeleteAllCookies(std::function<void(int deleted)> done) {
    // The copy goes first, so a refresh read before the store was cleared
    // cannot bring a cookie back; and again once it is cleared, for a read
    // answered in between.
    cookies_.Clear();
    engine::DeleteAllCookies(
        [this](const std::string& method, nlohmann::json params, SiteDataReply reply) {
            Send(method, std::move(params), std::string(), std::move(reply));
        },
        [this, done](int deleted) {
            cookies_.Clear();
            done(deleted);
        });
}

void Engine::ClearSiteData(std::vector<std::string> origins, std::function<void(bool)> done) {
    // Chromium clears a site's storage and the cache only for a page's
    // session; any page of the client's will do, the store being shared.
    if (sessions_.empty()) {
        Log(L"no page to clear the sites' stored data through");
        done(false);
        return;
    }
    const std::string session = sessions_.begin()->first;
    engine::ClearSiteData(
        [this, session](const std::string& method, nlohmann::json params, SiteDataReply reply) {
            Send(method, std::move(params), session, std::move(reply));
        },
        std::move(origins), std::move(done));
}

}  // namespace engine

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() {
    if (!engine::EngineRunning()) return nullptr;
    static CefRefPtr<CefCookieManager> manager(new engine::CookieManagerImpl());
    return manager;
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
    if (!engine::EngineRunning()) return nullptr;
    static CefRefPtr<CefRequestContext> context(new engine::RequestContextImpl());
    return context;
}
