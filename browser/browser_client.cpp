#include "browser/browser_client.h"
#include "browser/client_log.h"

#include "browser/download_notice.h"
#include "browser/error_page.h"
#include "browser/game_entry.h"
#include "browser/popup_url.h"
#include "browser/window_channel.h"

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

// Its constructor only keeps a reference to the channel: safe whatever
// order the translation units are initialised in.
const CefRefPtr<SimpleHandler> g_login_handler =
    new SimpleHandler(browser::PageRole::kLoginPage, g_window_channel);

namespace {

// Engine callbacks must not let an exception reach the engine: they log it
// where a maintainer will look and carry on with the callback's default.
void LogCallbackFailure(const wchar_t* callback) noexcept {
    ClientLog(std::wstring(L"SimpleHandler::") + callback + L" failed with an exception");
}

// The address of the page that asked, for a debug line: the asking frame's,
// else the main frame's.
std::wstring PageAddress(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefFrame>& frame) {
    CefRefPtr<CefFrame> page = frame;
    if (!page && browser) page = browser->GetMainFrame();
    return page ? page->GetURL().ToWString() : std::wstring();
}

}  // namespace

CefRefPtr<CefBrowser> SimpleHandler::GetBrowser() {
    std::lock_guard<std::mutex> lock(browser_list_lock_);
    if (browser_list_.empty()) return nullptr;
    return browser_list_.front();
}

void SimpleHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    try {
        CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
        const HWND window = host ? host->GetWindowHandle() : nullptr;
        {
            // The reference was taken by the by-value parameter; the lock
            // covers the append and the mute, which SetAudioMuted changes
            // under it.
            std::lock_guard<std::mutex> lock(browser_list_lock_);
            if (host && muted_) host->SetAudioMuted(true);
            browser_list_.push_back(std::move(browser));
        }
        // Listed first: the window that hears of it finds it here.
        browser::WindowChannel::PostBrowserReady(window);
    } catch (...) {
        LogCallbackFailure(L"OnAfterCreated");
    }
}

void SimpleHandler::SetAudioMuted(bool muted) {
    std::lock_guard<std::mutex> lock(browser_list_lock_);
    muted_ = muted;
    // Each browser is told (it only posts to the engine); one still to come
    // is told as it is listed.
    for (const CefRefPtr<CefBrowser>& browser : browser_list_) {
        if (CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr)
            host->SetAudioMuted(muted);
    }
}

bool SimpleHandler::DoClose(CefRefPtr<CefBrowser> browser) { return false; }

void SimpleHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    try {
        // The removed entry moves here so that its reference is dropped
        // after the lock has been released.
        std::list<CefRefPtr<CefBrowser>> removed;
        bool now_empty = false;
        {
            std::lock_guard<std::mutex> lock(browser_list_lock_);
            for (auto it = browser_list_.begin(); it != browser_list_.end(); ++it) {
                if (*it && (*it)->IsSame(browser)) {
                    removed.splice(removed.end(), browser_list_, it);
                    break;
                }
            }
            now_empty = browser_list_.empty();
        }
        removed.clear();
        if (now_empty) CefQuitMessageLoop();
    } catch (...) {
        LogCallbackFailure(L"OnBeforeClose");
    }
}

bool SimpleHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, bool is_redirect) {
    try {
        // The request's own URL: the frame still shows the old address.
        std::wstring url = request ? request->GetURL().ToWString() : std::wstring();
        if (!browser::IsGameEntryUrl(url)) return false;
        // Synchronous: the login window handles it on the main thread while
        // this thread waits, and may call back into this client.
        const bool told = channel_.SendEnterGame(url, role_);
        // The game window loads the game; the hidden login page must not
        // request it as well, or a one-time link or a one-session-per-account
        // game breaks. The game page's own marker navigations go on, and so
        // does everything when there was no login window to open the game.
        return told && role_ == browser::PageRole::kLoginPage;
    } catch (...) {
        LogCallbackFailure(L"OnBeforeBrowse");
    }
    return false;
}

bool SimpleHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& target_url, const CefString& target_frame_name,
                                  cef_window_open_disposition_t target_disposition,
                                  bool user_gesture, const CefPopupFeatures& popupFeatures,
                                  CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                  CefBrowserSettings& settings, bool* no_javascript_access) {
    try {
        const std::wstring target = target_url.ToWString();
        // The engine says whether the player's own click or key in this
        // page asked for it (and only once per click or key): a page opens
        // nothing in the player's web browser by itself, in full screen or
        // not.
        if (!user_gesture) {
            ClientLog(L"pop-up without the player's click or key dropped: page " +
                      browser::AddressForLog(PageAddress(browser, frame)) + L" asked for " +
                      browser::AddressForLog(target));
        } else if (auto safe_url = browser::MakeShellSafeUrl(target)) {
            browser::OpenUrlInShell(*safe_url);
        } else {
            ClientLog(L"pop-up address refused (not a plain http or https address): " +
                      browser::AddressForLog(target));
        }
    } catch (...) {
        LogCallbackFailure(L"OnBeforePopup");
    }
    // Pop-ups never become browsers of this client.
    return true;
}

void SimpleHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                cef_errorcode_t errorCode, const CefString& errorText,
                                const CefString& failedUrl) {
    try {
        // An aborted load (the user or the page stopped it) is no failure.
        if (errorCode == ERR_ABORTED || !frame) return;
        std::wstring page = browser::BuildErrorPage(static_cast<int>(errorCode),
                                                    errorText.ToWString(), failedUrl.ToWString());
        frame->LoadString(page, failedUrl);
        // The login page itself did not come: the login window tries again
        // until the site answers.
        if (role_ == browser::PageRole::kLoginPage && frame->IsMain())
            channel_.PostToLoginWindow(WM_LOGIN_PAGE_FAILED);
    } catch (...) {
        LogCallbackFailure(L"OnLoadError");
    }
}

void SimpleHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              int httpStatusCode) {
    try {
        // A frame inside the page, an error page (no HTTP status) or the
        // site's own error answer says nothing good about the service.
        if (role_ != browser::PageRole::kLoginPage || !frame || !frame->IsMain()) return;
        if (httpStatusCode < 200 || httpStatusCode > 399) return;
        channel_.PostToLoginWindow(WM_LOGIN_PAGE_LOADED);
    } catch (...) {
        LogCallbackFailure(L"OnLoadEnd");
    }
}

void SimpleHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    try {
        if (!browser) return;
        CefRefPtr<CefBrowserHost> host = browser->GetHost();
        if (!host) return;
        // The browser's own window, never the login or game window around it.
        ::SetWindowTextW(host->GetWindowHandle(), title.c_str());
    } catch (...) {
        LogCallbackFailure(L"OnTitleChange");
    }
}

void SimpleHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {
    try {
        CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
        if (!host) return;
        if (role_ == browser::PageRole::kLoginPage) {
            if (fullscreen) {
                ClientLog(L"the login page asked for full screen: refused");
                host->ExitFullscreen(true);
            }
            return;
        }
        page_full_screen_ = fullscreen;
        browser::WindowChannel::PostToHolder(host->GetWindowHandle(), WM_PAGE_FULLSCREEN);
    } catch (...) {
        LogCallbackFailure(L"OnFullscreenModeChange");
    }
}

bool SimpleHandler::CanDownload(CefRefPtr<CefBrowser> browser, const CefString& url,
                                const CefString& suggested_name) {
    // The login page has no band to tell the player what it saved.
    return role_ == browser::PageRole::kGamePage;
}

void SimpleHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefDownloadItem> download_item) {
    try {
        CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
        if (!host || !download_item || role_ != browser::PageRole::kGamePage) return;
        browser::DownloadOutcome outcome = browser::DownloadOutcome::kStarted;
        std::wstring name = download_item->GetSuggestedFileName().ToWString();
        if (download_item->IsComplete()) {
            outcome = browser::DownloadOutcome::kSaved;
            const std::wstring path = download_item->GetFullPath().ToWString();
            if (!path.empty()) name = path;
        } else if (download_item->IsCanceled()) {
            outcome = browser::DownloadOutcome::kRefused;
        }
        {
            std::lock_guard<std::mutex> lock(notice_lock_);
            notice_ = browser::DownloadNotice(outcome, name);
        }
        browser::WindowChannel::PostToHolder(host->GetWindowHandle(), WM_PAGE_NOTICE);
    } catch (...) {
        LogCallbackFailure(L"OnDownloadUpdated");
    }
}

std::wstring SimpleHandler::TakeNotice() {
    std::lock_guard<std::mutex> lock(notice_lock_);
    std::wstring notice;
    notice.swap(notice_);
    return notice;
}
