/*
 * Turns the name a page suggests into one Windows can store, then moves the finished file under
 * it. SafeDownloadName works on the text alone. MoveIntoFolder expects its result as the name,
 * lets UniqueDownloadName probe the folder through a callback, and moves the staged file. Nothing
 * is kept between calls, and a free name is not reserved.
 */
#include "session/download_files.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>

#include "base/engine_log.h"

namespace engine {

namespace {

constexpr int kMaxUniqueTries = 999;

// Covers control characters, zero-width and direction marks, the byte order mark and the
// characters Windows reserves. NUL is caught by the first test.
bool IsDropped(wchar_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF ||
           std::wcschr(L"<>:\"/\\|?*", c) != nullptr;
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension.
bool IsDeviceName(const std::wstring& name) {
    // Cut at the first dot, not the last: "nul.tar.gz" gives "nul", and "con .txt" gives "con"
    // once its space is gone.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
    return stem.size() == 4 &&
           (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

void SplitExtension(const std::wstring& name, std::wstring* stem, std::wstring* ext) {
    const size_t dot = name.find_last_of(L'.');
    // A name whose only dot comes first, such as ".profile", is all stem, so a number goes after
    // it.
    if (dot == std::wstring::npos || dot == 0) {
        *stem = name;
        ext->clear();
    } else {
        *stem = name.substr(0, dot);
        *ext = name.substr(dot);
    }
}

// Folders count as taken too. Any failed query reads as free, which leaves the move to decide.
bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring SafeDownloadName(const std::wstring& suggested) {
    // A suggestion that ends in a separator leaves an empty last part and so becomes "download".
    const size_t slash = suggested.find_last_of(L"\\/");
    const std::wstring last = slash == std::wstring::npos ? suggested : suggested.substr(slash + 1);
    std::wstring name;
    for (wchar_t c : last) {
        if (!IsDropped(c)) name.push_back(c);
    }
    while (!name.empty() && name.front() == L' ') name.erase(name.begin());
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) name.pop_back();
    if (name.size() > kMaxDownloadNameChars) {
        std::wstring stem, ext;
        SplitExtension(name, &stem, &ext);
        if (ext.size() > 16) ext.clear();
        stem.resize(kMaxDownloadNameChars - ext.size());
        // Not half of a pair of UTF-16 units.
        if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
        name = stem + ext;
    }
    if (name.empty()) return L"download";
    if (IsDeviceName(name)) name = L"_" + name;
    return name;
}

// When "a.tar.gz" is taken the next try is "a.tar (1).gz", as only the last extension is split
// off.
std::wstring UniqueDownloadName(const std::wstring& name,
                                const std::function<bool(const std::wstring&)>& taken) {
    if (!taken(name)) return name;
    std::wstring stem, ext;
    SplitExtension(name, &stem, &ext);
    for (int n = 1; n <= kMaxUniqueTries; ++n) {
        std::wstring candidate = stem + L" (" + std::to_wstring(n) + L")" + ext;
        if (!taken(candidate)) return candidate;
    }
    // The one result that is not put to `taken`.
    return stem + L" (" + std::to_wstring(::GetTickCount64()) + L")" + ext;
}

std::wstring MoveIntoFolder(const std::wstring& staged, const std::wstring& folder,
                            const std::wstring& name) {
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
    const std::wstring unique =
        UniqueDownloadName(name, [&](const std::wstring& n) { return Exists(base + n); });
    // Should a file appear here after the check, the move fails instead of replacing it, as
    // MOVEFILE_REPLACE_EXISTING is not passed.
    const std::wstring target = base + unique;
    // The Downloads folder may be on another volume than the staging one
    // (under Wine, the player's Unix home).
    if (::MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED)) return target;
    // The error is read before DeleteFileW, which could overwrite it.
    Log(L"cannot move a download into " + target + L" (error " + std::to_wstring(::GetLastError()) +
        L")");
    ::DeleteFileW(staged.c_str());
    return {};
}

}  // namespace engine
