#include "ui/system_menu.h"

#include "browser/client_log.h"

namespace system_menu {

void AddItem(HWND window, UINT id, const wchar_t* text) {
    HMENU menu = ::GetSystemMenu(window, FALSE);
    if (menu == nullptr || !::InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, id, text))
        ClientLog(L"the game window's system menu did not take an item");
}

void SetApartFromClose(HWND window) {
    HMENU menu = ::GetSystemMenu(window, FALSE);
    if (menu != nullptr) ::InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
}

void OpenAt(HWND window, POINT at) {
    HMENU menu = ::GetSystemMenu(window, FALSE);
    if (menu == nullptr) return;
    // Only what the window's state allows, as the system's own menu.
    const bool zoomed = ::IsZoomed(window) != FALSE;
    const bool iconic = ::IsIconic(window) != FALSE;
    const auto enable = [&](UINT id, bool on) {
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(SC_RESTORE, zoomed || iconic);
    enable(SC_MOVE, !zoomed && !iconic);
    enable(SC_SIZE, !zoomed && !iconic);
    enable(SC_MINIMIZE, !iconic);
    enable(SC_MAXIMIZE, !zoomed);
    const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | align, at.x, at.y,
                         0, window, nullptr));
    if (chosen != 0) ::PostMessageW(window, WM_SYSCOMMAND, chosen, MAKELPARAM(at.x, at.y));
}

Key KeyOf(UINT message, WPARAM wParam, LPARAM lParam) {
    // Bit 29: Alt was down (the context code); bit 30: a repeat.
    constexpr LPARAM kAltDown = 1 << 29;
    constexpr LPARAM kRepeat = 1 << 30;
    if ((lParam & kAltDown) == 0) return Key::kNone;
    if (message == WM_SYSKEYDOWN && wParam == VK_SPACE) {
        // Ctrl or Shift with it: not the menu's key.
        if ((::GetKeyState(VK_CONTROL) & 0x8000) != 0 || (::GetKeyState(VK_SHIFT) & 0x8000) != 0)
            return Key::kNone;
        return (lParam & kRepeat) != 0 ? Key::kTaken : Key::kOpen;
    }
    if (message == WM_SYSCHAR && wParam == L' ') return Key::kTaken;
    return Key::kNone;
}

void OpenByKeys(HWND window, int bandHeight) {
    RECT rc{};
    if (!::GetWindowRect(window, &rc)) return;
    // The menu's loop reads the keys of the thread whose window has the
    // keyboard: the window's own, not the page's (another thread's).
    ::SetFocus(window);
    // The WM_SYSCHAR of the press that opened it is queued already; in the
    // menu's loop a space would choose an item.
    MSG pending{};
    while (::PeekMessageW(&pending, window, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {
    }
    OpenAt(window, POINT{rc.left, rc.top + bandHeight});
}

}  // namespace system_menu
