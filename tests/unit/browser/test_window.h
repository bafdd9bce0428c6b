// Real windows for the tests: a recorder of WM_ENTER_GAME and plain windows
// whose text the tests read back.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser/window_channel.h"

// A hidden top-level window that copies the URL of every WM_ENTER_GAME it
// receives, together with the thread it was handled on and what `channel`
// (when given) says of it, as the login window asks. It also counts the
// other messages of the browser client.
class EnterGameRecorder {
public:
    explicit EnterGameRecorder(const browser::WindowChannel* channel = nullptr);
    ~EnterGameRecorder();
    EnterGameRecorder(const EnterGameRecorder&) = delete;
    EnterGameRecorder& operator=(const EnterGameRecorder&) = delete;

    HWND hwnd() const { return hwnd_; }
    std::vector<std::wstring> urls;
    std::vector<DWORD> threads;
    // The role the channel names for each message; none where it knows the
    // message for no send of its own.
    std::vector<std::optional<browser::PageRole>> roles;
    int Count(UINT message) const;
    // Runs inside the handling of each WM_ENTER_GAME, as the login window
    // calls back into the client there.
    std::function<void()> on_enter_game;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    void OnEnterGame(LPARAM lp);
    const browser::WindowChannel* channel_;
    std::map<UINT, int> counts_;
    HWND hwnd_ = nullptr;
};

// An owned HWND destroyed with the object.
class ScopedWindow {
public:
    ScopedWindow(const wchar_t* text, HWND parent);
    ~ScopedWindow();
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;
    HWND hwnd() const { return hwnd_; }
    std::wstring Text() const;

private:
    HWND hwnd_ = nullptr;
};
