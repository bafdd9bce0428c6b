// Messages the client's windows send among themselves (and to themselves).
// WM_APP range: no toolkit or system message uses it.
#pragma once

#include <windows.h>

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
