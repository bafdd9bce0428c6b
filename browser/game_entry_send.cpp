#include "browser/game_entry_send.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace browser {
namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Texts being sent right now; normally none or one (each engine thread
// sends one at a time).
std::vector<const wchar_t*>& InFlight() {
    static std::vector<const wchar_t*> in_flight;
    return in_flight;
}

}  // namespace

GameEntrySend::GameEntrySend(const wchar_t* url) : url_(url) {
    std::lock_guard<std::mutex> guard(Lock());
    InFlight().push_back(url_);
}

GameEntrySend::~GameEntrySend() {
    std::lock_guard<std::mutex> guard(Lock());
    auto& in_flight = InFlight();
    auto it = std::find(in_flight.begin(), in_flight.end(), url_);
    if (it != in_flight.end()) in_flight.erase(it);
}

bool IsGameEntryBeingSent(LPARAM lParam) {
    // Only a send from another thread of this process can be ours: a posted
    // message is not in a send at all.
    if (!::InSendMessage()) return false;
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    std::lock_guard<std::mutex> guard(Lock());
    const auto& in_flight = InFlight();
    return std::find(in_flight.begin(), in_flight.end(), text) != in_flight.end();
}

}  // namespace browser
