// A browser's downloads. Chromium saves every download, with no bubble and
// no question, into a staging folder of the engine's under a name of its
// own (Browser.setDownloadBehavior, download_files.h); the browser hears of
// each download of its frames (Browser.downloadWillBegin, then
// Browser.downloadProgress) and decides. One it lets go on is moved into
// the player's Downloads folder once complete; one it refuses is cancelled
// (Browser.cancelDownload) and, should it complete all the same (a small
// file is done before the cancel comes), removed. The client's
// CefDownloadHandler may refuse a download, and the engine refuses what a
// page must not do:
//   - files that run when opened (programs, scripts, shortcuts), which a
//     page has no business putting beside the player's own files;
//   - more than kMaxPerMinute downloads a minute, or kMaxInFlight at once;
//   - a file over kMaxBytes.
// The client hears each download's start and end (complete or cancelled)
// through OnDownloadUpdated. Engine thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "session/page_session.h"

namespace engine {

// Whether a file of this name runs when the player opens it (by its
// extension, as Windows would see it: trailing dots and spaces dropped).
bool IsRunnableFileName(const std::string& name);

class PageDownloads {
public:
    static constexpr int kMaxPerMinute = 10;
    static constexpr int kMaxInFlight = 3;
    static constexpr int64_t kMaxBytes = int64_t(512) << 20;

    explicit PageDownloads(PageSession& session) : session_(session) {}
    PageDownloads(const PageDownloads&) = delete;
    PageDownloads& operator=(const PageDownloads&) = delete;

    // Browser.downloadWillBegin of one of the browser's frames.
    void OnWillBegin(const nlohmann::json& params);
    // Browser.downloadProgress of a download begun here; false once the
    // browser is done with it (ended, or never its own).
    bool OnProgress(const nlohmann::json& params);
    // Downloads under way now.
    size_t InFlight() const { return downloads_.size(); }
    // Refused downloads whose file is removed should it come, at most.
    static constexpr size_t kMaxRefusedKept = 64;

private:
    struct Download {
        uint32_t id = 0;
        std::string url, suggested;
        int64_t received = 0, total = -1;
    };
    enum class End { kComplete, kCanceled };

    // Why a download that begins is refused; null when it may go on.
    const wchar_t* Refusal(const std::string& url, const std::string& suggested);
    void Refuse(const std::string& guid, const Download& d, const wchar_t* why);
    void Finish(const std::string& guid, End end, const std::string& chromium_path);
    void Tell(const Download& d, bool in_progress, bool complete, const std::wstring& path) const;

    PageSession& session_;
    std::map<std::string, Download> downloads_;  // under way, by Chromium's guid
    std::deque<std::string> refused_;            // guids of the newest refused ones
    ULONGLONG window_start_ = 0;
    int begun_in_window_ = 0;
    bool flood_logged_ = false;
};

}  // namespace engine
