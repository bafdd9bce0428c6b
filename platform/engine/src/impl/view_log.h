// Debug output of the browser view: where a maintainer looks under a debugger
// or, under Wine, with WINEDEBUG=warn+debugstr (Wine shows only the narrow
// OutputDebugStringA, so lines go out as UTF-8 through it).
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cwchar>

namespace engine::view {

inline void ViewLog(const wchar_t* format, ...) {
    wchar_t line[512] = L"[view] ";
    size_t n = std::wcslen(line);
    va_list args;
    va_start(args, format);
    std::vswprintf(line + n, 512 - n - 2, format, args);
    va_end(args);
    std::wcscat(line, L"\n");
    char narrow[1024];
    if (::WideCharToMultiByte(CP_UTF8, 0, line, -1, narrow, sizeof narrow, nullptr, nullptr) > 0)
        ::OutputDebugStringA(narrow);
}

}  // namespace engine::view
