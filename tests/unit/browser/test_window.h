// Real windows for the tests: a recorder of WM_ENTER_GAME and plain windows
// whose text the tests read back.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A hidden top-level window that copies the URL of every WM_ENTER_GAME it
// receives, together with the thread it was handled on.
class EnterGameRecorder {
public:
    EnterGameRecorder();
    ~EnterGameRecorder();
    EnterGameRecorder(const EnterGameRecorder&) = delete;
    EnterGameRecorder& operator=(const EnterGameRecorder&) = delete;

    HWND hwnd() const { return hwnd_; }
    std::vector<std::wstring> urls;
    std::vector<DWORD> threads;
    // Runs inside the handling of each WM_ENTER_GAME, as the login window
    // calls back into the client there.
    std::function<void()> on_enter_game;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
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
