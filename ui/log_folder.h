// The player's "Open the log folder", in the game window's system menu and
// in the notification-area icon's menu: the folder of the client's log file
// (win32/log_file.h) opened by the Windows shell, for a player asked to
// send the log.
#pragma once

#include <windows.h>

#include <string>

namespace log_folder {

// The system menu's item: below SC_SIZE's range, the low four bits clear.
constexpr UINT kSysCommandId = 0x0160;

// Adds the item to `window`'s system menu, above "Close".
void AddToSystemMenu(HWND window);
// Whether a WM_SYSCOMMAND's wParam is the item's.
inline bool IsCommand(WPARAM wParam) { return (wParam & 0xFFF0) == kSysCommandId; }

// Asks the shell to open `folder`; a line in the debug output when there is
// no folder or the shell refused it.
bool OpenFolder(const std::wstring& folder);
// Opens the folder of this process's log file.
void Open();

}  // namespace log_folder
