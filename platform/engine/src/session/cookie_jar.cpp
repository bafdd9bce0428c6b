/*
 * Keeps a copy of the browser's cookie list and carries it from one Chromium to the next. Restore
 * sends the copy in and only then goes live, which starts a timer chain of refreshes; responses
 * that set cookies trigger extra ones, and a successful read replaces the whole copy. Replies and
 * timers carry the epoch they began in and are dropped once epoch_ has moved on, which keeps an
 * old connection's answers out.
 */
#include "session/cookie_jar.h"

#include <memory>
#include <utility>

#include "base/engine_log.h"

namespace engine {

namespace {

bool IsSetCookieName(const std::string& name) {
    static constexpr char kName[] = "set-cookie";
    // sizeof counts the closing zero, hence the minus one. Equal lengths keep the index into kName
    // in range below.
    if (name.size() != sizeof(kName) - 1) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i]) return false;
    }
    return true;
}

// The scheme the cookie was set from, for the URL that recreates it.
const char* SchemeOf(const nlohmann::json& cookie) {
    const std::string source = cookie.value("sourceScheme", "");
    if (source == "Secure") return "https://";
    if (source == "NonSecure") return "http://";
    return cookie.value("secure", false) ? "https://" : "http://";
}

}  // namespace

nlohmann::json CookieParamFor(const nlohmann::json& cookie) {
    nlohmann::json param = nlohmann::json::object();
    static constexpr const char* kCopied[] = {
        "name",     "value",    "path",         "secure",     "httpOnly",
        "sameSite", "priority", "sourceScheme", "sourcePort", "partitionKey"};
    for (const char* key : kCopied) {
        auto it = cookie.find(key);
        if (it != cookie.end() && !it->is_null()) param[key] = *it;
    }
    auto expires = cookie.find("expires");
    // A session cookie gets no expiry even if the list gives a number for it.
    if (!cookie.value("session", false) && expires != cookie.end() && expires->is_number()) {
        param["expires"] = *expires;
    }
    // A leading dot marks a domain cookie. Without it, a cookie from a Secure source for
    // example.com with path /a is given by an https URL made of that host and path.
    const std::string domain = cookie.value("domain", "");
    if (!domain.empty() && domain.front() == '.') {
        param["domain"] = domain;
    } else {
        // A domain given as such would make the cookie go to subdomains too.
        param["url"] = SchemeOf(cookie) + domain + cookie.value("path", "/");
    }
    return param;
}

bool SetsCookie(const nlohmann::json& headers) {
    if (!headers.is_object()) return false;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (IsSetCookieName(it.key()) && it->is_string() &&
            !it->get_ref<const std::string&>().empty())
            return true;
    }
    return false;
}

CookieKeeper::CookieKeeper(SendFn send, PostDelayedFn post_delayed)
    : send_(std::move(send)), post_delayed_(std::move(post_delayed)) {}

void CookieKeeper::Restore(std::function<void()> done) {
    const int epoch = ++epoch_;
    live_ = false;
    refreshing_ = false;
    refresh_again_ = false;
    // After Forget, GoLive does nothing, but `done` still runs, so the caller is not left waiting.
    if (forgotten_ || cookies_.empty()) {
        GoLive(epoch);
        done();
        return;
    }
    nlohmann::json params = nlohmann::json::array();
    for (const nlohmann::json& cookie : cookies_) params.push_back(CookieParamFor(cookie));
    send_("Storage.setCookies", {{"cookies", params}},
          [this, epoch, params, done](const nlohmann::json&, const nlohmann::json* error) {
              if (epoch != epoch_) return;  // that Chromium is gone as well
              if (!error) {
                  GoLive(epoch);
                  done();
                  return;
              }
              // One cookie Chromium refuses fails the whole batch.
              RestoreOneByOne(epoch, params, done);
          });
}

// The replies share one count, and the last to arrive goes live and calls `done`, whether or not
// cookies were refused. With three cookies and one refusal, `left` runs 3, 2, 1, 0 and `failed`
// ends at 1. The params must not be empty, or no reply would come to finish the restore; Restore
// has already returned in that case.
void CookieKeeper::RestoreOneByOne(int epoch, const nlohmann::json& params,
                                   std::function<void()> done) {
    struct Count {
        size_t left, failed = 0;
    };
    auto count = std::make_shared<Count>(Count{params.size()});
    for (const nlohmann::json& param : params) {
        send_("Storage.setCookies", {{"cookies", nlohmann::json::array({param})}},
              [this, epoch, count, done](const nlohmann::json&, const nlohmann::json* error) {
                  if (epoch != epoch_) return;
                  if (error) ++count->failed;
                  if (--count->left > 0) return;
                  if (count->failed > 0) {
                      Log(L"could not restore " + std::to_wstring(count->failed) +
                          L" cookies into the restarted Chromium");
                  }
                  GoLive(epoch);
                  done();
              });
    }
}

// cookies_ is kept, as it is what the next Restore puts back. A restore still in flight never
// calls its `done`.
void CookieKeeper::OnChromiumLost() {
    ++epoch_;
    live_ = false;
    refreshing_ = false;
    refresh_again_ = false;
}

void CookieKeeper::OnResponseExtraInfo(const nlohmann::json& params) {
    auto headers = params.find("headers");
    if (headers != params.end() && SetsCookie(*headers)) Refresh();
}

void CookieKeeper::Clear() {
    cookies_ = nlohmann::json::array();
    // During a restore live_ is false and the epoch must stay as it is, or the restore's reply
    // would be dropped and `done` never called.
    if (!live_) return;
    // A new chain of refreshes whose replies the old reads' cannot pass for.
    ++epoch_;
    // The abandoned read's reply now returns before it resets this flag, so left set it would
    // block later refreshes.
    refreshing_ = false;
    refresh_again_ = false;
    GoLive(epoch_);
}

void CookieKeeper::Forget() {
    forgotten_ = true;
    ++epoch_;
    live_ = false;
    cookies_ = nlohmann::json::array();
}

void CookieKeeper::GoLive(int epoch) {
    if (forgotten_) return;
    live_ = true;
    post_delayed_([this, epoch] { OnPeriod(epoch); }, kRefreshPeriodMs);
}

void CookieKeeper::OnPeriod(int epoch) {
    // Each connection has one chain of these; a lost one's chain ends here.
    if (epoch != epoch_ || !live_) return;
    Refresh();
    post_delayed_([this, epoch] { OnPeriod(epoch); }, kRefreshPeriodMs);
}

// At most one read is in flight per epoch: three calls during a read lead to just one more read
// after it.
void CookieKeeper::Refresh() {
    if (!live_) return;
    if (refreshing_) {
        // The store may have changed after the read in flight was answered.
        refresh_again_ = true;
        return;
    }
    refreshing_ = true;
    const int epoch = epoch_;
    send_("Storage.getCookies", nlohmann::json::object(),
          [this, epoch](const nlohmann::json& result, const nlohmann::json* error) {
              OnCookies(epoch, result, error);
          });
}

void CookieKeeper::OnCookies(int epoch, const nlohmann::json& result, const nlohmann::json* error) {
    if (epoch != epoch_) return;
    // Cleared before the Refresh below, which would otherwise only set refresh_again_ once more
    // and send nothing.
    refreshing_ = false;
    auto cookies = result.find("cookies");
    // A failed read leaves the previous copy in place.
    if (error || cookies == result.end() || !cookies->is_array()) {
        Log(L"the cookie copy was not refreshed");
    } else {
        cookies_ = *cookies;
    }
    if (refresh_again_) {
        refresh_again_ = false;
        Refresh();
    }
}

}  // namespace engine
