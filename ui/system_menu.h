// The game window's system menu where the player looks for it: the window
// draws its own title band, whose right button the system does not answer
// with the menu as it does on a caption it draws itself.
#pragma once

#include <windows.h>

namespace system_menu {

// Adds an item of the client's to `window`'s system menu, just above
// "Close" (items added later go below the earlier ones).
void AddItem(HWND window, UINT id, const wchar_t* text);
// Sets the client's items apart from "Close" with a separator, once they
// are all there.
void SetApartFromClose(HWND window);

// Opens `window`'s system menu at `at` (screen coordinates) and hands the
// chosen command to the window as the system would (WM_SYSCOMMAND, posted
// once the menu has closed).
void OpenAt(HWND window, POINT at);

}  // namespace system_menu
