// Where a page's download ends up. Chromium saves each download under a
// name of its own (its guid) in a staging folder the engine gives it; a
// download the browser lets go on is then moved into the player's
// Downloads folder under the name the page suggested, made safe and
// unique, and a refused one is removed. So no file a page names lands
// beside the player's own unless the browser took it.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Characters of a file name kept, at most (the extension stays).
inline constexpr size_t kMaxDownloadNameChars = 120;

// The page's suggested name as a Windows file name: its last part, without
// controls, marks that reverse text, characters Windows refuses, leading
// and trailing spaces or trailing dots; never a device name (CON, NUL,
// COM1, ...); cut to kMaxDownloadNameChars; "download" when nothing is left.
std::wstring SafeDownloadName(const std::wstring& suggested);
// `name`, or "stem (n).ext" for the first n from 1 on that `taken` says is
// free; null-free and unique while `taken` tells the truth.
std::wstring UniqueDownloadName(const std::wstring& name,
                                const std::function<bool(const std::wstring&)>& taken);
// Moves `staged` into `folder` under a unique form of `name`; the new full
// path, or empty (and `staged` removed) when it cannot be moved.
std::wstring MoveIntoFolder(const std::wstring& staged, const std::wstring& folder,
                            const std::wstring& name);

}  // namespace engine
