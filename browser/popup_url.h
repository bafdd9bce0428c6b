// Hand-off of pop-up addresses to the shell.
//
// The shell pastes the address into the default handler's command line
// (typically `"handler.exe" "%1"`), so a page that chooses its pop-up target
// must not be able to add arguments to that program. Only a well-formed
// absolute http or https address goes out, with every character that could
// end or split a command-line argument percent-encoded: quotes, whitespace
// and backslashes never pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace browser {

// The address to give the shell for a pop-up target, or nothing when the
// target is not an absolute http or https address with a host name or IP
// literal. The address comes back as the WHATWG URL Standard serialises it:
// scheme and host in lower case, no default port, at least "/" as path,
// tabs and line breaks dropped, and each part percent-encoded (UTF-8) with
// the set the URL Standard gives that part in an http(s) address, so a
// query's apostrophe is %27 and a quote anywhere %22. Two rules go further,
// for the command line: a backslash in the query or fragment is encoded
// (%5C; in the path it is a '/'), and an authority holding one is dropped.
// An address with user information (anything before an '@' in its
// authority, even nothing: "https://user:password@host/", "https://@host/")
// gives nothing at all. It is refused rather than stripped: the shell's
// handler would get credentials on its command line, where other programs
// can read them, and "https://play.example@evil.test/" names evil.test while
// reading as play.example: stripping would still send the player to the
// host the address hides. No page of a game needs a password in an address
// it opens.
// Dot segments, numeric IPv4 forms and international host names are not
// rewritten: pop-up targets arrive resolved by Chromium, and a non-ASCII
// host is dropped. An address longer than MaxShellUrlLength(), before or
// after encoding, gives nothing.
std::optional<std::wstring> MakeShellSafeUrl(std::wstring_view url);

// The longest address handed to the shell: the shell's own URL limit
// (INTERNET_MAX_URL_LENGTH) on Windows. Wine's ShellExecuteW builds the
// handler's command line in a fixed buffer of about a thousand characters
// and overruns it with a longer address (a page chose the bytes that landed
// on the stack), so under Wine the limit leaves room for the handler's own
// path in that buffer.
inline constexpr size_t kMaxShellUrlLength = 2083;
inline constexpr size_t kMaxShellUrlLengthUnderWine = 512;
size_t MaxShellUrlLength() noexcept;

// `url` as a debug line may show it: user information cut down to "...@",
// the whole no longer than `max_length` characters (cut with "..."), and
// control characters as '?'. For naming the address a page asked for; never
// an address to open.
std::wstring AddressForLog(std::wstring_view url, size_t max_length = 200);

// Opens `url` with the shell's "open" verb, no owner and SW_SHOW. The result
// is not used: a pop-up that cannot be shown is simply not shown.
void OpenUrlInShell(const std::wstring& url) noexcept;

// Replaces what OpenUrlInShell does, so tests can record the hand-off
// instead of starting a program. Passing nullptr restores the shell.
// Returns the previous hook.
using ShellOpenHook = void (*)(const std::wstring& url);
ShellOpenHook SetShellOpenHookForTesting(ShellOpenHook hook) noexcept;

}  // namespace browser
