/*
 * Detects Wine by the wine_get_version export that its ntdll.dll has and Windows' own lacks;
 * looked up once.
 */
#include "win32/wine.h"

#include <windows.h>

namespace win32 {

bool RunningUnderWine() {
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

}  // namespace win32
