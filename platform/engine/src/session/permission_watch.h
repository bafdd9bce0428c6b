// Permission requests of a page (notifications, geolocation, camera,
// microphone, screen capture, clipboard read, MIDI). Chromium refuses each
// without asking the player (--deny-permission-prompts, and the profile's
// preferences block them, chromium/profile_prefs.h), so nothing shows; but
// Chromium says nothing of a refusal over DevTools. A script every frame
// runs first sees the request as the page makes it and tells the engine,
// which writes one debug line naming the page and the permission, at most
// kMaxLinesPerMinute a minute. The script only watches: a page that gets
// around it goes unlogged, never granted. Engine thread only.
#pragma once

#include <windows.h>

#include <string>

#include "session/page_session.h"

namespace engine {

inline constexpr char kPermissionBindingName[] = "__enginePermissionAsked";

// Runs in every frame before the page's scripts: each call that asks for
// a permission reports the permission's name first.
std::string PermissionWatchScript();
// The name the debug line gives a report: one of the watch's names, else
// "another permission".
std::string PermissionName(const std::string& reported);

class PermissionWatch {
public:
    static constexpr int kMaxLinesPerMinute = 20;

    explicit PermissionWatch(PageSession& session) : session_(session) {}
    PermissionWatch(const PermissionWatch&) = delete;
    PermissionWatch& operator=(const PermissionWatch&) = delete;

    // Part of the session set-up.
    void SetUp() const;
    // The watch's report, from the page at `page_url`; returns the line
    // written (empty when the minute's lines are used up).
    std::string OnReported(const std::string& payload, const std::string& page_url);

private:
    PageSession& session_;
    ULONGLONG window_start_ = 0;
    int lines_in_window_ = 0;
};

}  // namespace engine
