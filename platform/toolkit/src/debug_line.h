// The toolkit's lines in the debug output start with "[toolkit] ".
#pragma once

#include "win32/log.h"

namespace toolkit {

inline void DebugLine(const wchar_t* text) { win32::DebugLine(L"[toolkit] ", text ? text : L""); }

}  // namespace toolkit
