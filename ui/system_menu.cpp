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

}  // namespace system_menu
