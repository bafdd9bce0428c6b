// The client's own lines in the debug output start with "Tessarind: "
// (through the platform's one debug-output function and its rule for Wine).
#pragma once

#include <string_view>

#include "win32/log.h"

inline void ClientLog(std::wstring_view text) { win32::DebugLine(L"Tessarind: ", text); }
// One phase of the client's start (win32::StartPhaseLine).
inline void ClientStartPhase(std::wstring_view phase) {
    win32::StartPhaseLine(L"Tessarind: ", phase);
}
