// Every window message of the client and its number, in one table: what the
// browser client tells the windows (from the engine's thread, through
// window_channel.h) and what the windows tell each other and themselves.
//
// The scheme:
//   WM_USER + 1003 on: messages from one window, thread or program to a
//   window of the client, one number each, given in turn. The first four
//   are known outside this source (the end-to-end tests click the icon with
//   2029) and never change.
//   WM_APP + 0x100 on: messages a window posts to itself.
// Anything may be posted to a window by another program too: each handler
// treats these numbers as requests to check, never as proof of who sent them.
#pragma once

#include <windows.h>

// --- from one window, thread or program to another --------------------------

// Posted by the game window to the login window when the game is over.
// wParam: kGameClosedSignedOut when the player signed out (the login page
// is loaded afresh), else 0.
constexpr UINT WM_GAME_CLOSED = WM_USER + 1003;  // 2027
constexpr WPARAM kGameClosedSignedOut = 1;
// Sent by the browser client, from the engine's thread, to the login window
// when a navigation reaches the game. lParam: the URL (const wchar_t*),
// valid only during the call; the login window believes it only as a send
// the channel has in flight (WindowChannel::GameEntryOf).
constexpr UINT WM_ENTER_GAME = WM_USER + 1004;  // 2028
// The shell's callback message of the game window's notification-area icon.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1005;  // 2029
// Posted by the full-screen bar to the game window to leave full-screen mode.
constexpr UINT WM_EXIT_FULLSCREEN = WM_USER + 1006;  // 2030
// Posted by the browser client to the login window when the login page's
// own document failed to load (not a frame inside it, not an aborted load).
constexpr UINT WM_LOGIN_PAGE_FAILED = WM_USER + 1007;  // 2031
// Posted by the browser client to the login window when the login page's
// own document has loaded with an HTTP status of 200-399.
constexpr UINT WM_LOGIN_PAGE_LOADED = WM_USER + 1008;  // 2032
// Posted by the browser client, from the engine's thread, to the window
// that holds a browser (the parent of the browser's own window) once the
// engine has reported that browser: the window can lay it out and give it
// the keyboard.
constexpr UINT WM_BROWSER_READY = WM_USER + 1009;  // 2033
// Sent by the full-screen bar to its game window as the bar's window goes;
// lParam is the bar object, deleted right after (compared, never followed).
constexpr UINT WM_FULLSCREEN_BAR_GONE = WM_USER + 1010;  // 2034
// Posted by the login page host to the login window: the player asked for
// a reload (F5, Ctrl+R) in the page.
constexpr UINT WM_RELOAD_PAGE = WM_USER + 1011;  // 2035
// Posted by the game window to the login window: the player chose "Exit" in
// the notification-area icon's menu; the login window ends the client as
// its close button does.
constexpr UINT WM_EXIT_CLIENT = WM_USER + 1012;  // 2036
// Posted by the browser client, from the engine's thread, to the window
// that holds a browser: the page entered or left its own full screen. The
// window asks the client which (SimpleHandler::PageWantsFullScreen).
constexpr UINT WM_PAGE_FULLSCREEN = WM_USER + 1013;  // 2037
// Posted the same way: the page has a notice for the window's title band
// (a download saved or refused); the window takes it from the client
// (SimpleHandler::TakeNotice).
constexpr UINT WM_PAGE_NOTICE = WM_USER + 1014;  // 2038

// The game window's screenshot, from the engine's thread (the page's
// picture, taken or not) and from the thread that writes it (the file
// saved or not): wParam the stage, lParam the capture's serial.
constexpr UINT WM_SCREENSHOT = WM_USER + 1015;  // 2039

// --- from a window to itself -------------------------------------------------

// Give the keyboard to the page the window holds, once the activation that
// asked for it is over.
constexpr UINT WM_FOCUS_PAGE = WM_APP + 0x100;
// The login page host: go back to the offset from the login window after
// something else moved it.
constexpr UINT WM_FOLLOW_OWNER = WM_APP + 0x101;
// The game window: one part of a sign-out's clearing is done (posted from
// the engine's thread); wParam: the sign-out's serial.
constexpr UINT WM_SIGN_OUT_CLEARED = WM_APP + 0x102;

static_assert(WM_GAME_CLOSED == 2027 && WM_ENTER_GAME == 2028 && WM_TRAY_NOTIFY == 2029 &&
                  WM_EXIT_FULLSCREEN == 2030,
              "numbers known outside this source");
static_assert(WM_PAGE_NOTICE < WM_APP && WM_SCREENSHOT < WM_APP, "the two ranges do not meet");

// --- from another process ------------------------------------------------------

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
