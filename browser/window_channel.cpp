#include "browser/window_channel.h"

#include <algorithm>

// Made during static initialisation, before anything uses it: the login
// page's client, made in another unit maybe earlier, keeps only a reference.
browser::WindowChannel g_window_channel;
// A reference bound at compile time, whatever order the units start in.
constinit browser::PublishedWindow& g_login_hwnd = g_window_channel.LoginWindow();

namespace browser {

bool PublishedWindow::Publish(HWND hwnd) noexcept {
    if (hwnd == nullptr) return false;
    HWND expected = nullptr;
    return hwnd_.compare_exchange_strong(expected, hwnd, std::memory_order_release,
                                         std::memory_order_relaxed);
}

// Registers a send of `url` for as long as it lasts.
class WindowChannel::InFlight {
public:
    InFlight(WindowChannel& channel, const wchar_t* url, PageRole from)
        : channel_(channel), url_(url) {
        std::lock_guard<std::mutex> guard(channel_.in_flight_lock_);
        channel_.in_flight_.push_back({url, from});
    }
    ~InFlight() {
        std::lock_guard<std::mutex> guard(channel_.in_flight_lock_);
        auto& sends = channel_.in_flight_;
        auto it = std::find_if(sends.begin(), sends.end(),
                               [this](const Sending& s) { return s.url == url_; });
        if (it != sends.end()) sends.erase(it);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    WindowChannel& channel_;
    const wchar_t* url_;
};

bool WindowChannel::SendEnterGame(const std::wstring& url, PageRole from) {
    const HWND login_window = login_window_.Get();
    if (login_window == nullptr || !::IsWindow(login_window)) return false;
    // The lock is not held across the send: the login window's handling
    // calls back into the browser client, and into this channel.
    InFlight in_flight(*this, url.c_str(), from);
    ::SendMessageW(login_window, WM_ENTER_GAME, 0, reinterpret_cast<LPARAM>(url.c_str()));
    return true;
}

std::optional<GameEntry> WindowChannel::GameEntryOf(LPARAM lParam) const {
    // Only a send from another thread of this process can be ours: a posted
    // message is not in a send at all.
    if (!::InSendMessage()) return std::nullopt;
    const auto* url = reinterpret_cast<const wchar_t*>(lParam);
    std::lock_guard<std::mutex> guard(in_flight_lock_);
    auto it = std::find_if(in_flight_.begin(), in_flight_.end(),
                           [url](const Sending& s) { return s.url == url; });
    if (it == in_flight_.end()) return std::nullopt;
    return GameEntry{it->url, it->from};
}

void WindowChannel::PostToLoginWindow(UINT message) const {
    if (const HWND login_window = login_window_.Get()) ::PostMessageW(login_window, message, 0, 0);
}

void WindowChannel::PostBrowserReady(HWND browser_window) {
    PostToHolder(browser_window, WM_BROWSER_READY);
}

void WindowChannel::PostToHolder(HWND browser_window, UINT message) {
    if (browser_window == nullptr) return;
    const HWND host = ::GetAncestor(browser_window, GA_PARENT);
    if (host == nullptr || host == ::GetDesktopWindow()) return;
    ::PostMessageW(host, message, 0, 0);
}

}  // namespace browser
