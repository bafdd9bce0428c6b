// The file types a page's file input accepts (its `accept` attribute:
// ".png, image/*, text/plain"), as the filters of a Windows open-file
// dialog. Pure, so every case is unit-tested. The attribute is the page's:
// only so many types are read, each of bounded length and plain letters.
#pragma once

#include <string>
#include <vector>

namespace engine::view {

struct FileFilter {
    std::wstring name;      // "Accepted files (*.png;*.jpg)"
    std::wstring patterns;  // "*.png;*.jpg"
};

// Types read from one attribute, at most; the rest are ignored.
inline constexpr size_t kMaxAcceptTypes = 32;
// Characters of the attribute read, at most.
inline constexpr size_t kMaxAcceptChars = 1024;

// The accepted types as one filter, then every file; only every file when
// nothing usable is accepted (no attribute, only unknown types).
std::vector<FileFilter> FileDialogFilters(const std::string& accept);

}  // namespace engine::view
