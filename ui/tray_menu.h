// The menu of the game's notification-area icon (right button): back to the
// game, the player's game tools, or end the client.
#pragma once

#include <windows.h>

namespace tray_menu {

enum class Choice { kNone, kShowGame, kAlwaysOnTop, kClearCache, kSignOut, kOpenLogFolder, kExit };

// Command identifiers of the menu's items.
constexpr UINT kShowGameId = 1;
constexpr UINT kExitId = 2;
constexpr UINT kAlwaysOnTopId = 3;
constexpr UINT kClearCacheId = 4;
constexpr UINT kOpenLogFolderId = 5;
constexpr UINT kSignOutId = 6;

// How the items that are switches stand as the menu opens.
struct Checks {
    bool alwaysOnTop = false;
};

// Opens the menu at the pointer for `owner` (the icon's window, hidden or
// not) and returns what the player chose once the menu has closed. "Show
// the game" is the first item and "Exit" the last.
Choice Show(HWND owner, const Checks& checks);

// The choice of a command identifier (none for one the menu has not).
Choice ChoiceOf(UINT id);

}  // namespace tray_menu
