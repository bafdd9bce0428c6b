// Messages the client's windows send among themselves (and to themselves).
// WM_APP range: no toolkit or system message uses it.
#pragma once

#include <windows.h>

// Posted by the game window to the login window when the player closes the game.
constexpr UINT WM_GAME_CLOSED = WM_USER + 1003;  // 2027
// Callback message of the game window's notification-area icon.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1005;  // 2029
// Posted by the full-screen bar to the game window to leave full-screen mode.
constexpr UINT WM_EXIT_FULLSCREEN = WM_USER + 1006;  // 2030

// Posted by a window to itself: give the keyboard to the page it holds, once
// the activation that asked for it is over.
constexpr UINT WM_FOCUS_PAGE = WM_APP + 0x100;
// Posted by the login page host to itself: go back to the offset from the
// login window after something else moved it.
constexpr UINT WM_FOLLOW_OWNER = WM_APP + 0x101;
// Sent by the full-screen bar to its owner as its window goes; lParam is the
// bar object, which is deleted right after.
constexpr UINT WM_FULLSCREEN_BAR_GONE = WM_APP + 0x102;
// Posted to a window that holds a page: the player asked for a reload (F5,
// Ctrl+R) from a window of its own.
constexpr UINT WM_RELOAD_PAGE = WM_APP + 0x103;
// Posted by the game window to the login window: the player chose "Exit" in
// the notification-area icon's menu; the login window ends the client as its
// close button does.
constexpr UINT WM_EXIT_CLIENT = WM_APP + 0x104;

// How another process finds the login window: its class (every window of
// the client has it) and caption, and no owner (the game window shares both
// but is owned by the login window).
inline constexpr wchar_t kClientWindowClass[] = L"XMLWnd";
inline constexpr wchar_t kLoginWindowCaption[] = L"Tessarind";

// Registered (the same number in every process of the session): posted by
// a client that finds another one running to that one's login window, which
// brings forward whichever of its windows the player sees, the game even
// from the notification area.
inline UINT ShowRunningClientMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Tessarind.ShowRunningClient");
    return message;
}
