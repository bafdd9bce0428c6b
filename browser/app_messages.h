// What the browser client tells the login window: the game-entry report and
// how the login page's own document fared. The engine's UI thread sends or
// posts these to the main thread's login window.
#pragma once

#include <windows.h>

// Sent by the browser client, from the engine's UI thread, to the login window
// when a navigation reaches the game. lParam: the URL (const wchar_t*), valid
// only during the call.
constexpr UINT WM_ENTER_GAME = WM_USER + 1004;  // 2028
// Posted by the browser client to the login window when the login page's
// own document failed to load (not a frame inside it, not an aborted load).
constexpr UINT WM_LOGIN_PAGE_FAILED = WM_USER + 1007;  // 2031
// Posted by the browser client to the login window when the login page's
// own document has loaded with an HTTP status of 200-399.
constexpr UINT WM_LOGIN_PAGE_LOADED = WM_USER + 1008;  // 2032

// The login window, set once by the entry point; target of WM_ENTER_GAME.
extern HWND g_login_hwnd;
