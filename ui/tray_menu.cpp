#include "ui/tray_menu.h"

#include "win32/unique_handle.h"

namespace tray_menu {

Choice ChoiceOf(UINT id) {
    switch (id) {
        case kShowGameId:
            return Choice::kShowGame;
        case kAlwaysOnTopId:
            return Choice::kAlwaysOnTop;
        case kClearCacheId:
            return Choice::kClearCache;
        case kOpenLogFolderId:
            return Choice::kOpenLogFolder;
        case kSignOutId:
            return Choice::kSignOut;
        case kExitId:
            return Choice::kExit;
        default:
            return Choice::kNone;
    }
}

Choice Show(HWND owner, const Checks& checks) {
    win32::UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return Choice::kNone;
    ::AppendMenuW(menu.get(), MF_STRING, kShowGameId, L"Show the game");
    ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu.get(), MF_STRING | (checks.alwaysOnTop ? MF_CHECKED : MF_UNCHECKED),
                  kAlwaysOnTopId, L"Always on &top");
    ::AppendMenuW(menu.get(), MF_STRING, kClearCacheId, L"Cl&ear cache and reload");
    ::AppendMenuW(menu.get(), MF_STRING, kSignOutId, L"Sign &out and clear all data");
    ::AppendMenuW(menu.get(), MF_STRING, kOpenLogFolderId, L"Open the &log folder");
    ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu.get(), MF_STRING, kExitId, L"Exit");
    // What a left click on the icon does too.
    ::SetMenuDefaultItem(menu.get(), kShowGameId, FALSE);

    POINT at{};
    ::GetCursorPos(&at);
    // The menu closes when the player clicks elsewhere only if its window is
    // in the foreground; and the message posted after it lets the next click
    // on the icon open it again (the shell's documented recipe).
    ::SetForegroundWindow(owner);
    const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align, at.x,
        at.y, 0, owner, nullptr));
    ::PostMessageW(owner, WM_NULL, 0, 0);
    return ChoiceOf(chosen);
}

}  // namespace tray_menu
