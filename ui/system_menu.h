// The game window's system menu where the player looks for it: the window
// draws its own title band, whose right button the system does not answer
// with the menu as it does on a caption it draws itself.
#pragma once

#include <windows.h>

namespace system_menu {

// Opens `window`'s system menu at `at` (screen coordinates) and hands the
// chosen command to the window as the system would (WM_SYSCOMMAND, posted
// once the menu has closed).
void OpenAt(HWND window, POINT at);

}  // namespace system_menu
