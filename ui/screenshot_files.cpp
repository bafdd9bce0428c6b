/*
 * Turns a picture in memory into a finished file in the player's folder. Save drives the steps
 * through the Folder interface: make sure of the folder, write everything under a temporary name,
 * then rename to the first free numbered name. DiskFolder carries the steps out with Win32 calls,
 * and Reason turns their error codes into words for the player. ChooseFolder and DefaultFolder
 * settle the path beforehand.
 */
#include "ui/screenshot_files.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>

#include "win32/unique_handle.h"

namespace screenshot {

// Hyphens divide the time because a Windows file name cannot hold a colon.
std::wstring FileName(const SYSTEMTIME& t, int n) {
    wchar_t text[64] = {};
    ::swprintf(text, 64, L"Tessarind %04u-%02u-%02u %02u-%02u-%02u", t.wYear, t.wMonth, t.wDay,
               t.wHour, t.wMinute, t.wSecond);
    std::wstring name = text;
    if (n >= 2) name += L" (" + std::to_wstring(n) + L")";
    return name + L".png";
}

// The number becomes eight hex digits: 4321002 gives "Tessarind 0041EEEA.png.part".
std::wstring TemporaryName(DWORD unique) {
    wchar_t text[48] = {};
    ::swprintf(text, 48, L"Tessarind %08lX.png.part", static_cast<unsigned long>(unique));
    return text;
}

Saved Save(Folder& folder, const SYSTEMTIME& local, const std::vector<uint8_t>& png, DWORD unique) {
    if (std::optional<std::wstring> why = folder.Ensure()) return Saved{L"", *why};
    const std::wstring temporary = TemporaryName(unique);
    if (std::optional<std::wstring> why = folder.WriteNew(temporary, png)) {
        folder.Delete(temporary);
        return Saved{L"", *why};
    }
    for (int n = 1; n <= kMaxNumber; ++n) {
        // With the plain name and (2) taken, the third round tries (3).
        const std::wstring name = FileName(local, n);
        // The check saves a failed rename for every name taken; the rename
        // alone decides, since another file may come in between.
        if (folder.Exists(name)) continue;
        std::wstring why;
        switch (folder.MoveNoReplace(temporary, name, &why)) {
            case Folder::Moved::kDone:
                return Saved{name, L""};
            case Folder::Moved::kTaken:
                // Goes on with the for loop, not the switch; the temporary file is kept for the
                // next number.
                continue;
            case Folder::Moved::kFailed:
                folder.Delete(temporary);
                return Saved{L"", why};
        }
    }
    folder.Delete(temporary);
    return Saved{L"", L"too many pictures in one second"};
}

// In adds its own backslash, so those at the end go: "D:\Shots\" becomes "D:\Shots". Three
// characters are kept for a root such as "D:\", which without its backslash would mean the drive's
// current folder.
DiskFolder::DiskFolder(std::wstring path) : path_(std::move(path)) {
    while (path_.size() > 3 && (path_.back() == L'\\' || path_.back() == L'/')) path_.pop_back();
}

std::optional<std::wstring> DiskFolder::Ensure() {
    if (path_.empty()) return std::wstring(L"there is no Pictures folder");
    const DWORD before = ::GetFileAttributesW(path_.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first.
    if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const int made = ::SHCreateDirectoryExW(nullptr, path_.c_str(), nullptr);
    // Whether the folder is there decides, not the call's result: another program may have made it
    // in between.
    const DWORD after = ::GetFileAttributesW(path_.c_str());
    if (after != INVALID_FILE_ATTRIBUTES && (after & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const DWORD code = made != ERROR_SUCCESS ? static_cast<DWORD>(made) : ERROR_PATH_NOT_FOUND;
    return L"the folder cannot be made (" + Reason(code) + L")";
}

bool DiskFolder::Exists(const std::wstring& name) {
    return ::GetFileAttributesW(In(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::wstring> DiskFolder::WriteNew(const std::wstring& name,
                                                 const std::vector<uint8_t>& bytes) {
    // CREATE_NEW refuses a name that exists. Nothing is shared, so the handle has to be closed
    // before Save can rename the file.
    win32::UniqueFile file(::CreateFileW(In(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Reason(::GetLastError());
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size()) {
        // A short write may leave no error code; a full disk is then assumed.
        const DWORD code = ::GetLastError();
        return Reason(code != ERROR_SUCCESS ? code : ERROR_DISK_FULL);
    }
    // On disk before it gets its name: a crash after the rename never
    // leaves a picture of zeros under it.
    if (!::FlushFileBuffers(file.get())) return Reason(::GetLastError());
    return std::nullopt;
}

Folder::Moved DiskFolder::MoveNoReplace(const std::wstring& from, const std::wstring& to,
                                        std::wstring* why) {
    // No MOVEFILE_REPLACE_EXISTING: a file of that name that came since the
    // check stays, and the next number is tried.
    if (::MoveFileExW(In(from).c_str(), In(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return Moved::kDone;
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Moved::kTaken;
    *why = Reason(code);
    return Moved::kFailed;
}

void DiskFolder::Delete(const std::wstring& name) { ::DeleteFileW(In(name).c_str()); }

std::wstring Reason(DWORD code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return L"the disk is full";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
            return L"the folder is not writable";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_CANCELLED:
            return L"no such folder can be made";
        default:
            return L"error " + std::to_wstring(code);
    }
}

std::wstring DefaultFolder() {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path);
    // Copied before the buffer is freed. The free is due on failure too, and accepts null.
    std::wstring out = SUCCEEDED(hr) && path != nullptr ? std::wstring(path) : std::wstring();
    ::CoTaskMemFree(path);
    // An empty path stays empty, so Ensure can refuse it instead of making a folder at the root of
    // the current drive.
    return out.empty() ? out : out + L"\\Tessarind";
}

std::wstring ChooseFolder(const std::wstring& chosen) {
    if (chosen.empty()) return DefaultFolder();
    wchar_t full[MAX_PATH] = {};
    const DWORD n = ::GetFullPathNameW(chosen.c_str(), MAX_PATH, full, nullptr);
    // On success n is the length without the final null. When the buffer is too small it is the
    // size needed, at least MAX_PATH, and the text is kept as given.
    return n > 0 && n < MAX_PATH ? std::wstring(full, n) : chosen;
}

}  // namespace screenshot
