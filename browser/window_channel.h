// The one way from the browser client, on the engine's thread, to the
// client's windows on the main thread: the login window's handle, set once
// and published to the engine's thread; WM_ENTER_GAME sent to it, each send
// registered while it is in flight so that the login window can tell it
// from a posted copy or a message from another program; the posts of how the
// login page fared; and "browser ready", the page's full screen and its
// notices posted to the window that holds a browser. The messages and their numbers are
// window_messages.h's.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/window_messages.h"

namespace browser {

// Which page a browser client serves, fixed when the client is made.
enum class PageRole {
    // The operator's login page in the login page host: its game entry is
    // the game window's to load, and the login window hears how it loads.
    kLoginPage,
    // The game page in a game window.
    kGamePage,
};

// A window handle set once on one thread and read on any: the set is
// published with release, each read acquires it.
class PublishedWindow {
public:
    constexpr PublishedWindow() = default;
    PublishedWindow(const PublishedWindow&) = delete;
    PublishedWindow& operator=(const PublishedWindow&) = delete;

    // Sets the handle the first time only. False for a null handle and for
    // every later set, which leaves the first one in place.
    bool Publish(HWND hwnd) noexcept;
    // The handle, or null before it has been set.
    HWND Get() const noexcept { return hwnd_.load(std::memory_order_acquire); }

private:
    std::atomic<HWND> hwnd_{nullptr};
};

// What the login window learns from a WM_ENTER_GAME of the channel.
struct GameEntry {
    // The game's address, valid while the message is handled.
    const wchar_t* url;
    PageRole from;
};

class WindowChannel {
public:
    WindowChannel() = default;
    WindowChannel(const WindowChannel&) = delete;
    WindowChannel& operator=(const WindowChannel&) = delete;

    // The login window, published once by whoever made it.
    constexpr PublishedWindow& LoginWindow() noexcept { return login_window_; }

    // On the engine's thread: tells the login window that a navigation of
    // the `from` page reaches the game at `url`, and returns once it has
    // handled it (the main thread may call back into the browser client
    // meanwhile). False when there is no login window to tell.
    bool SendEnterGame(const std::wstring& url, PageRole from);

    // On the main thread, handling WM_ENTER_GAME with `lParam`: the entry
    // when the message is a send of this channel now in flight; nothing for
    // a posted copy, or a message sent by another program or thread with an
    // arbitrary lParam.
    std::optional<GameEntry> GameEntryOf(LPARAM lParam) const;

    // On the engine's thread: how the login page's own document fared
    // (WM_LOGIN_PAGE_LOADED, WM_LOGIN_PAGE_FAILED), posted to the login
    // window when there is one.
    void PostToLoginWindow(UINT message) const;

    // On the engine's thread: the engine has reported the browser whose own
    // window is `browser_window`; the window that holds it (its parent)
    // gets WM_BROWSER_READY. Nothing for a browser without a window or with
    // a top-level one.
    static void PostBrowserReady(HWND browser_window);
    // On the engine's thread: `message` (WM_PAGE_FULLSCREEN,
    // WM_PAGE_NOTICE) to the window that holds the browser whose own
    // window is `browser_window`, as for WM_BROWSER_READY. It carries
    // nothing: the window asks the browser's client what there is.
    static void PostToHolder(HWND browser_window, UINT message);

private:
    class InFlight;
    struct Sending {
        const wchar_t* url;
        PageRole from;
    };

    PublishedWindow login_window_;
    // The sends in flight: none or one at a time from each engine thread.
    mutable std::mutex in_flight_lock_;
    std::vector<Sending> in_flight_;
};

}  // namespace browser

// The process's channel, which the login page's client (g_login_handler)
// and the windows share.
extern browser::WindowChannel g_window_channel;
// The process-wide login window handle: the channel's, published once by
// the entry point when the login window exists.
extern browser::PublishedWindow& g_login_hwnd;
