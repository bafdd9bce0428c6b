// The page shown in a frame whose load failed.
#pragma once

#include <string>
#include <string_view>

namespace browser {

// Replaces & < > " with their character references so that page-supplied
// text cannot break out of the markup it is placed in.
std::wstring EscapeForMarkup(std::wstring_view text);

// The whole error page for a failed load of `failed_url`: fixed markup around
// the escaped URL, the escaped error text and the decimal error code.
std::wstring BuildErrorPage(int error_code, std::wstring_view error_text,
                            std::wstring_view failed_url);

}  // namespace browser
