// The player's "Clear cache and reload", in the game window's system menu
// and in the notification-area icon's menu: the browser's cache goes (the
// cookies stay, so the player stays signed in) and the game page loads
// anew, each of its resources fetched again. For a game that an update
// left with old files.
#pragma once

#include <windows.h>

#include "browser/browser_client.h"

namespace clear_cache {

// The system menu's item: below SC_SIZE's range, the low four bits clear.
constexpr UINT kSysCommandId = 0x0120;

// Adds the item to `window`'s system menu, above "Close".
void AddToSystemMenu(HWND window);
// Whether a WM_SYSCOMMAND's wParam is the item's.
inline bool IsCommand(WPARAM wParam) { return (wParam & 0xFFF0) == kSysCommandId; }

// Clears the cache of the game's browser and reloads its page; nothing
// while the browser is not there yet.
void Run(SimpleHandler* client);

}  // namespace clear_cache
