#include "browser/popup_url.h"

#include <windows.h>
#include <shellapi.h>
#include <winhttp.h>

#include <atomic>
#include <optional>
#include <string>

#include "win32/text.h"
#include "win32/wine.h"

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

// The parts of an address, each percent-encoded with its own set.
enum class Part { kUserInfo, kPath, kQuery, kFragment };

// The WHATWG URL Standard's percent-encode sets for http and https
// addresses, ASCII only: everything past U+007E is encoded as UTF-8 in every
// part. Beyond the standard, a backslash is encoded wherever it can remain
// (query, fragment): on the handler's command line a backslash before the
// closing quote would escape it.
bool NeedsEscape(Part part, wchar_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case L' ':
        case L'"':
        case L'<':
        case L'>':
        case L'\\':
            return true;
        default:
            break;
    }
    switch (part) {
        case Part::kFragment:
            return c == L'`';
        case Part::kQuery:
            return c == L'#' || c == L'\'';
        case Part::kPath:
            return c == L'#' || c == L'?' || c == L'^' || c == L'`' || c == L'{' || c == L'}';
        case Part::kUserInfo:
            return c == L'#' || c == L'?' || c == L'^' || c == L'`' || c == L'{' || c == L'}' ||
                   c == L'/' || c == L':' || c == L';' || c == L'=' || c == L'@' || c == L'[' ||
                   c == L']' || c == L'|';
    }
    return true;
}

void AppendEscapedByte(std::wstring& out, unsigned char byte) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    out += L'%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Appends `in` percent-encoded with the set of `part`. A '%' stays as it
// is, escape or not, as the URL Standard leaves it. Fails on a lone
// surrogate, which has no UTF-8 form.
bool AppendEncoded(Part part, std::wstring_view in, std::wstring& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        wchar_t c = in[i];
        if (c < 0x80) {
            if (NeedsEscape(part, c)) {
                AppendEscapedByte(out, static_cast<unsigned char>(c));
            } else {
                out += c;
            }
            continue;
        }
        size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
            units = 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        const std::optional<std::string> utf8 = win32::NarrowStrict(in.substr(i, units));
        if (!utf8 || utf8->empty()) return false;
        for (char byte : *utf8) AppendEscapedByte(out, static_cast<unsigned char>(byte));
        i += units - 1;
    }
    return true;
}

// User name and password as the URL Standard writes them: each encoded, the
// password only when there is one, nothing at all when both are empty.
bool AppendUserInfo(std::wstring_view user_info, std::wstring& out) {
    size_t colon = user_info.find(L':');
    std::wstring_view user = user_info.substr(0, colon);
    std::wstring_view password =
        colon == std::wstring_view::npos ? std::wstring_view() : user_info.substr(colon + 1);
    if (user.empty() && password.empty()) return true;
    if (!AppendEncoded(Part::kUserInfo, user, out)) return false;
    if (!password.empty()) {
        out += L':';
        if (!AppendEncoded(Part::kUserInfo, password, out)) return false;
    }
    out += L'@';
    return true;
}

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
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

// The port's number, or nothing when it is not one. An empty port is none.
std::optional<unsigned> ParsePort(std::wstring_view port) {
    unsigned value = 0;
    for (wchar_t c : port) {
        if (!IsAsciiDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - L'0');
        if (value > 65535) return std::nullopt;
    }
    return value;
}

// Appends host and port of an authority (the user information already cut
// off) as the URL Standard writes them: the host in lower case, the port in
// decimal unless it is the scheme's default. The host must be non-empty and
// may hold only what a DNS name or IP literal holds.
bool AppendHostPort(std::wstring_view host_port, unsigned default_port, std::wstring& out) {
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
    std::optional<unsigned> number = ParsePort(port);
    if (!number) return false;
    for (wchar_t c : host) out += AsciiLower(c);
    if (!port.empty() && *number != default_port) {
        out += L':';
        out += std::to_wstring(*number);
    }
    return true;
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
    return win32::RunningUnderWine() ? kMaxShellUrlLengthUnderWine : kMaxShellUrlLength;
}

std::optional<std::wstring> MakeShellSafeUrl(std::wstring_view url) {
    // A target longer than the limit is dropped before any work, even one
    // that only tabs or a default port pad past it.
    if (url.size() > MaxShellUrlLength()) return std::nullopt;
    // URL parsers ignore tabs and line breaks anywhere in an address.
    std::wstring input;
    input.reserve(url.size());
    for (wchar_t c : url) {
        if (c != L'\t' && c != L'\n' && c != L'\r') input += c;
    }
    std::wstring_view rest = input;
    size_t colon = rest.find(L':');
    if (colon == std::wstring_view::npos) return std::nullopt;
    std::wstring_view scheme = rest.substr(0, colon);
    const bool https = EqualsAsciiNoCase(scheme, L"https");
    if (!https && !EqualsAsciiNoCase(scheme, L"http")) return std::nullopt;
    rest.remove_prefix(colon + 1);
    if (rest.substr(0, 2) != L"//") return std::nullopt;
    rest.remove_prefix(2);

    // A backslash here would let the shell's handler and our reading of the
    // address disagree on where the host ends, so such an address is dropped.
    size_t authority_end = rest.find_first_of(L"/?#\\");
    if (authority_end != std::wstring_view::npos && rest[authority_end] == L'\\') {
        return std::nullopt;
    }
    std::wstring_view authority = rest.substr(0, authority_end);
    rest.remove_prefix(authority.size());
    size_t at = authority.rfind(L'@');
    std::wstring_view user_info =
        at == std::wstring_view::npos ? std::wstring_view() : authority.substr(0, at);
    std::wstring_view host_port =
        at == std::wstring_view::npos ? authority : authority.substr(at + 1);

    size_t query_start = rest.find_first_of(L"?#");
    std::wstring path(rest.substr(0, query_start));
    rest.remove_prefix(path.size());
    // In an http(s) path a backslash is a segment separator.
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    if (path.empty()) path = L"/";
    size_t fragment_start = rest.find(L'#');
    std::wstring_view query = rest.substr(0, fragment_start);
    std::wstring_view fragment = fragment_start == std::wstring_view::npos
                                     ? std::wstring_view()
                                     : rest.substr(fragment_start);

    std::wstring safe = https ? L"https://" : L"http://";
    if (!AppendUserInfo(user_info, safe)) return std::nullopt;
    if (!AppendHostPort(host_port, https ? 443 : 80, safe)) return std::nullopt;
    if (!AppendEncoded(Part::kPath, path, safe)) return std::nullopt;
    if (!query.empty()) {
        safe += L'?';
        if (!AppendEncoded(Part::kQuery, query.substr(1), safe)) return std::nullopt;
    }
    if (!fragment.empty()) {
        safe += L'#';
        if (!AppendEncoded(Part::kFragment, fragment.substr(1), safe)) return std::nullopt;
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
