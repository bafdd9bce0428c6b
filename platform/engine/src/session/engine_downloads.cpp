// Downloads as the engine keeps them: Chromium saves every download into a
// staging folder of the engine's and reports it on the browser session;
// each report goes to the browser whose frame started the download, which
// decides on it and moves what it takes into the player's Downloads folder
// (the Windows known folder, not Chromium's own idea of one;
// session/page_downloads.h).
#include "base/engine_log.h"
#include "chromium/host_system.h"
#include "session/browser_impl.h"
#include "session/engine_core.h"
#include "win32/log.h"
#include "win32/text.h"
#include "win32/wine.h"

namespace engine {

namespace {

// Downloads the engine follows at once, at most: each browser has few under
// way (PageDownloads::kMaxInFlight); one Chromium never ends is forgotten
// first.
constexpr size_t kMaxFollowed = 256;

}  // namespace

void Engine::FindDownloadsFolder() {
    const std::wstring folder = engine::DownloadsFolder();
    if (folder.empty()) return;
    // Chromium saves into a folder of the engine's own, beside nothing of
    // the player's; each download is moved on from there once the browser
    // has decided on it (page_downloads.h).
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, temp);
    const std::wstring staging =
        std::wstring(temp, n > 0 && n < MAX_PATH ? n : 0) + L"tessarind-downloads";
    ::CreateDirectoryW(staging.c_str(), nullptr);
    downloads_for_chromium_ = ChromiumFilePath(folder);
    staging_for_chromium_ = ChromiumFilePath(staging);
    if (staging_for_chromium_.empty() ||
        ::GetFileAttributesW(staging.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Log(L"no staging folder for downloads at " + staging);
        return;
    }
    downloads_folder_ = folder;
}

void Engine::SetDownloadBehavior() {
    if (downloads_folder_.empty()) {
        Log(L"no Downloads folder: pages download nothing");
        Send("Browser.setDownloadBehavior", {{"behavior", "deny"}}, "");
        return;
    }
    Send("Browser.setDownloadBehavior",
         {{"behavior", "allowAndName"},
          {"downloadPath", staging_for_chromium_},
          {"eventsEnabled", true}},
         "");
}

void Engine::OnDownloadWillBegin(const nlohmann::json& params) {
    const std::string frame = params.value("frameId", "");
    const std::string guid = params.value("guid", "");
    std::vector<CefRefPtr<BrowserImpl>> browsers = browsers_;
    for (auto& b : browsers) {
        if (!b->HasFrame(frame)) continue;
        if (downloads_.size() >= kMaxFollowed) downloads_.pop_front();
        downloads_.emplace_back(guid, b.get());
        b->OnDownloadWillBegin(params);
        return;
    }
    // No browser's: a frame already gone. Nobody could decide on it.
    Send("Browser.cancelDownload", {{"guid", guid}}, "");
}

void Engine::OnDownloadProgress(const nlohmann::json& params) {
    const std::string guid = params.value("guid", "");
    for (auto it = downloads_.begin(); it != downloads_.end(); ++it) {
        if (it->first != guid) continue;
        CefRefPtr<BrowserImpl> keep(it->second);
        if (!keep->OnDownloadProgress(params)) {
            // Found again: the call may have changed the list.
            for (auto at = downloads_.begin(); at != downloads_.end(); ++at) {
                if (at->first == guid) {
                    downloads_.erase(at);
                    break;
                }
            }
        }
        return;
    }
}

void Engine::ForgetDownloadsOf(BrowserImpl* browser) {
    for (auto it = downloads_.begin(); it != downloads_.end();)
        it = it->second == browser ? downloads_.erase(it) : std::next(it);
}

std::string Engine::ChromiumFilePath(const std::wstring& windows_path) const {
    if (windows_path.empty()) return {};
    return win32::Narrow(win32::RunningUnderWine() ? ToUnixPath(windows_path) : windows_path);
}

std::wstring Engine::WindowsFilePath(const std::string& chromium_path) const {
    if (chromium_path.empty()) return {};
    return win32::RunningUnderWine() ? ToWindowsPath(chromium_path) : win32::Widen(chromium_path);
}

}  // namespace engine
