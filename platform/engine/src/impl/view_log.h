// Debug output of the browser view: where a maintainer looks under a debugger
// or with WINEDEBUG=+debugstr.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cwchar>

namespace engine::view {

inline void ViewLog(const wchar_t* format, ...) {
    wchar_t line[512];
    int n = std::swprintf(line, 16, L"[view] ");
    va_list args;
    va_start(args, format);
    std::vswprintf(line + n, 512 - n - 2, format, args);
    va_end(args);
    std::wcscat(line, L"\n");
    ::OutputDebugStringW(line);
}

}  // namespace engine::view
