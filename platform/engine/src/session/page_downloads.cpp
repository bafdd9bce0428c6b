/*
 * Decides what becomes of each download a page begins, and reports it to the client. A begin event
 * is checked against the page's limits, the file's name and the client's handler; one that passes
 * is held in a map by guid, one that fails is cancelled and its guid remembered. Progress events
 * look a guid up in the map first and among the remembered refusals second, so a refused file that
 * completes anyway is still recognised and deleted. A finished download leaves the map before its
 * file is moved and the client told.
 */
#include "session/page_downloads.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "base/engine_log.h"
#include "session/download_files.h"
#include "win32/text.h"

namespace engine {

namespace {

constexpr ULONGLONG kWindowMs = 60000;

// Files Windows runs, or hands to something that runs them, when opened.
constexpr const char* kRunnableExtensions[] = {
    "exe",         "com",
    "bat",         "cmd",
    "scr",         "pif",
    "msi",         "msp",
    "mst",         "msc",
    "cpl",         "hta",
    "jar",         "js",
    "jse",         "vb",
    "vbs",         "vbe",
    "ws",          "wsf",
    "wsh",         "wsc",
    "ps1",         "psm1",
    "psd1",        "lnk",
    "url",         "scf",
    "reg",         "inf",
    "dll",         "sys",
    "ocx",         "chm",
    "gadget",      "appx",
    "msix",        "appref-ms",
    "application", "iso",
    "img",         "vhd",
    "vhdx",        "library-ms",
    "search-ms",   "settingcontent-ms",
};

// One counter serves the whole process, so two browsers never share a running id; a refused
// download uses one up too.
uint32_t NextDownloadId() {
    static std::atomic<uint32_t> next{1};
    return next++;
}

// One report of a download, as the client gets it.
class DownloadItemImpl final : public CefDownloadItem {
public:
    // A snapshot: the values are copied in and const, so an item the client keeps does not change
    // with later progress.
    DownloadItemImpl(uint32_t id, std::string url, std::string suggested, std::wstring path,
                     bool in_progress, bool complete, int64_t received, int64_t total)
        : id_(id),
          url_(std::move(url)),
          suggested_(std::move(suggested)),
          path_(std::move(path)),
          in_progress_(in_progress),
          complete_(complete),
          received_(received),
          total_(total) {}

    uint32_t GetId() override { return id_; }
    CefString GetURL() override { return CefString(url_); }
    CefString GetSuggestedFileName() override { return CefString(suggested_); }
    CefString GetFullPath() override { return CefString(path_); }
    bool IsInProgress() override { return in_progress_; }
    bool IsComplete() override { return complete_; }
    // Derived, not stored: a refused download, told with both flags false, reads as cancelled
    // here.
    bool IsCanceled() override { return !in_progress_ && !complete_; }
    int64_t GetReceivedBytes() override { return received_; }
    int64_t GetTotalBytes() override { return total_; }

private:
    const uint32_t id_;
    const std::string url_, suggested_;
    const std::wstring path_;
    const bool in_progress_, complete_;
    const int64_t received_, total_;
    IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

// Read through double, so a number written with a fraction or exponent is taken too; a missing or
// non-numeric value gives the fallback.
int64_t Bytes(const nlohmann::json& params, const char* key, int64_t fallback) {
    const auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return fallback;
    return static_cast<int64_t>(it->get<double>());
}

}  // namespace

bool IsRunnableFileName(const std::string& name) {
    std::string trimmed = name;
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
    // Only the last extension counts: "photo.jpg.EXE. " is trimmed to "photo.jpg.EXE" and gives
    // "exe", while "a.exe.txt" gives "txt".
    const size_t dot = trimmed.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = trimmed.substr(dot + 1);
    // The cast to unsigned char is needed: tolower is undefined for the negative values a plain
    // char may hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::any_of(std::begin(kRunnableExtensions), std::end(kRunnableExtensions),
                       [&](const char* known) { return ext == known; });
}

void PageDownloads::OnWillBegin(const nlohmann::json& params) {
    const std::string guid = params.value("guid", "");
    if (guid.empty() || downloads_.count(guid)) return;
    Download d;
    d.id = NextDownloadId();
    d.url = params.value("url", "");
    d.suggested = params.value("suggestedFilename", "");
    // This call also counts the download towards the minute's limit, so it must run just once for
    // each one that begins.
    if (const wchar_t* why = Refusal(d.url, d.suggested)) {
        Refuse(guid, d, why);
        return;
    }
    // Stored before the client hears of it, so InFlight already counts it during that call.
    downloads_[guid] = d;
    Tell(d, true, false, std::wstring());
}

// The client is asked last, only about downloads that pass the engine's own checks. The reasons
// are string literals, so the returned pointer stays valid.
const wchar_t* PageDownloads::Refusal(const std::string& url, const std::string& suggested) {
    // Counted before anything else: refused downloads are a flood too.
    const ULONGLONG now = session_.engine().Now();
    // The window is fixed, not sliding: it restarts with the first download that begins 60000 ms
    // or more after its start.
    if (now - window_start_ >= kWindowMs) {
        window_start_ = now;
        begun_in_window_ = 0;
        flood_logged_ = false;
    }
    // Counted before comparing: the 10th download makes 10 > 10 and passes, the 11th is refused.
    if (++begun_in_window_ > kMaxPerMinute) return L"more downloads than a page may start a minute";
    // The new download is not in the map yet, so with three under way the fourth is refused.
    if (static_cast<int>(downloads_.size()) >= kMaxInFlight)
        return L"more downloads at once than a page may have";
    // Judged by the name the file would get, not by what the page wrote.
    if (IsRunnableFileName(win32::Narrow(SafeDownloadName(win32::Widen(suggested)))))
        return L"a file that runs when opened";
    CefRefPtr<CefClient> client = session_.client();
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (!handler) return L"this page downloads nothing";
    if (!handler->CanDownload(session_.browser(), CefString(url), CefString(suggested)))
        return L"the client refused it";
    return nullptr;
}

void PageDownloads::Refuse(const std::string& guid, const Download& d, const wchar_t* why) {
    session_.SendToBrowser("Browser.cancelDownload", {{"guid", guid}});
    // The oldest guid makes room once 64 are kept.
    if (refused_.size() >= kMaxRefusedKept) refused_.pop_front();
    refused_.push_back(guid);
    // A flood is logged once a minute, not once a download; past the
    // limit the client hears of no more refusals either.
    if (begun_in_window_ > kMaxPerMinute) {
        // The 11th download of a window is still logged and told; from the 12th on this returns,
        // until a new window clears the flag.
        if (flood_logged_) return;
        flood_logged_ = true;
    }
    Log(std::wstring(L"download refused (") + why + L"): " +
        win32::Widen(d.suggested.substr(0, 200)));
    Tell(d, false, false, std::wstring());
}

bool PageDownloads::OnProgress(const nlohmann::json& params) {
    const std::string guid = params.value("guid", "");
    auto it = downloads_.find(guid);
    if (it == downloads_.end()) {
        const auto refused = std::find(refused_.begin(), refused_.end(), guid);
        if (refused == refused_.end()) return false;
        const std::string state = params.value("state", "inProgress");
        if (state == "completed") {
            // Done before the cancel came: the file goes.
            const std::wstring staged =
                session_.engine().WindowsFilePath(params.value("filePath", ""));
            if (!staged.empty()) ::DeleteFileW(staged.c_str());
        }
        // Erased only at an end state, since progress may still arrive between the cancel and its
        // effect; until then the caller gets true.
        if (state == "completed" || state == "canceled") refused_.erase(refused);
        return state != "completed" && state != "canceled";
    }
    // This reference dies when Finish erases the entry, so each branch that calls Finish returns
    // at once.
    Download& d = it->second;
    d.received = std::max<int64_t>(0, Bytes(params, "receivedBytes", d.received));
    const int64_t total = Bytes(params, "totalBytes", 0);
    // A missing or zero total becomes -1, meaning unknown.
    d.total = total > 0 ? total : -1;
    const std::string state = params.value("state", "inProgress");
    if (state == "completed") {
        Finish(guid, End::kComplete, params.value("filePath", ""));
        return false;
    }
    if (state == "canceled") {
        Finish(guid, End::kCanceled, std::string());
        return false;
    }
    // Both are checked because the total may be unknown (-1); then only the received bytes show
    // the size. Exactly 536870912 bytes still passes.
    if (d.received > kMaxBytes || d.total > kMaxBytes) {
        session_.SendToBrowser("Browser.cancelDownload", {{"guid", guid}});
        Log(L"download stopped (bigger than a page may download): " +
            win32::Widen(d.suggested.substr(0, 200)));
        Finish(guid, End::kCanceled, std::string());
        return false;
    }
    return true;
}

void PageDownloads::Finish(const std::string& guid, End end, const std::string& chromium_path) {
    auto it = downloads_.find(guid);
    if (it == downloads_.end()) return;
    // A copy, because the erase below destroys the entry and the report still needs it.
    const Download d = it->second;
    downloads_.erase(it);
    std::wstring path;
    if (end == End::kComplete) {
        // Chromium named the file after its guid: it gets the page's name,
        // made safe, in the player's Downloads folder.
        const std::wstring staged = session_.engine().WindowsFilePath(chromium_path);
        const std::wstring folder = session_.engine().DownloadsFolder();
        if (!staged.empty() && !folder.empty())
            path = MoveIntoFolder(staged, folder, SafeDownloadName(win32::Widen(d.suggested)));
        else if (!staged.empty())
            ::DeleteFileW(staged.c_str());
        // Without a final path there is no file to offer, so a completed download whose move
        // failed is reported as cancelled.
        if (path.empty()) end = End::kCanceled;
    }
    Tell(d, false, end == End::kComplete, path);
}

void PageDownloads::Tell(const Download& d, bool in_progress, bool complete,
                         const std::wstring& path) const {
    CefRefPtr<CefClient> client = session_.client();
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (!handler) return;
    // A complete item never shows a total below what was received: total -1 with 5000 received is
    // told as 5000. Otherwise -1 is passed on as it is.
    CefRefPtr<CefDownloadItem> item =
        new DownloadItemImpl(d.id, d.url, d.suggested, path, in_progress, complete, d.received,
                             complete ? std::max(d.total, d.received) : d.total);
    handler->OnDownloadUpdated(session_.browser(), item);
}

}  // namespace engine
