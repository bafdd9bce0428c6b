// Small pieces shared by the test drivers: owned handles (the client's Win32
// base), text conversion and argument parsing.
#pragma once

#include <windows.h>

#include "win32/gdi.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

namespace driver {

// Owned handles come from the client's own Win32 base.
using unique_hbitmap = win32::UniqueBitmap;
using unique_hicon = win32::UniqueIcon;
using unique_hmodule = win32::UniqueModule;
using unique_mem_dc = win32::UniqueMemoryDc;

inline std::string to_utf8(const wchar_t* text, int length = -1) {
    if (!text) {
        return {};
    }
    if (length < 0) {
        length = static_cast<int>(wcslen(text));
    }
    if (length == 0) {
        return {};
    }
    return win32::Narrow(std::wstring_view(text, static_cast<size_t>(length)));
}

inline std::string to_utf8(const std::wstring& text) {
    return to_utf8(text.c_str(), static_cast<int>(text.size()));
}

// Decimal or 0x-prefixed hexadecimal, possibly negative; nullopt if malformed.
inline std::optional<long long> parse_number(const wchar_t* text) {
    if (!text || !*text) {
        return std::nullopt;
    }
    wchar_t* end = nullptr;
    long long value = wcstoll(text, &end, 0);
    if (end == text || *end != L'\0') {
        return std::nullopt;
    }
    return value;
}

inline HWND to_hwnd(long long value) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

inline long long from_hwnd(HWND hwnd) {
    return static_cast<long long>(reinterpret_cast<uintptr_t>(hwnd));
}

}  // namespace driver
