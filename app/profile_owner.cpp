/*
 * Compares the marker left by an earlier start with what the roaming folder holds now, and records
 * the resulting claim. ClaimProfile drives it: ReadMarker and Parse give the old claim, the listed
 * entries are looked up on disk, Decide picks the new claim, and Serialize and WriteMarker store
 * it if it differs. Parse, Decide and Serialize work on values alone and touch no files. The
 * lookup must come before the engine starts, since Decide takes a missing profile as the sign that
 * the next one is the client's.
 */
#include "app/profile_owner.h"

#include <windows.h>

#include <algorithm>

#include "browser/client_log.h"
#include "tessarind_profile_entries.h"
#include "ui/settings.h"
#include "win32/unique_handle.h"

namespace profile_owner {

namespace {

constexpr char kComment[] =
    "# Tessarind: whose browser profile this folder holds (the uninstaller reads it)";
constexpr char kOwn[] = "own";
constexpr char kOther[] = "other";
constexpr char kKeep[] = "keep ";
// A profile is there when either of these is.
constexpr const wchar_t* kCoreEntries[] = {L"Local State", L"Default"};

bool IsProfileEntry(std::wstring_view name) {
    return std::any_of(std::begin(kProfileEntries), std::end(kProfileEntries),
                       [&](const wchar_t* entry) { return name == entry; });
}

bool Contains(const std::vector<std::wstring>& names, std::wstring_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Marker lines are ASCII: the entries' names are.
std::wstring FromAscii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// A character outside ASCII becomes '?', which keeps the marker ASCII but does not survive the way
// back: Parse keeps a name only if it matches a listed entry exactly.
std::string ToAscii(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened or read counts as no marker at all. An empty file yields an empty
// string instead, which Parse turns down and ClaimProfile logs.
std::optional<std::string> ReadMarker(const std::wstring& path) {
    win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    // Room for one byte more than the limit, so that an oversized file gives a text longer than
    // kMarkerLimit and Parse rejects it, rather than accepting its cut-off beginning.
    std::string text(kMarkerLimit + 1, '\0');
    DWORD got = 0;
    if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr))
        return std::nullopt;
    text.resize(got);
    return text;
}

bool WriteMarker(const std::wstring& folder, const std::wstring& path, const std::string& text) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // The text goes into a second file that then replaces the marker, so a write that fails midway
    // leaves the old marker as it was.
    const std::wstring temp = path + L".new";
    {
        // The file is opened without sharing, so the inner scope has to close it before
        // MoveFileExW can rename it.
        win32::UniqueFile file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file ||
            !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) ||
            written != text.size() || !::FlushFileBuffers(file.get()))
            return false;
    }
    if (::MoveFileExW(temp.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(temp.c_str());
    return false;
}

}  // namespace

std::string Serialize(const Claim& claim) {
    std::string text = std::string(kComment) + "\r\n" + (claim.ours ? kOwn : kOther) + "\r\n";
    for (const std::wstring& name : claim.kept) text += kKeep + ToAscii(name) + "\r\n";
    return text;
}

std::optional<Claim> Parse(std::string_view text) {
    if (text.size() > kMarkerLimit) return std::nullopt;
    // Stays empty until the own/other line is seen, so a text of nothing but comments and blank
    // lines ends as nullopt.
    std::optional<Claim> claim;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!claim) {
            // The first line that is neither blank nor a comment decides; anything but the two
            // exact words means the text is no marker. Unknown lines after it are skipped.
            if (line != kOwn && line != kOther) return std::nullopt;
            claim = Claim{line == kOwn, {}};
        } else if (line.substr(0, sizeof kKeep - 1) == kKeep) {
            const std::wstring name = FromAscii(line.substr(sizeof kKeep - 1));
            if (IsProfileEntry(name) && !Contains(claim->kept, name)) claim->kept.push_back(name);
        }
    }
    return claim;
}

Claim Decide(const std::optional<Claim>& found, const std::vector<std::wstring>& present,
             bool settings_left) {
    if (found && found->ours) return *found;
    const bool profile_there =
        std::any_of(std::begin(kCoreEntries), std::end(kCoreEntries),
                    [&](const wchar_t* core) { return Contains(present, core); });
    if (!profile_there) {
        // Reached for a marker that says "other" too: once that profile is gone, the claim turns
        // to "own". Entries still present go into kept, in the order of kProfileEntries.
        Claim fresh{true, {}};
        for (const wchar_t* entry : kProfileEntries) {
            if (Contains(present, entry)) fresh.kept.emplace_back(entry);
        }
        return fresh;
    }
    if (found) return *found;
    return Claim{settings_left, {}};
}

void ClaimProfile(const std::wstring& roaming) {
    if (roaming.empty()) return;
    const std::wstring path = roaming + kMarkerPath;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    std::optional<Claim> found;
    if (std::optional<std::string> text = ReadMarker(path)) {
        found = Parse(*text);
        if (!found) ClientLog(L"the profile marker " + path + L" is not one; deciding again");
    }
    std::vector<std::wstring> present;
    for (const wchar_t* entry : kProfileEntries) {
        if (Exists(roaming + entry)) present.emplace_back(entry);
    }
    const bool settings_left = Exists(folder + L"\\" + settings::kFileName);
    const Claim claim = Decide(found, present, settings_left);
    // An "own" marker comes back from Decide unchanged, so later starts end here without writing.
    if (found && *found == claim) return;
    if (!WriteMarker(folder, path, Serialize(claim))) {
        ClientLog(L"the profile marker " + path + L" could not be written (error " +
                  std::to_wstring(::GetLastError()) + L")");
        return;
    }
    ClientLog(claim.ours ? L"the browser profile in " + roaming + L" is the client's own"
                         : L"the browser profile in " + roaming +
                               L" is another program's; an uninstall leaves it");
}

}  // namespace profile_owner
