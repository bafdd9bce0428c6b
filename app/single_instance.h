// One client at a time in a user's session: two clients on one browser
// profile corrupt it. A second start hands the player over to the running
// client, which brings its window forward, and ends.
#pragma once

#include <windows.h>

#include <string>

#include "win32/unique_handle.h"
#include "browser/window_messages.h"

class SingleInstance {
public:
    // The session's name of the client's mutex ("Local\" is per session).
    static constexpr wchar_t kMutexName[] = L"Local\\Tessarind.Client";

    explicit SingleInstance(std::wstring name = kMutexName) : name_(std::move(name)) {}

    // Takes the session's client mutex, held until this object goes. False
    // when another client holds it. When the mutex cannot be made at all the
    // client runs (with a line in the debug output): being unable to check
    // must not keep the player from the game.
    bool Acquire();

private:
    std::wstring name_;
    win32::UniqueKernelHandle mutex_;
};

// The running client's login window: a top-level window of the client's
// class and caption without an owner. Null when there is none.
HWND FindRunningLoginWindow(const wchar_t* window_class = kClientWindowClass);

// Lets the running client take the foreground and asks it to show itself.
// Waits up to `wait_ms` for its login window (a client that has just started
// may not have made it yet). False when no login window was found.
bool ShowRunningClient(DWORD wait_ms, const wchar_t* window_class = kClientWindowClass);
