// Whose browser profile the roaming folder holds. The engine keeps the
// client's Chromium profile directly in %APPDATA%, where another
// Chromium-based program may keep its own under the same generic names
// ("Default", "Local State", ...). The client notes, in a marker of its own
// beside the profile, whether the profile there is its own, before its
// Chromium first writes there; the uninstaller's purge removes those names
// only when the marker says so.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile_owner {

// The marker, relative to the roaming folder: in the client's own folder,
// which the purge removes whole.
inline constexpr wchar_t kMarkerPath[] = L"Tessarind\\profile-owner";
// The marker is a few lines; anything longer is not one.
inline constexpr size_t kMarkerLimit = 16 * 1024;

struct Claim {
    bool ours = false;
    // Names of the profile's entries another program had in the folder
    // before the client's profile came: the purge leaves them.
    std::vector<std::wstring> kept;

    bool operator==(const Claim&) const = default;
};

// The marker's text: a comment line, "own" or "other", then "keep <name>"
// for each kept entry (ASCII, CRLF).
std::string Serialize(const Claim& claim);
// The claim in a marker's text; nullopt when the text is no marker. Kept
// names that are not entries of the profile are dropped.
std::optional<Claim> Parse(std::string_view text);

// What the client claims at this start. `found`: the marker as it is (none:
// nullopt); `present`: which of the profile's entries the folder holds now;
// `settings_left`: whether the folder holds the settings file of a client
// from before the marker, whose profile the one there then is.
// - A marker that says "own" stands.
// - No profile there ("Local State" and "Default" missing): the one
//   Chromium makes now is the client's; entries present are another's.
// - A profile there and a marker that says "other": it stands.
// - A profile there and no marker: the client's if an earlier client left
//   its settings, else another program's (the client shares it, and never
//   purges it).
Claim Decide(const std::optional<Claim>& found, const std::vector<std::wstring>& present,
             bool settings_left);

// Reads the marker in `roaming` (ends in a backslash), decides, and writes
// the marker when its claim changed. Before Chromium starts on the folder.
// An empty `roaming` (no folder) does nothing.
void ClaimProfile(const std::wstring& roaming);

}  // namespace profile_owner
