// The menu of the game's notification-area icon (right button): back to the
// game, or end the client.
#pragma once

#include <windows.h>

namespace tray_menu {

enum class Choice { kNone, kShowGame, kExit };

// Command identifiers of the menu's items.
constexpr UINT kShowGameId = 1;
constexpr UINT kExitId = 2;

// Opens the menu at the pointer for `owner` (the icon's window, hidden or
// not) and returns what the player chose once the menu has closed.
Choice Show(HWND owner);

}  // namespace tray_menu
