// The view's lines in the debug output start with "[view] ". They go out
// through win32::DebugLine, which says where to find them under Wine.
#pragma once

#include <cstdarg>
#include <cwchar>

#include "win32/log.h"

namespace engine::view {

inline constexpr wchar_t kViewLogPrefix[] = L"[view] ";

// One line, formatted as by swprintf (cut at 510 characters).
inline void ViewLog(const wchar_t* format, ...) {
    wchar_t text[512] = {};
    va_list args;
    va_start(args, format);
    std::vswprintf(text, 511, format, args);
    va_end(args);
    text[511] = L'\0';
    win32::DebugLine(kViewLogPrefix, text);
}

}  // namespace engine::view
