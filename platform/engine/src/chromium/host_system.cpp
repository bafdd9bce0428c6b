#include "chromium/host_system.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "base/engine_log.h"
#include "chromium/args.h"
#include "win32/log.h"
#include "win32/unique_handle.h"

namespace engine {

namespace {

using WineGetUnixFileName = char*(__cdecl*)(const wchar_t*);
using WineGetDosFileName = wchar_t*(__cdecl*)(const char*);

FARPROC Kernel32Export(const char* name) {
    return ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
}

bool FileExists(const std::wstring& path) {
    DWORD attrs = ::GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderWritable(const std::wstring& folder) {
    if (folder.empty()) return false;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring probe = folder;
    if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
    probe += L"engine-write-probe.tmp";
    // Deleted again as it is closed.
    const win32::UniqueFile file(
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return static_cast<bool>(file);
}

// The folders browsers install into: both program folders (a 32-bit
// process's CSIDL_PROGRAM_FILES is the x86 one, so the 64-bit one comes from
// ProgramW6432) and the user's local folder, where per-user installs go.
std::vector<std::wstring> BrowserInstallFolders() {
    std::vector<std::wstring> folders;
    for (int csidl : {CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES, CSIDL_LOCAL_APPDATA}) {
        wchar_t base[MAX_PATH] = {};
        if (::SHGetSpecialFolderPathW(nullptr, base, csidl, FALSE)) folders.emplace_back(base);
    }
    wchar_t program64[MAX_PATH] = {};
    DWORD n = ::GetEnvironmentVariableW(L"ProgramW6432", program64, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders.emplace_back(program64, n);
    return folders;
}

// Where Windows' "App Paths" registration (per user, then per machine in
// either registry view) says `exe` is, when that file exists.
std::optional<std::wstring> RegisteredAppPath(const std::wstring& exe) {
    const std::wstring subkey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe;
    const struct {
        HKEY root;
        REGSAM view;
    } kPlaces[] = {{HKEY_CURRENT_USER, 0},
                   {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
                   {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}};
    for (const auto& place : kPlaces) {
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(place.root, subkey.c_str(), 0, KEY_QUERY_VALUE | place.view, &opened) !=
            ERROR_SUCCESS)
            continue;
        win32::UniqueRegKey key(opened);
        wchar_t value[MAX_PATH * 2] = {};
        DWORD size = sizeof value - sizeof value[0];
        if (::RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            continue;
        std::wstring path = value;
        if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
            path = path.substr(1, path.size() - 2);
        if (!path.empty() && FileExists(path)) return path;
    }
    return std::nullopt;
}

std::optional<std::wstring> FindWindowsChromium() {
    const struct {
        const wchar_t* relative;
        const wchar_t* exe;
    } kBrowsers[] = {
        {L"\\Microsoft\\Edge\\Application\\msedge.exe", L"msedge.exe"},
        {L"\\Google\\Chrome\\Application\\chrome.exe", L"chrome.exe"},
    };
    const std::vector<std::wstring> folders = BrowserInstallFolders();
    for (const auto& browser : kBrowsers) {
        for (const std::wstring& base : folders) {
            std::wstring candidate = base + browser.relative;
            if (FileExists(candidate)) return candidate;
        }
        if (auto registered = RegisteredAppPath(browser.exe)) return registered;
    }
    return std::nullopt;
}

std::optional<std::wstring> FindWineChromium() {
    std::wstring environ_path = ToWindowsPath("/proc/self/environ");
    std::optional<std::string> env = ReadSmallFile(environ_path);
    // Wine replaces PATH for Windows programs; the Unix one is in the
    // environment the process was started with.
    std::string path_var = "/usr/local/bin:/usr/bin:/bin";
    if (env) {
        if (auto p = FindInEnviron(*env, "PATH")) path_var = *p;
    }
    auto found = FindInUnixPath(path_var, {"chromium", "chromium-browser", "google-chrome"},
                                [](const std::string& unix_path) {
                                    std::wstring win = ToWindowsPath(unix_path);
                                    return !win.empty() && FileExists(win);
                                });
    if (!found) return std::nullopt;
    return Widen(*found);
}

}  // namespace

std::wstring ToUnixPath(const std::wstring& windows_path) {
    auto fn = reinterpret_cast<WineGetUnixFileName>(
        reinterpret_cast<void*>(Kernel32Export("wine_get_unix_file_name")));
    if (!fn || windows_path.empty()) return {};
    char* unix_path = fn(windows_path.c_str());
    if (!unix_path) return {};
    std::wstring out = Widen(unix_path);
    ::HeapFree(::GetProcessHeap(), 0, unix_path);
    return out;
}

std::wstring ToWindowsPath(const std::string& unix_path) {
    auto fn = reinterpret_cast<WineGetDosFileName>(
        reinterpret_cast<void*>(Kernel32Export("wine_get_dos_file_name")));
    if (!fn || unix_path.empty()) return {};
    wchar_t* dos = fn(unix_path.c_str());
    if (!dos) return {};
    std::wstring out = dos;
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return out;
}

std::optional<std::string> ReadSmallFile(const std::wstring& path, size_t limit) {
    if (path.empty()) return std::nullopt;
    win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string out;
    char buf[4096];
    // Read until EOF rather than by size: /proc files report size 0.
    while (out.size() < limit) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buf, sizeof buf, &got, nullptr) || got == 0) break;
        out.append(buf, got);
    }
    return out;
}

bool ChromiumWouldRunAsRoot() {
    if (!win32::RunningUnderWine()) return false;
    std::optional<std::string> status = ReadSmallFile(ToWindowsPath("/proc/self/status"));
    if (!status) return false;
    std::optional<uint32_t> uid = ParseUidFromProcStatus(*status);
    return uid && *uid == 0;
}

std::optional<std::wstring> FindChromium(const std::wstring& explicit_path) {
    if (!explicit_path.empty()) {
        std::wstring check = explicit_path;
        if (win32::RunningUnderWine() && explicit_path[0] == L'/')
            check = ToWindowsPath(Narrow(explicit_path));
        if (check.empty() || !FileExists(check)) return std::nullopt;
        return explicit_path;
    }
    return win32::RunningUnderWine() ? FindWineChromium() : FindWindowsChromium();
}

std::wstring DownloadsFolder() {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &path);
    std::wstring out = SUCCEEDED(hr) && path ? std::wstring(path) : std::wstring();
    ::CoTaskMemFree(path);
    if (out.empty()) {
        wchar_t code[16] = {};
        ::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
        Log(L"the system names no Downloads folder (hr " + std::wstring(code) + L")");
    }
    return out;
}

std::wstring ChooseProfileFolder(const std::wstring& preferred, bool* fell_back) {
    *fell_back = false;
    if (FolderWritable(preferred)) return preferred;
    *fell_back = true;
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tessarind-engine-" +
                          std::to_wstring(::GetCurrentProcessId()) + L"-" +
                          std::to_wstring(::GetTickCount64());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace engine
