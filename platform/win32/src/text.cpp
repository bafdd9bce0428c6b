/*
 * Converts between UTF-16 and UTF-8, each way with one call that measures and a second that fills.
 * Widen and Narrow answer a failure with an empty string, which looks the same as empty input.
 * NarrowStrict returns no value instead, so its caller can tell the two apart.
 */
#include "win32/text.h"

#include <windows.h>

#include <limits>

namespace win32 {
namespace {

// Longer text than an int can count is none of ours; it converts to nothing.
bool Countable(size_t size) { return size <= static_cast<size_t>(std::numeric_limits<int>::max()); }

std::optional<std::string> ToUtf8(std::wstring_view wide, DWORD flags) {
    // The API treats a length of zero as an error, so empty text is answered here.
    if (wide.empty()) return std::string();
    if (!Countable(wide.size())) return std::nullopt;
    const int size = static_cast<int>(wide.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(n), '\0');
    if (::WideCharToMultiByte(CP_UTF8, flags, wide.data(), size, out.data(), n, nullptr, nullptr) !=
        n)
        return std::nullopt;
    return out;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty() || !Countable(utf8.size())) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n) != n) return {};
    return out;
}

std::string Narrow(std::wstring_view wide) { return ToUtf8(wide, 0).value_or(std::string()); }

// An unpaired surrogate fails the conversion here, where Narrow puts U+FFFD in its place.
std::optional<std::string> NarrowStrict(std::wstring_view wide) {
    return ToUtf8(wide, WC_ERR_INVALID_CHARS);
}

}  // namespace win32
