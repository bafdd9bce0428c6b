/*
 * Adds the log folder item to a window's system menu and has the Windows shell open a folder,
 * where an empty path or a refusal ends as a log line and false.
 */
#include "ui/log_folder.h"

#include <shellapi.h>

#include "browser/client_log.h"
#include "ui/system_menu.h"
#include "win32/log_file.h"

namespace log_folder {

void AddToSystemMenu(HWND window) {
    system_menu::AddItem(window, kSysCommandId, L"Open the &log folder");
}

bool OpenFolder(const std::wstring& folder) {
    if (folder.empty()) {
        ClientLog(L"there is no log folder to open: the client runs without a log");
        return false;
    }
    // ShellExecute answers above 32 when the shell took it.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // The returned handle is really a number: a missing folder gives 2, which is logged.
    if (result <= 32) {
        ClientLog(L"the shell did not open the log folder " + folder + L" (" +
                  std::to_wstring(result) + L")");
        return false;
    }
    return true;
}

void Open() { OpenFolder(win32::ProcessLogFolder()); }

}  // namespace log_folder
