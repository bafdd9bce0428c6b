// What the engine needs to know about the system it runs on: Unix paths and
// files under Wine, where Chromium is, where its profile can go. Whether it
// runs under Wine at all is win32::RunningUnderWine().
#pragma once

#include <optional>
#include <string>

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

// The player's Downloads folder (the Windows known folder, made when it is
// missing); empty when the system has none.
std::wstring DownloadsFolder();

// A folder Chromium can write its profile to: `preferred` when writable,
// else a fresh folder under the temporary folder. `fell_back` tells which.
std::wstring ChooseProfileFolder(const std::wstring& preferred, bool* fell_back);

}  // namespace engine
