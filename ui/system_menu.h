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

// Alt+Space as the game window sees it, pressed in the window or passed on
// by its page: the press opens the menu (not its auto-repeats), and the
// rest of it (the repeats, the WM_SYSCHAR the press becomes) is taken so
// that the system does not act on it as well.
enum class Key { kNone, kOpen, kTaken };
Key KeyOf(UINT message, WPARAM wParam, LPARAM lParam);

// Opens the menu from the keyboard: at the window's top-left corner, below
// its title band (`bandHeight` pixels; 0 in full screen), the keyboard on
// the menu for its arrows, Enter and Esc until it closes.
void OpenByKeys(HWND window, int bandHeight);

}  // namespace system_menu
