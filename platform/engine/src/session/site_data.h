// The DevTools work of signing a player out: every cookie of the shared
// store deleted, and what the named sites keep in the browser (their
// storage) and every site's HTTP cache cleared. Pure: it sends through the
// functions it is given, so its order and its answers are tested against a
// fake peer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// The storage types Storage.clearDataForOrigin is given: all a site keeps
// for itself (its cookies too), but not the shader cache, which is the GPU's
// compiled programs and holds nothing of the player's, nor interest groups,
// which are the ad auctions' and not the site's own store.
inline constexpr char kClearedStorageTypes[] =
    "cookies,file_systems,indexeddb,local_storage,websql,service_workers,cache_storage,"
    "shared_storage,storage_buckets";

// At most this many origins are cleared by one request; more are refused.
inline constexpr size_t kMaxClearedOrigins = 8;

// The origin ("scheme://host[:port]", lower case) of an http or https URL
// the client names; none for anything else, for a URL of more than 2048
// characters, or a host with characters a host name or IP literal has not.
std::optional<std::string> OriginOf(const std::string& url);

using SiteDataReply =
    std::function<void(const nlohmann::json& result, const nlohmann::json* error)>;
// Sends a command; the reply comes later, never inside the call.
using SiteDataSendFn =
    std::function<void(const std::string& method, nlohmann::json params, SiteDataReply)>;

// Deletes every cookie of the shared store (browser-level Storage commands):
// the count read first, then the store cleared. `done` gets the count, or
// -1 when Chromium did not clear it.
void DeleteAllCookies(const SiteDataSendFn& to_browser, std::function<void(int deleted)> done);

// Clears what each of `origins` keeps and the HTTP cache, through a page's
// session (Chromium answers these only there), one command after the other.
// `done` gets whether every command succeeded; every command is sent even
// when one fails.
void ClearSiteData(const SiteDataSendFn& to_page, std::vector<std::string> origins,
                   std::function<void(bool cleared)> done);

}  // namespace engine
