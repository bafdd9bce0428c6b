/*
 * Makes and checks the greeting that opens a loopback link, and cuts the incoming bytes into
 * lines. LineSplitter carries its unfinished line and its discard state from one Feed to the next,
 * so a line may arrive in any number of pieces.
 */
#include "chromium/link_lines.h"

namespace engine {

namespace {

constexpr std::string_view kHelloVerb = "hello ";

}  // namespace

std::string HelloLine(std::string_view secret) {
    std::string line(kHelloVerb);
    line.append(secret);
    return line;
}

bool IsHello(std::string_view line, std::string_view secret) {
    // Equal lengths keep both loops inside the line; an empty secret matches nothing, not even a
    // bare greeting.
    if (secret.empty() || line.size() != kHelloVerb.size() + secret.size()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < kHelloVerb.size(); ++i)
        differ |= static_cast<unsigned char>(line[i] ^ kHelloVerb[i]);
    for (size_t i = 0; i < secret.size(); ++i)
        differ |= static_cast<unsigned char>(line[kHelloVerb.size() + i] ^ secret[i]);
    return differ == 0;
}

size_t LineSplitter::Feed(std::string_view data,
                          const std::function<void(const std::string&)>& on_line) {
    size_t dropped = 0;
    while (!data.empty()) {
        const size_t nl = data.find('\n');
        const std::string_view piece = data.substr(0, nl);
        if (!discarding_ && partial_.size() + piece.size() > max_) {
            // Too long already: the rest of it goes unread.
            partial_.clear();
            discarding_ = true;
            ++dropped;
        } else if (!discarding_) {
            partial_.append(piece);
        }
        if (nl == std::string_view::npos) break;
        data.remove_prefix(nl + 1);
        // This newline ends the dropped line. With a limit of 4, "abcdef\nok\n" counts one drop
        // and delivers only "ok".
        if (discarding_) {
            discarding_ = false;
            continue;
        }
        std::string line;
        line.swap(partial_);
        on_line(line);
    }
    return dropped;
}

}  // namespace engine
