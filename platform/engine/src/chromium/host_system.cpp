// Winsock before windows.h: the Unix shell helper speaks over sockets.
#include <winsock2.h>

#include "chromium/host_system.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>
#include <vector>

#include "base/engine_log.h"
#include "base/pumping_wait.h"
#include "chromium/args.h"
#include "chromium/unix_shell.h"
#include "win32/log.h"
#include "win32/wine.h"
#include "win32/unique_handle.h"
#include "win32/text.h"

namespace engine {

namespace {

using WineGetUnixFileName = char*(__cdecl*)(const wchar_t*);
using WineGetDosFileName = wchar_t*(__cdecl*)(const char*);

struct FindTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::FindClose(h); }
};
using UniqueFind = win32::UniqueHandle<FindTraits>;

// Chromium's lock in its profile on Windows: a file it holds open, with no
// deletion shared, for the browser process's life.
constexpr wchar_t kChromiumLockName[] = L"lockfile";
// A sweep looks at this many fallback profiles at most, and a removal goes
// this deep: a temporary folder that a local program filled with names of
// ours, or a tree it nested, costs a start no more.
constexpr size_t kMaxSweptPerStart = 64;
constexpr int kMaxTreeDepth = 64;
// At the end of a client on Windows: how long Chromium's processes, just
// ended, may take to let go of their files.
constexpr DWORD kChromiumGoneWaitMs = 1500;
constexpr DWORD kRemoveRetryMs = 25;
// Under Wine the shell waits this long (tenths of a second) per folder for
// the Linux Chromium, told to end, to be gone.
constexpr int kWineChromiumGoneTenths = 50;

// A fallback profile this process made, with the lock that tells other
// clients' sweeps it is in use.
struct MadeProfile {
    std::wstring folder;
    win32::UniqueFile lock;
};

std::mutex& MadeProfilesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<MadeProfile>& MadeProfiles() {
    static std::vector<MadeProfile> made;
    return made;
}

FARPROC Kernel32Export(const char* name) {
    return ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
}

bool FileExists(const std::wstring& path) {
    DWORD attrs = ::GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsLink(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool PathExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether some process holds `path` open without sharing its deletion, as
// lock files are held. Nobody holds a missing file; a file that cannot be
// asked about counts as held.
bool HeldOpen(const std::wstring& path) {
    const win32::UniqueFile probe(
        ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (probe) return false;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return {};
    std::wstring folder(temp, n);
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

TempFolderEntry Inspect(const std::wstring& temp, const WIN32_FIND_DATAW& data) {
    TempFolderEntry entry;
    entry.name = data.cFileName;
    entry.is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.is_link = IsLink(data.dwFileAttributes);
    // Only folders of ours are looked into.
    if (entry.is_folder && !entry.is_link && IsFallbackProfileName(entry.name)) {
        const std::wstring folder = temp + entry.name + L"\\";
        entry.client_lock_held = HeldOpen(folder + kFallbackLockName);
        entry.chromium_lock_held = HeldOpen(folder + kChromiumLockName);
    }
    return entry;
}

bool RemoveTreeAt(const std::wstring& folder, int depth) {
    if (depth > kMaxTreeDepth) return false;
    WIN32_FIND_DATAW data;
    UniqueFind find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0));
    if (find) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            const DWORD attrs = data.dwFileAttributes;
            if (IsLink(attrs)) {
                // The link itself goes; what it points to is not ours. Its
                // attributes are left alone: setting them would reach the target.
                if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
                    ::RemoveDirectoryW(path.c_str());
                } else {
                    ::DeleteFileW(path.c_str());
                }
                continue;
            }
            if (attrs & FILE_ATTRIBUTE_READONLY)
                ::SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
            if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeAt(path, depth + 1);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find.get(), &data));
    }
    find.reset();
    return ::RemoveDirectoryW(folder.c_str()) || !PathExists(folder);
}

// Under Wine: hands `folders` to a shell that removes each once its
// Chromium is gone. False when no shell could take them.
bool RemoveThroughShell(const std::vector<std::wstring>& folders) {
    std::vector<std::wstring> unix_folders;
    for (const std::wstring& folder : folders) {
        // As the engine hands it to Chromium: no slash at the end.
        std::wstring unix_folder = ToUnixPath(folder);
        while (unix_folder.size() > 1 && unix_folder.back() == L'/') unix_folder.pop_back();
        if (!unix_folder.empty()) unix_folders.push_back(std::move(unix_folder));
    }
    if (unix_folders.size() != folders.size()) Log(L"a temporary profile has no Unix path");
    if (unix_folders.empty()) return false;
    DWORD code = 0;
    if (!StartUnixShell(BuildProfileRemovalScript(unix_folders, kWineChromiumGoneTenths),
                        std::string(), &code)) {
        Log(L"cannot start /bin/bash to remove temporary profiles (error " + std::to_wstring(code) +
            L")");
        return false;
    }
    return true;
}

// A fresh fallback profile with its lock, kept in MadeProfiles().
std::wstring MakeFallbackProfile() {
    const std::wstring temp = TempFolder();
    const std::wstring base =
        temp + kFallbackProfilePrefix + std::to_wstring(::GetCurrentProcessId()) + L"-";
    const ULONGLONG ticks = ::GetTickCount64();
    std::wstring folder;
    for (ULONGLONG attempt = 0; attempt < 4; ++attempt) {
        folder = base + std::to_wstring(ticks + attempt);
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) continue;
        // At once: another client's sweep takes a folder without a held lock
        // for abandoned, and may have removed this one meanwhile; then the
        // lock cannot be made and the next name is tried.
        win32::UniqueFile lock(::CreateFileW((folder + L"\\" + kFallbackLockName).c_str(),
                                             GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!lock) {
            ::RemoveDirectoryW(folder.c_str());
            continue;
        }
        std::lock_guard<std::mutex> guard(MadeProfilesMutex());
        MadeProfiles().push_back({folder, std::move(lock)});
        return folder;
    }
    // No folder of ours could be made: Chromium is tried on the name anyway
    // and reports what it finds.
    Log(L"cannot make a temporary profile at " + folder);
    return folder;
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
    return win32::Widen(*found);
}

}  // namespace

std::wstring ToUnixPath(const std::wstring& windows_path) {
    auto fn = reinterpret_cast<WineGetUnixFileName>(
        reinterpret_cast<void*>(Kernel32Export("wine_get_unix_file_name")));
    if (!fn || windows_path.empty()) return {};
    char* unix_path = fn(windows_path.c_str());
    if (!unix_path) return {};
    std::wstring out = win32::Widen(unix_path);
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
            check = ToWindowsPath(win32::Narrow(explicit_path));
        if (check.empty() || !FileExists(check)) return std::nullopt;
        return explicit_path;
    }
    return win32::RunningUnderWine() ? FindWineChromium() : FindWindowsChromium();
}

std::wstring ChooseProfileFolder(const std::wstring& preferred, bool* fell_back) {
    SweepAbandonedProfiles();
    *fell_back = false;
    if (FolderWritable(preferred)) return preferred;
    *fell_back = true;
    return MakeFallbackProfile();
}

bool IsFallbackProfileName(const std::wstring& name) {
    const std::wstring prefix = kFallbackProfilePrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    // <process id>-<ticks>: two runs of 1 to 20 digits.
    size_t digits = 0;
    int runs = 1;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] >= L'0' && name[i] <= L'9') {
            if (++digits > 20) return false;
        } else if (name[i] == L'-' && digits > 0 && runs == 1) {
            digits = 0;
            runs = 2;
        } else {
            return false;
        }
    }
    return runs == 2 && digits > 0;
}

bool IsAbandonedFallbackProfile(const TempFolderEntry& entry) {
    return entry.is_folder && !entry.is_link && IsFallbackProfileName(entry.name) &&
           !entry.client_lock_held && !entry.chromium_lock_held;
}

std::vector<std::wstring> SweepAbandonedProfiles(const std::wstring& temp_folder) {
    std::wstring temp = temp_folder.empty() ? TempFolder() : temp_folder;
    if (temp.empty()) return {};
    if (temp.back() != L'\\') temp += L'\\';
    std::vector<std::wstring> abandoned;
    WIN32_FIND_DATAW data;
    UniqueFind find(::FindFirstFileExW((temp + kFallbackProfilePrefix + L"*").c_str(),
                                       FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find) return {};
    do {
        if (IsAbandonedFallbackProfile(Inspect(temp, data)))
            abandoned.push_back(temp + data.cFileName);
    } while (abandoned.size() < kMaxSweptPerStart && ::FindNextFileW(find.get(), &data));
    find.reset();
    if (abandoned.empty()) return {};
    std::vector<std::wstring> removed;
    if (win32::RunningUnderWine()) {
        if (RemoveThroughShell(abandoned)) removed = abandoned;
    } else {
        for (const std::wstring& folder : abandoned) {
            if (RemoveFolderTree(folder)) removed.push_back(folder);
        }
    }
    Log(L"removing " + std::to_wstring(removed.size()) +
        L" temporary profile(s) earlier clients left in " + temp);
    return removed;
}

void RemoveFallbackProfiles() {
    std::vector<MadeProfile> made;
    {
        std::lock_guard<std::mutex> guard(MadeProfilesMutex());
        made.swap(MadeProfiles());
    }
    if (made.empty()) return;
    std::vector<std::wstring> folders;
    for (MadeProfile& profile : made) {
        folders.push_back(profile.folder);
        if (win32::RunningUnderWine()) profile.lock.reset();
    }
    if (win32::RunningUnderWine()) {
        RemoveThroughShell(folders);
        return;
    }
    const ULONGLONG deadline = ::GetTickCount64() + kChromiumGoneWaitMs;
    for (MadeProfile& profile : made) {
        const std::wstring chromium_lock = profile.folder + L"\\" + kChromiumLockName;
        while (HeldOpen(chromium_lock) && ::GetTickCount64() < deadline)
            PumpingWait(nullptr, 0, kRemoveRetryMs);
        profile.lock.reset();
        while (!RemoveFolderTree(profile.folder) && ::GetTickCount64() < deadline)
            PumpingWait(nullptr, 0, kRemoveRetryMs);
        if (PathExists(profile.folder))
            Log(L"the temporary profile at " + profile.folder +
                L" could not be removed; the next start removes it");
    }
}

bool RemoveFolderTree(const std::wstring& folder) {
    const DWORD attrs = ::GetFileAttributesW(folder.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || IsLink(attrs)) return false;
    return RemoveTreeAt(folder, 0);
}

std::wstring BuildProfileRemovalScript(const std::vector<std::wstring>& unix_folders,
                                       int wait_tenths) {
    std::wstring script = L"exec >/dev/null 2>&1; for d in";
    for (const std::wstring& folder : unix_folders) script += L" " + ShellQuote(folder);
    // One argument of a process, matched whole (-z: arguments end in NUL;
    // -x: the whole of one). This script's own text names $d, not its value.
    const std::wstring in_use = L"grep -qszxF -- \"--user-data-dir=$d\" /proc/[0-9]*/cmdline";
    script += L"; do [ -L \"$d\" ] && continue; n=0; while " + in_use + L" && [ $n -lt " +
              std::to_wstring(wait_tenths) + L" ]; do sleep 0.1; n=$((n+1)); done; " + in_use +
              L" || rm -rf -- \"$d\"; done";
    return script;
}

}  // namespace engine
