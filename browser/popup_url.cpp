#include "browser/popup_url.h"

#include <windows.h>
#include <shellapi.h>
#include <winhttp.h>

#include <atomic>

namespace browser {
namespace {

// Constant-initialised, so it is valid before any dynamic initialiser runs.
std::atomic<ShellOpenHook> g_shell_open_hook{nullptr};

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHexDigit(wchar_t c) {
    return IsAsciiDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t c = a[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Characters a URI may not carry raw, or that a command line could act on:
// controls, space, DEL, quote, backslash and the RFC 3986 excluded set.
bool NeedsEscape(wchar_t c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case L'"':
        case L'\\':
        case L'<':
        case L'>':
        case L'^':
        case L'`':
        case L'{':
        case L'|':
        case L'}':
            return true;
        default:
            return false;
    }
}

void AppendEscapedByte(std::wstring& out, unsigned char byte) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    out += L'%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Percent-encodes what must not stay raw. Fails on a lone surrogate, which
// has no UTF-8 form.
bool EscapeUnsafe(std::wstring_view in, std::wstring& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        wchar_t c = in[i];
        if (c == L'%') {
            bool is_escape = i + 2 < in.size() && IsHexDigit(in[i + 1]) && IsHexDigit(in[i + 2]);
            if (is_escape) {
                out += c;
            } else {
                AppendEscapedByte(out, '%');
            }
        } else if (c < 0x80) {
            if (NeedsEscape(c)) {
                AppendEscapedByte(out, static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        } else {
            size_t units = 1;
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
                units = 2;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                return false;
            }
            char utf8[4];
            int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, in.data() + i,
                                          static_cast<int>(units), utf8, sizeof(utf8), nullptr,
                                          nullptr);
            if (n <= 0) return false;
            for (int k = 0; k < n; ++k) AppendEscapedByte(out, static_cast<unsigned char>(utf8[k]));
            i += units - 1;
        }
    }
    return true;
}

bool IsHostChar(wchar_t c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == L'-' || c == L'.' || c == L'_' || c == L'~';
}

bool IsValidIpLiteral(std::wstring_view host) {
    if (host.size() < 3 || host.front() != L'[' || host.back() != L']') return false;
    for (wchar_t c : host.substr(1, host.size() - 2)) {
        if (!IsHexDigit(c) && c != L':' && c != L'.') return false;
    }
    return true;
}

bool IsValidPort(std::wstring_view port) {
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (wchar_t c : port) {
        if (!IsAsciiDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value <= 65535;
}

// Host and port of an authority, the user information already cut off. The
// host must be non-empty and may hold only what a DNS name or IP literal holds.
bool IsValidHostPort(std::wstring_view host_port) {
    std::wstring_view host = host_port;
    std::wstring_view port;
    if (!host_port.empty() && host_port.front() == L'[') {
        size_t close = host_port.find(L']');
        if (close == std::wstring_view::npos) return false;
        host = host_port.substr(0, close + 1);
        std::wstring_view rest = host_port.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != L':') return false;
            port = rest.substr(1);
        }
        if (!IsValidIpLiteral(host)) return false;
    } else {
        size_t colon = host_port.find(L':');
        if (colon != std::wstring_view::npos) {
            host = host_port.substr(0, colon);
            port = host_port.substr(colon + 1);
        }
        if (host.empty()) return false;
        for (wchar_t c : host) {
            if (!IsHostChar(c)) return false;
        }
    }
    return IsValidPort(port);
}

// A second opinion from WinHTTP's parser: the finished address must crack as
// http or https with a host name.
bool CracksAsHttpWithHost(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
    return (parts.nScheme == INTERNET_SCHEME_HTTP || parts.nScheme == INTERNET_SCHEME_HTTPS) &&
           parts.dwHostNameLength > 0;
}

}  // namespace

size_t MaxShellUrlLength() noexcept {
    static const bool under_wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return under_wine ? kMaxShellUrlLengthUnderWine : kMaxShellUrlLength;
}

std::optional<std::wstring> MakeShellSafeUrl(std::wstring_view url) {
    // Escaping only lengthens an address, so a target already too long is
    // dropped before any work.
    if (url.size() > MaxShellUrlLength()) return std::nullopt;
    size_t colon = url.find(L':');
    if (colon == std::wstring_view::npos) return std::nullopt;
    std::wstring_view scheme = url.substr(0, colon);
    if (!EqualsAsciiNoCase(scheme, L"http") && !EqualsAsciiNoCase(scheme, L"https")) {
        return std::nullopt;
    }
    std::wstring_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != L"//") return std::nullopt;
    rest.remove_prefix(2);

    // A backslash here would let the shell's handler and our reading of the
    // address disagree on where the host ends, so such an address is dropped.
    size_t authority_end = rest.find_first_of(L"/?#\\");
    if (authority_end != std::wstring_view::npos && rest[authority_end] == L'\\') {
        return std::nullopt;
    }
    std::wstring_view authority = rest.substr(0, authority_end);
    size_t at = authority.rfind(L'@');
    std::wstring_view user_info =
        at == std::wstring_view::npos ? std::wstring_view() : authority.substr(0, at + 1);
    std::wstring_view host_port =
        at == std::wstring_view::npos ? authority : authority.substr(at + 1);
    if (!IsValidHostPort(host_port)) return std::nullopt;

    std::wstring safe(scheme);
    safe += L"://";
    if (!EscapeUnsafe(user_info, safe)) return std::nullopt;
    safe += host_port;
    if (authority_end != std::wstring_view::npos &&
        !EscapeUnsafe(rest.substr(authority_end), safe)) {
        return std::nullopt;
    }
    if (safe.size() > MaxShellUrlLength()) return std::nullopt;
    if (!CracksAsHttpWithHost(safe)) return std::nullopt;
    return safe;
}

void OpenUrlInShell(const std::wstring& url) noexcept {
    if (ShellOpenHook hook = g_shell_open_hook.load()) {
        hook(url);
        return;
    }
    ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
}

ShellOpenHook SetShellOpenHookForTesting(ShellOpenHook hook) noexcept {
    return g_shell_open_hook.exchange(hook);
}

}  // namespace browser
