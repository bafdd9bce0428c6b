#include "view/context_menu.h"

#include <process.h>

#include <exception>
#include <mutex>

#include "base/engine_thread.h"
#include "view/log.h"
#include "win32/unique_handle.h"
#include "win32/module.h"

namespace engine::view {

namespace {

constexpr wchar_t kOwnerClass[] = L"TessarindContextMenuOwner";
constexpr UINT kCloseMessage = WM_APP + 1;
constexpr UINT_PTR kOwnerTimer = 1;
constexpr UINT kOwnerCheckMs = 250;

}  // namespace

// What the caller's object and the menu's thread share.
struct ContextMenu::State {
    HWND owner = nullptr;
    POINT at{};
    std::vector<MenuItem> items;
    OnChoice on_choice;

    std::mutex mutex;
    HWND window = nullptr;  // the menu's own, while it is open
    bool closed = false;    // closed from outside, or the choice is on its way
};

namespace {

using State = ContextMenu::State;

bool IsClosed(State& s) {
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.closed;
}

LRESULT HandleOwnerMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kCloseMessage:
            // Ends the menu this thread tracks.
            ::EndMenu();
            return 0;
        case WM_TIMER:
            // An owner destroyed on its own thread does not take this menu
            // with it; nor does a close that came before the menu was up.
            if (wp == kOwnerTimer) {
                State* s = reinterpret_cast<State*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
                if (s && ((s->owner && !::IsWindow(s->owner)) || IsClosed(*s))) ::EndMenu();
            }
            return 0;
        default:
            return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        return HandleOwnerMessage(hwnd, msg, wp, lp);
    } catch (const std::exception& e) {
        win32::DebugLineUtf8(kViewLogPrefix, std::string("context menu: ") + e.what());
    } catch (...) {
        ViewLog(L"context menu: unknown exception");
    }
    return 0;
}

bool RegisterOwnerClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(instance, kOwnerClass, &wc)) return true;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &OwnerProc;
    wc.hInstance = instance;
    wc.lpszClassName = kOwnerClass;
    return ::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

win32::UniqueMenu BuildMenu(const std::vector<MenuItem>& items) {
    win32::UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return menu;
    for (const MenuItem& item : items) {
        if (item.id == 0) {
            ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        } else {
            ::AppendMenuW(menu.get(), MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.id,
                          item.text.c_str());
        }
    }
    return menu;
}

// This thread's input joined to another thread's for as long as it lives.
// A menu takes the keyboard through the input state of the thread it is
// tracked on; the player's keys go to the thread whose window has the
// focus (the page's), so the menu's thread shares that thread's input while
// the menu is open, or its underlined letters, arrows, Enter and Esc would
// reach the page instead.
class JoinedInput {
public:
    explicit JoinedInput(DWORD other) : self_(::GetCurrentThreadId()), other_(other) {
        joined_ = other_ != 0 && other_ != self_ && ::AttachThreadInput(self_, other_, TRUE);
    }
    ~JoinedInput() {
        if (joined_) ::AttachThreadInput(self_, other_, FALSE);
    }
    JoinedInput(const JoinedInput&) = delete;
    JoinedInput& operator=(const JoinedInput&) = delete;

private:
    DWORD self_, other_;
    bool joined_ = false;
};

// Shows the menu and returns the chosen id, 0 for none.
UINT RunMenu(State& s) {
    HINSTANCE instance = win32::ThisModule();
    if (!RegisterOwnerClass(instance)) {
        ViewLog(L"context menu: RegisterClassEx failed: %lu", ::GetLastError());
        return 0;
    }
    // Owned by the page's top-level window: the keyboard and the focus go
    // back there when the menu is done.
    win32::UniqueWindow window(::CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP,
                                                 s.at.x, s.at.y, 0, 0, s.owner, nullptr, instance,
                                                 nullptr));
    win32::UniqueMenu menu = BuildMenu(s.items);
    if (!window || !menu) {
        ViewLog(L"context menu cannot be shown (error %lu)", ::GetLastError());
        return 0;
    }
    ::SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.closed) return 0;
        s.window = window.get();
    }
    ::SetTimer(window.get(), kOwnerTimer, kOwnerCheckMs, nullptr);
    const JoinedInput joined(s.owner ? ::GetWindowThreadProcessId(s.owner, nullptr) : 0);
    // The menu closes when the player clicks elsewhere only if its window is
    // in the foreground.
    ::SetForegroundWindow(window.get());
    const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | align,
                           s.at.x, s.at.y, window.get(), nullptr));
    ::PostMessageW(window.get(), WM_NULL, 0, 0);
    ::KillTimer(window.get(), kOwnerTimer);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.window = nullptr;
    return chosen;
}

unsigned __stdcall MenuThread(void* arg) noexcept {
    std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(arg));
    std::shared_ptr<State> s = *owned;
    try {
        const UINT chosen = RunMenu(*s);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->closed) return 0;
            s->closed = true;
        }
        PostEngineTask([s, chosen] { s->on_choice(chosen); });
    } catch (...) {
        ViewLog(L"context menu failed");
    }
    return 0;
}

}  // namespace

std::unique_ptr<ContextMenu> ContextMenu::Show(HWND owner, POINT at, std::vector<MenuItem> items,
                                               OnChoice on_choice) {
    if (items.empty()) return nullptr;
    auto state = std::make_shared<State>();
    state->owner = owner;
    state->at = at;
    state->items = std::move(items);
    state->on_choice = std::move(on_choice);
    auto arg = std::make_unique<std::shared_ptr<State>>(state);
    const uintptr_t thread = _beginthreadex(nullptr, 0, &MenuThread, arg.get(), 0, nullptr);
    if (!thread) return nullptr;
    arg.release();  // the thread's now
    // The thread ends with its menu; nobody waits for it.
    const win32::UniqueKernelHandle detached(reinterpret_cast<HANDLE>(thread));
    return std::unique_ptr<ContextMenu>(new ContextMenu(std::move(state)));
}

ContextMenu::~ContextMenu() { Close(); }

void ContextMenu::Close() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    if (state_->window) ::PostMessageW(state_->window, kCloseMessage, 0, 0);
}

}  // namespace engine::view
