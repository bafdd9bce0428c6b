// Window messages and process-wide handles shared by the client and the windows.
#pragma once

#include <windows.h>

// Posted by the game window to the login window when the player closes the game.
constexpr UINT WM_GAME_CLOSED = WM_USER + 1003;  // 2027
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

// Callback message of the game window's notification-area icon.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1005;  // 2029
// Posted by the full-screen bar to the game window to leave full-screen mode.
constexpr UINT WM_EXIT_FULLSCREEN = WM_USER + 1006;  // 2030

// The login window, set once by the entry point; target of WM_ENTER_GAME.
extern HWND g_login_hwnd;
