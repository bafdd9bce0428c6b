#include "win32/log.h"

#include <cstdio>

namespace win32 {

bool RunningUnderWine() {
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

void DebugLine(std::wstring_view prefix, std::wstring_view text) {
    std::wstring line(prefix);
    line.append(text);
    line.push_back(L'\n');
    if (RunningUnderWine()) {
        ::OutputDebugStringA(Narrow(line).c_str());
    } else {
        ::OutputDebugStringW(line.c_str());
    }
}

void DebugLineUtf8(std::wstring_view prefix, std::string_view text) {
    DebugLine(prefix, Widen(text));
}

HRESULT LogIfFailed(HRESULT hr, std::wstring_view prefix, const char* expression, const char* file,
                    int line) {
    if (SUCCEEDED(hr)) return hr;
    char text[64];
    std::snprintf(text, sizeof text, " failed (hr 0x%08lX) at ", static_cast<unsigned long>(hr));
    DebugLineUtf8(prefix, std::string(expression) + text + file + ":" + std::to_string(line));
    return hr;
}

}  // namespace win32
