// The engine's lines in the debug output start with "[engine] " (the view's
// with "[view] ", view/log.h). They go out through win32::DebugLine, which
// says where to find them under Wine. Failures the API does not report end
// up here.
#pragma once

#include <string_view>

#include "win32/log.h"

namespace engine {

inline constexpr wchar_t kEngineLogPrefix[] = L"[engine] ";

inline void Log(std::wstring_view text) { win32::DebugLine(kEngineLogPrefix, text); }
inline void LogUtf8(std::string_view text) { win32::DebugLineUtf8(kEngineLogPrefix, text); }

}  // namespace engine
