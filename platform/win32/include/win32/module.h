// The module (executable or DLL) the calling code is linked into: the
// instance its window classes are registered for.
#pragma once

#include <windows.h>

namespace win32 {

HINSTANCE ThisModule();

}  // namespace win32
