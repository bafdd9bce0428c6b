// Random names from the system's generator: the one-time secrets of the
// loopback links (chromium/link_lines.h) and the name of this start of the
// client, which keeps two clients on one X display apart (their Windows
// process ids are the same in every fresh Wine prefix).
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// `bytes` random bytes as lower-case hexadecimal; empty when the system has
// no generator to give them.
std::string RandomHex(size_t bytes);

// Sixteen hexadecimal digits made once per process, the same on every call.
const std::string& StartName();

}  // namespace engine
