/*
 * Reduces client URLs to bare origins and sends the DevTools commands that delete cookies and
 * clear site storage and the HTTP cache. Replies arrive after the sending function has returned,
 * so everything a later step needs travels in the callbacks. The cookie deletion nests its two
 * steps. The site clearing keeps its list in a shared Chain that each reply picks up to send the
 * next command. A failed command is remembered but does not stop the ones after it.
 */
#include "session/site_data.h"

#include <memory>
#include <utility>

namespace engine {

namespace {

constexpr size_t kMaxUrlLength = 2048;

// Brackets and colons let IPv6 literals and ports through. Upper case is missing because OriginOf
// lowers the URL before it checks.
bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '[' ||
           c == ']' || c == ':';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One command after the other: the next goes once the one before answered.
struct Chain {
    SiteDataSendFn send;
    std::vector<std::pair<std::string, nlohmann::json>> commands;
    size_t next = 0;
    bool all_ok = true;
    std::function<void(bool)> done;
};

// Each reply callback holds the shared pointer, which keeps the chain alive between commands. With
// two distinct origins there are three commands: `next` runs from 0 to 3, and the third reply
// finds nothing left and calls `done`.
void SendNext(const std::shared_ptr<Chain>& chain) {
    if (chain->next == chain->commands.size()) {
        chain->done(chain->all_ok);
        return;
    }
    auto& [method, params] = chain->commands[chain->next++];
    chain->send(method, params, [chain](const nlohmann::json&, const nlohmann::json* error) {
        if (error != nullptr) chain->all_ok = false;
        SendNext(chain);
    });
}

}  // namespace

std::optional<std::string> OriginOf(const std::string& url) {
    if (url.size() > kMaxUrlLength) return std::nullopt;
    std::string lower;
    lower.reserve(url.size());
    for (char c : url) lower.push_back(Lower(c));
    std::string scheme;
    if (lower.rfind("https://", 0) == 0) {
        scheme = "https://";
    } else if (lower.rfind("http://", 0) == 0) {
        scheme = "http://";
    } else {
        return std::nullopt;
    }
    const size_t start = scheme.size();
    size_t end = lower.find_first_of("/?#", start);
    if (end == std::string::npos) end = lower.size();
    std::string authority = lower.substr(start, end - start);
    // Credentials before the host are never part of the origin.
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (authority.empty()) return std::nullopt;
    for (char c : authority) {
        if (!IsHostChar(c)) return std::nullopt;
    }
    return scheme + authority;
}

void DeleteAllCookies(const SiteDataSendFn& to_browser, std::function<void(int deleted)> done) {
    // Copied because the first reply sends again, when the caller's reference may be gone.
    SiteDataSendFn send = to_browser;
    send("Storage.getCookies", nlohmann::json::object(),
         [send, done](const nlohmann::json& result, const nlohmann::json* error) {
             int count = 0;
             auto cookies = result.find("cookies");
             if (error == nullptr && cookies != result.end() && cookies->is_array())
                 count = static_cast<int>(cookies->size());
             // Cleared whether or not the count came: the count only tells.
             send("Storage.clearCookies", nlohmann::json::object(),
                  [count, done](const nlohmann::json&, const nlohmann::json* error) {
                      done(error == nullptr ? count : -1);
                  });
         });
}

void ClearSiteData(const SiteDataSendFn& to_page, std::vector<std::string> origins,
                   std::function<void(bool cleared)> done) {
    auto chain = std::make_shared<Chain>();
    chain->send = to_page;
    chain->done = std::move(done);
    // Repeated origins count towards this limit. A refusal sends nothing and calls `done` before
    // this function returns.
    if (origins.size() > kMaxClearedOrigins) {
        chain->done(false);
        return;
    }
    std::vector<std::string> seen;
    for (const std::string& origin : origins) {
        bool again = false;
        for (const std::string& s : seen) again = again || s == origin;
        if (again) continue;
        seen.push_back(origin);
        chain->commands.push_back({"Storage.clearDataForOrigin",
                                   {{"origin", origin}, {"storageTypes", kClearedStorageTypes}}});
    }
    // The cache is not tied to an origin, so it is cleared once, even when `origins` is empty.
    chain->commands.push_back({"Network.clearBrowserCache", nlohmann::json::object()});
    SendNext(chain);
}

}  // namespace engine
