#include "chromium/link_secret.h"

#include <windows.h>
#include <bcrypt.h>
#include <ntsecapi.h>

#include <vector>

namespace engine {

namespace {

bool FillRandom(unsigned char* out, size_t bytes) {
    if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out, static_cast<ULONG>(bytes),
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return true;
    // Older systems' generator (advapi32's SystemFunction036).
    return ::RtlGenRandom(out, static_cast<ULONG>(bytes)) != FALSE;
}

}  // namespace

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (bytes == 0 || !FillRandom(random.data(), bytes)) return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes * 2);
    for (unsigned char b : random) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

const std::string& StartName() {
    static const std::string name = [] {
        std::string random = RandomHex(8);
        if (!random.empty()) return random;
        // No generator at all (never seen): the process id, which at least
        // tells clients of one prefix apart.
        char text[17];
        ::wsprintfA(text, "%016lx", static_cast<unsigned long>(::GetCurrentProcessId()));
        return std::string(text);
    }();
    return name;
}

}  // namespace engine
