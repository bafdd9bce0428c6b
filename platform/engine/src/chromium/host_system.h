// What the engine needs to know about the system it runs on: Unix paths and
// files under Wine, where Chromium is, where its profile can go. Whether it
// runs under Wine at all is win32::RunningUnderWine().
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

// The Unix path of a Windows path (Wine only); empty when it has none.
std::wstring ToUnixPath(const std::wstring& windows_path);
// The Windows path of a Unix path (Wine only); empty when it has none.
std::wstring ToWindowsPath(const std::string& unix_path);
// The whole content of a small file; nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::wstring& path, size_t limit = 1 << 20);

// Chromium runs as the same user as this process: true for root (uid 0)
// under Wine, where Chromium's sandbox refuses to start.
bool ChromiumWouldRunAsRoot();

// Finds the Chromium executable: `explicit_path` when given; under Wine the
// Linux chromium on the Unix PATH (a Unix path); on Windows Microsoft Edge,
// then Google Chrome, in their standard install folders (32-bit and 64-bit
// program folders, the user's local folder) or where their App Paths
// registration points.
std::optional<std::wstring> FindChromium(const std::wstring& explicit_path);

// A folder Chromium can write its profile to: `preferred` when writable,
// else a fresh fallback profile under the temporary folder (below).
// `fell_back` tells which. Either way it first sweeps away the fallback
// profiles earlier clients left (SweepAbandonedProfiles).
std::wstring ChooseProfileFolder(const std::wstring& preferred, bool* fell_back);

// Fallback profiles: folders "tessarind-engine-<process id>-<ticks>" under
// the temporary folder, each with a lock file that the client which made it
// keeps open for its whole life. A profile there holds the player's
// sign-in (the cookie copy goes back into it after a Chromium restart), so
// none outlives its client: it goes when the client ends, or at the next
// start when the client was killed.
inline constexpr wchar_t kFallbackProfilePrefix[] = L"tessarind-engine-";
inline constexpr wchar_t kFallbackLockName[] = L"tessarind-engine.lock";

// Whether `name` (no path) is of the fallback profiles' naming.
bool IsFallbackProfileName(const std::wstring& name);

// What a start knows of one entry of the temporary folder.
struct TempFolderEntry {
    std::wstring name;
    bool is_folder = false;
    bool is_link = false;             // a junction or symbolic link: never followed
    bool client_lock_held = false;    // a running client keeps its lock file in it open
    bool chromium_lock_held = false;  // a running Chromium holds its own lock file in it
};

// Whether a start removes `entry`: a real folder of the fallback profiles'
// naming that neither a running client nor a running Chromium holds.
bool IsAbandonedFallbackProfile(const TempFolderEntry& entry);

// Removes every abandoned fallback profile in `temp_folder` (the temporary
// folder when empty). On Windows at once; under Wine through a shell, which
// first waits (a few seconds at most) until no Linux process of Chromium
// runs on the folder, leaves it if one still does, and can also remove the
// links Chromium leaves there that Wine does not show (and whose targets
// Wine would delete in their place). Returns the folders it removed or
// handed over.
std::vector<std::wstring> SweepAbandonedProfiles(const std::wstring& temp_folder = {});

// Removes the fallback profiles this process made, once Chromium is closed:
// the engine's shutdown calls it. On Windows it waits up to 1.5 s for
// Chromium's own lock in the folder to go; what cannot be removed is left
// for the next start's sweep.
void RemoveFallbackProfiles();

// The shell text (for /bin/bash under Wine) that removes each of
// `unix_folders` once no process runs with it as its --user-data-dir
// (Chromium passes its own to every process it starts), waiting at most
// `wait_tenths` tenths of a second per folder; a folder still in use then,
// or that is a link, stays.
std::wstring BuildProfileRemovalScript(const std::vector<std::wstring>& unix_folders,
                                       int wait_tenths);

// Removes `folder` and everything in it. Links inside (junctions, symbolic
// links) are removed themselves, never followed; `folder` itself must not be
// one. True when the folder is gone.
bool RemoveFolderTree(const std::wstring& folder);

}  // namespace engine
