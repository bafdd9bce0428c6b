// The engine's own copy of Chromium's cookies, so that a Chromium that dies
// takes none with it. Chromium writes its cookie store to disk lazily (up to
// half a minute after a change), and a killed Chromium loses what it had not
// written yet, the game's session cookie among it. The copy is refreshed soon
// after every response that sets a cookie and every few seconds for cookies
// set by script, and put back into the next Chromium before any page of it
// navigates.
//
// Cookies are secrets: the copy lives in memory only, is never written
// anywhere and never logged (failures are logged as counts).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// The Storage.setCookies entry that recreates `cookie`, one of the cookies
// Storage.getCookies lists: a host-only cookie stays host-only (it is given
// by URL, not by domain), a session cookie stays one (no expiry).
nlohmann::json CookieParamFor(const nlohmann::json& cookie);

// Whether the raw response headers of Network.responseReceivedExtraInfo
// (header name to value) set a cookie.
bool SetsCookie(const nlohmann::json& headers);

class CookieKeeper {
public:
    using Reply = std::function<void(const nlohmann::json& result, const nlohmann::json* error)>;
    // Sends a command on the browser session; the reply comes later, never
    // inside the call.
    using SendFn = std::function<void(const std::string& method, nlohmann::json params, Reply)>;
    using PostDelayedFn = std::function<void(std::function<void()> task, DWORD delay_ms)>;

    static constexpr DWORD kRefreshPeriodMs = 5000;

    CookieKeeper(SendFn send, PostDelayedFn post_delayed);

    // A Chromium is connected: puts the copy into it, then calls `done`, at
    // once when there is nothing to put back. Until then the copy is not
    // refreshed from it, so a fresh store cannot wipe the copy.
    void Restore(std::function<void()> done);
    // The Chromium went away: nothing more is read from it, and replies
    // still on their way from it are dropped.
    void OnChromiumLost();
    // Network.responseReceivedExtraInfo of any page: refreshes the copy when
    // the response set a cookie.
    void OnResponseExtraInfo(const nlohmann::json& params);
    // The player signed out: drops the copy, and any read of the store
    // still on its way (it may hold what was just deleted); the copy is
    // refreshed on as before. A restore already sent is not taken back.
    void Clear();
    // Shutdown: drops the copy and stops refreshing.
    void Forget();

    size_t Count() const { return cookies_.size(); }

private:
    void GoLive(int epoch);
    void OnPeriod(int epoch);
    void Refresh();
    void OnCookies(int epoch, const nlohmann::json& result, const nlohmann::json* error);
    void RestoreOneByOne(int epoch, const nlohmann::json& params, std::function<void()> done);

    SendFn send_;
    PostDelayedFn post_delayed_;
    nlohmann::json cookies_ = nlohmann::json::array();
    int epoch_ = 0;      // one per Chromium connection; replies carry theirs
    bool live_ = false;  // restored into the Chromium connected now
    bool forgotten_ = false;
    bool refreshing_ = false;
    bool refresh_again_ = false;
};

}  // namespace engine
