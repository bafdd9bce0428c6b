/*
 * Writes prefixed lines to the debugger output and converts between UTF-8 and UTF-16. Both
 * conversions call the system twice, first for the length and then to fill a string of that size.
 */
#include "impl/engine_log.h"

#include <windows.h>

namespace engine {

void Log(std::wstring_view text) {
    std::wstring line = L"[engine] ";
    line.append(text);
    line.push_back(L'\n');
    // Wine's OutputDebugStringW never reaches its debug channel; the A form does.
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    // Looked up once per process, at the first call: ntdll exports this function only under Wine.
    if (wine) {
        ::OutputDebugStringA(Narrow(line).c_str());
    } else {
        ::OutputDebugStringW(line.c_str());
    }
}

void LogUtf8(std::string_view text) { Log(Widen(text)); }

std::wstring Widen(std::string_view utf8) {
    // The system call treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    // As in Widen, zero length must not reach the system call.
    if (wide.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                  0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

}  // namespace engine
