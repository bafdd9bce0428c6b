/*
 * Gives the window tests their surroundings: scratch folders with whole-file reads and writes,
 * keys for popup menus, a message-counting window, a watch on the queue and a faked keyboard
 * state. The folder, watch and key helpers work by scope, with destructors undoing what
 * constructors set up. Menu answering is split over time instead: a timer is armed first, then the
 * test opens its menu, and the timer's callback runs inside the menu's own message loop. Timer and
 * hook callbacks get no pointer to their owner, so they share state through the globals below.
 */
#include "ui_test_support.h"

#include <algorithm>

namespace test_support {
namespace {

// `folder` must end in a backslash, because the wildcard and the names are appended to it
// directly. Contents go first, since RemoveDirectoryW takes just an empty folder, and attributes
// are reset because DeleteFileW refuses a read-only file.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path + L"\\");
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// The hook procedure has no user parameter, so it finds the living watch here; null means nobody
// is watching.
MessageWatch* g_messageWatch = nullptr;

std::vector<WPARAM> g_menuKeys;
bool g_menuAnswered = false;
// Zero means no answer is waiting.
UINT_PTR g_menuTimer = 0;

BOOL CALLBACK FindShownMenu(HWND hwnd, LPARAM found) {
    wchar_t cls[16] = {};
    ::GetClassNameW(hwnd, cls, ARRAYSIZE(cls));
    // "#32768" is the system's window class for popup menus. TRUE carries the enumeration on;
    // FALSE below ends it at the first match.
    if (::lstrcmpW(cls, L"#32768") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

// This thread's open menu: the tests run in parallel processes on one
// desktop, and another test's menu is not this one's to answer.
HWND ShownMenuOfThisThread() {
    HWND menu = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindShownMenu, reinterpret_cast<LPARAM>(&menu));
    return menu;
}

void CALLBACK AnswerMenu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu = ShownMenuOfThisThread();
    // No menu yet: the timer is left running, so the next tick looks again.
    if (menu == nullptr) return;
    ::KillTimer(nullptr, id);
    g_menuTimer = 0;
    g_menuAnswered = true;
    // Posted rather than sent, so that the menu's modal loop takes the keys from the queue in
    // order. 0xC0000000 sets the two top bits of lParam, which mark a key that was down and is now
    // released.
    for (WPARAM key : g_menuKeys) {
        ::PostMessageW(menu, WM_KEYDOWN, key, 0);
        ::PostMessageW(menu, WM_KEYUP, key, 0xC0000000);
    }
}

}  // namespace

void AnswerNextMenuWith(std::vector<WPARAM> keys) {
    // One timer id is kept, so an earlier timer has to be stopped before its id is overwritten.
    StopAnsweringMenus();
    g_menuKeys = std::move(keys);
    g_menuAnswered = false;
    // Without a window, the system picks the timer id and returns it. Ticks arrive through
    // whichever loop dispatches this thread's messages, a menu's included.
    g_menuTimer = ::SetTimer(nullptr, 0, 100, AnswerMenu);
}

void StopAnsweringMenus() {
    if (g_menuTimer != 0) ::KillTimer(nullptr, g_menuTimer);
    g_menuTimer = 0;
}

bool MenuWasAnswered() { return g_menuAnswered; }

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    // Process id and serial keep parallel tests apart. If process 1234 finds "...-1234-1" left
    // behind, it goes on to "...-1234-2"; an error other than an existing folder ends the loop, as
    // a new number would not cure it.
    for (;;) {
        path_ = std::wstring(temp) + L"tessarind-ui-test-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L"\\";
        if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::vector<std::wstring> TempFolder::Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((path_ + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> ReadFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // nullopt means the file could not be opened; an empty file gives an empty string.
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // At the end of the file the call succeeds with zero bytes, which ends the loop.
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    ::CloseHandle(file);
    return text;
}

bool WriteFile(const std::wstring& path, const std::string& text) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as failure too.
    const bool ok =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    ::CloseHandle(file);
    return ok;
}

RECT WindowRect(HWND hwnd) {
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    return rc;
}

MessageCounter::MessageCounter() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TessarindTestMessageCounter";
    ::RegisterClassW(&wc);
    hwnd_ = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, wc.hInstance, this);
}

MessageCounter::~MessageCounter() { ::DestroyWindow(hwnd_); }

int MessageCounter::Count(UINT message) const {
    auto it = counts_.find(message);
    return it == counts_.end() ? 0 : it->second;
}

LRESULT CALLBACK MessageCounter::WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The object's address arrives with WM_NCCREATE and is stored before the lookup below, so that
    // message is counted as well. Messages sent earlier find null and go uncounted.
    if (m == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
        ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* self = reinterpret_cast<MessageCounter*>(::GetWindowLongPtrW(h, GWLP_USERDATA)))
        ++self->counts_[m];
    return ::DefWindowProcW(h, m, w, l);
}

MessageWatch::MessageWatch(UINT message)
    : message_(message),
      hook_(::SetWindowsHookExW(WH_GETMESSAGE, OnMessage, nullptr, ::GetCurrentThreadId())) {
    g_messageWatch = this;
}

// The body runs before hook_ is destroyed, so a hook call in between finds null and records
// nothing.
MessageWatch::~MessageWatch() { g_messageWatch = nullptr; }

LRESULT CALLBACK MessageWatch::OnMessage(int code, WPARAM remove, LPARAM msg) {
    const auto* m = reinterpret_cast<const MSG*>(msg);
    // A peek that leaves the message in the queue also calls the hook; counting just PM_REMOVE
    // keeps one message from being noted twice.
    if (code == HC_ACTION && remove == PM_REMOVE && g_messageWatch &&
        m->message == g_messageWatch->message_)
        g_messageWatch->delivered_.insert(m->hwnd);
    return ::CallNextHookEx(nullptr, code, remove, msg);
}

HeldKeys::HeldKeys(std::vector<BYTE> keys) {
    ::GetKeyboardState(saved_);
    // Starts from all keys up, so keys not listed read as released whatever was held before. 0x80
    // is the bit for "down".
    BYTE state[256] = {};
    for (BYTE key : keys) state[key] = 0x80;
    ::SetKeyboardState(state);
}

HeldKeys::~HeldKeys() { ::SetKeyboardState(saved_); }

}  // namespace test_support
