// Parsing of skin attribute values.
#pragma once

#include <windows.h>

#include <optional>

namespace toolkit {

// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or a decimal number.
std::optional<DWORD> ParseColor(const wchar_t* value);
// "a,b,c,d" with optional spaces; missing trailing numbers are zero.
std::optional<RECT> ParseRect(const wchar_t* value);
// "a,b".
std::optional<SIZE> ParseSize(const wchar_t* value);
std::optional<int> ParseInt(const wchar_t* value);
bool ParseBool(const wchar_t* value);
// "left|center|right" and "top|vcenter|bottom" words, combined with
// spaces or commas, to DrawText flags.
UINT ParseAlign(const wchar_t* value, UINT current);

}  // namespace toolkit
