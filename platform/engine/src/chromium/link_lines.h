// The lines spoken on the engine's loopback links to the Unix programs it
// starts under Wine (Chromium's launch shell, the X helper), and the first
// line that shows the other end is the program the engine started: any
// local program can connect to a loopback port, and only the child knows
// the one-time secret it was started with. Pure, so all of it is
// unit-tested.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The longest line either side of a link takes (the X helper reads the same
// cap); anything longer is dropped whole.
inline constexpr size_t kMaxLinkLineBytes = 4096;
// The environment variable that carries the secret to the child: the
// environment of a Unix process is readable only by its own user, unlike
// its command line.
inline constexpr wchar_t kLinkSecretVariable[] = L"TESSARIND_LINK_SECRET";

// The first line the child sends (no newline): "hello SECRET".
std::string HelloLine(std::string_view secret);
// Whether `line` is HelloLine(secret) for a non-empty secret. Compares every
// byte whatever the first difference, so the time it takes tells nothing
// about the secret.
bool IsHello(std::string_view line, std::string_view secret);

// Splits a byte stream into lines of at most `max_bytes` (the newline not
// counted). A longer line is dropped whole, up to and including its
// newline: the buffer never holds more than `max_bytes`.
class LineSplitter {
public:
    explicit LineSplitter(size_t max_bytes = kMaxLinkLineBytes) : max_(max_bytes) {}

    // Hands every line completed by `data` to `on_line`, in order; returns
    // how many overlong lines were dropped meanwhile.
    size_t Feed(std::string_view data, const std::function<void(const std::string&)>& on_line);
    // Bytes of an unfinished line held.
    size_t Pending() const { return partial_.size(); }

private:
    const size_t max_;
    std::string partial_;
    bool discarding_ = false;  // inside a line already dropped
};

}  // namespace engine
