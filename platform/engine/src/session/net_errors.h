// Chromium's net error names ("net::ERR_CONNECTION_REFUSED") and numbers.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The number of a net error name, with or without the "net::" prefix.
// Unknown names give ERR_FAILED (-2): a failure that has no better number.
int NetErrorNumber(std::string_view name);
// The bare name ("ERR_CONNECTION_REFUSED") of Chromium's error text.
std::string NetErrorName(std::string_view error_text);

}  // namespace engine
