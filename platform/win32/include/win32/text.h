// UTF-8 and UTF-16 text, converted in one place. The engine speaks UTF-8
// (DevTools, JSON), Windows UTF-16; every layer crosses between them here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// UTF-16 of UTF-8 text. Bytes that are not UTF-8 become U+FFFD each, so
// text from anywhere gives text, never an error.
std::wstring Widen(std::string_view utf8);

// UTF-8 of UTF-16 text. A lone surrogate becomes U+FFFD, so the result is
// always valid UTF-8 (a JSON writer, which rejects anything else, takes it).
std::string Narrow(std::wstring_view wide);

// UTF-8 of UTF-16 text, or nothing when the text holds a lone surrogate:
// for text that must not change on the way (an address given to the shell).
std::optional<std::string> NarrowStrict(std::wstring_view wide);

}  // namespace win32
