// What the log file must never hold, taken out of a line before it is
// written: the file outlives the run and is meant to be sent to someone, so
// every value that could sign the player in elsewhere is masked with "***".
#pragma once

#include <string>
#include <string_view>

namespace win32 {

inline constexpr char kMasked[] = "***";

// `line` (UTF-8) with, each replaced by "***":
// - in every address of the form scheme://...: each query value (a query
//   part without "=" as a whole), the fragment, the user information before
//   "@", and the session part of a DevTools address (after /devtools/<kind>/);
// - the value of every field whose name holds "cookie", "passw", "pwd",
//   "token", "secret" or "authorization" (name=value, name: value, JSON's
//   "name":"value", "=" and ":" also percent-encoded); the whole rest of the
//   line for "Cookie:", "Set-Cookie:" and "Authorization:" headers.
// Text with none of these comes back unchanged.
std::string MaskSecrets(std::string_view line);

// Cuts `line` (UTF-8) to at most `cap` bytes, never inside a character,
// with " [cut]" in place of what went; a line within the cap stays as it is.
void CutLine(std::string& line, size_t cap);

}  // namespace win32
