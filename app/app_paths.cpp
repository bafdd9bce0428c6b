/*
 * Asks the shell for the roaming application-data folder, keeps the answer in one static string
 * that later calls reuse, and creates missing folders from the root down.
 */
#include "app/app_paths.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

std::wstring& CachedAppDataPath() {
    static std::wstring cached;
    return cached;
}

bool ExistsOrCreate(const std::wstring& path) {
    return ::PathFileExistsW(path.c_str()) || ::CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace

std::wstring WithTrailingBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring GetAppDataPath() {
    std::wstring& cached = CachedAppDataPath();
    if (cached.empty()) {
        wchar_t buffer[MAX_PATH] = {};
        // The buffer is only meaningful when the query succeeded.
        if (::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE)) {
            cached = buffer;
        }
        cached = WithTrailingBackslash(cached);
        CreateDirectoryTree(cached.c_str());
    }
    return cached;
}

bool CreateDirectoryTree(const wchar_t* path) {
    if (path == nullptr) return false;
    const std::wstring whole(path);
    for (size_t sep = whole.find(L'\\'); sep != std::wstring::npos;
         sep = whole.find(L'\\', sep + 1)) {
        // The prefix keeps its backslash: for C:\a\b the loop tries C:\, which exists, then C:\a\,
        // and the line after the loop takes the whole path. Parents come first because
        // CreateDirectoryW makes just the last component.
        if (!ExistsOrCreate(whole.substr(0, sep + 1))) return false;
    }
    return ExistsOrCreate(whole);
}
