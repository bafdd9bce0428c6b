// The debug output: where a maintainer looks under a debugger or, under
// Wine, in Wine's trace on stderr. Measured with Wine 8: WINEDEBUG=+debugstr
// traces what OutputDebugStringA writes and nothing of OutputDebugStringW;
// warn+seh traces both, the wide text narrowed to the ANSI code page ("?"
// for what it lacks). So the one rule: under Wine a line goes out through
// OutputDebugStringA as UTF-8 (the trace shows its bytes escaped), on
// Windows through OutputDebugStringW, as it is. Every layer writes through
// DebugLine with a prefix of its own ("[engine] ", "[view] ", "[toolkit] ").
#pragma once

#include <windows.h>

#include <string_view>

namespace win32 {

// Writes `prefix` and `text` as one line (a newline is added) to every sink
// of the debug output (log.cpp lists them).
void DebugLine(std::wstring_view prefix, std::wstring_view text);
void DebugLineUtf8(std::wstring_view prefix, std::string_view text);

// Writes "<prefix><expression> failed (hr 0x...) at file:line" for a failed
// HRESULT and returns it; a success is returned unlogged.
HRESULT LogIfFailed(HRESULT hr, std::wstring_view prefix, const char* expression, const char* file,
                    int line);

}  // namespace win32

// The HRESULT of `expr`, with a line naming the call and where it failed
// when it did (the layer's prefix comes from `prefix`).
#define WIN32_LOG_IF_FAILED(prefix, expr) \
    ::win32::LogIfFailed((expr), (prefix), #expr, __FILE__, __LINE__)
