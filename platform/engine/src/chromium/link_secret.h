// Random numbers from the system's generator, for the one-time secrets of
// the loopback links (chromium/link_lines.h).
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// `bytes` random bytes as lower-case hexadecimal; empty when the system has
// no generator to give them.
std::string RandomHex(size_t bytes);

}  // namespace engine
