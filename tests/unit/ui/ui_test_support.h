// Small helpers of the window and settings tests: a folder of the test's
// own, whole files, and a window that counts messages. (The message pump is
// the shared one, message_pump.h.)
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "win32/unique_handle.h"

namespace test_support {

// A fresh folder under the temporary folder, removed with everything in it
// when the object goes. Path() ends in a backslash.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // The names in the folder, sorted.
    std::vector<std::wstring> Names() const;

private:
    std::wstring path_;
};

std::optional<std::string> ReadFile(const std::wstring& path);
bool WriteFile(const std::wstring& path, const std::string& text);

RECT WindowRect(HWND hwnd);

// A plain top-level window (the owner of a window under test) that counts
// the messages it receives.
class MessageCounter {
public:
    MessageCounter();
    ~MessageCounter();
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;

    HWND hwnd() const { return hwnd_; }
    int Count(UINT message) const;

private:
    static LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l);
    HWND hwnd_ = nullptr;
    std::map<UINT, int> counts_;
};

// Notes the windows of this thread a posted `message` has been taken from
// the queue for while it lives (it is dispatched right after): for a test
// that lets a window act on a message of its own before it goes on. One at
// a time.
class MessageWatch {
public:
    explicit MessageWatch(UINT message);
    ~MessageWatch();
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    bool Delivered(HWND hwnd) const { return delivered_.count(hwnd) != 0; }
    // How often it was delivered to `hwnd`.
    int Count(HWND hwnd) const { return static_cast<int>(delivered_.count(hwnd)); }
    // Forgets what was delivered (a window handle may be used again).
    void Clear() { delivered_.clear(); }

private:
    static void Unhook(HHOOK hook) { ::UnhookWindowsHookEx(hook); }
    static LRESULT CALLBACK OnMessage(int code, WPARAM remove, LPARAM msg);
    const UINT message_;
    win32::UniqueHandle<win32::NullEmpty<HHOOK, Unhook>> hook_;
    std::multiset<HWND> delivered_;
};

// Holds keys down in this thread's keyboard state (GetKeyState) for one
// scope, as if the player held them.
class HeldKeys {
public:
    explicit HeldKeys(std::vector<BYTE> keys);
    ~HeldKeys();

private:
    BYTE saved_[256] = {};
};

// Once this thread's next popup menu is open, hands it `keys` (VK_DOWN,
// VK_RETURN...; VK_ESCAPE alone dismisses it). For code that opens a menu
// and waits in it.
void AnswerNextMenuWith(std::vector<WPARAM> keys);
// Whether the menu was there to answer since the last AnswerNextMenuWith.
bool MenuWasAnswered();
// No menu opened: the answer waiting for one is dropped, so it cannot
// answer a later menu.
void StopAnsweringMenus();

}  // namespace test_support
