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

struct Entry {
    const wchar_t* url;
    const void* sender;
};

// Texts being sent right now; normally none or one (each engine thread
// sends one at a time).
std::vector<Entry>& InFlight() {
    static std::vector<Entry> in_flight;
    return in_flight;
}

const Entry* Find(const std::vector<Entry>& in_flight, const wchar_t* url) {
    auto it = std::find_if(in_flight.begin(), in_flight.end(),
                           [url](const Entry& e) { return e.url == url; });
    return it == in_flight.end() ? nullptr : &*it;
}

}  // namespace

GameEntrySend::GameEntrySend(const wchar_t* url, const void* sender) : url_(url) {
    std::lock_guard<std::mutex> guard(Lock());
    InFlight().push_back({url_, sender});
}

GameEntrySend::~GameEntrySend() {
    std::lock_guard<std::mutex> guard(Lock());
    auto& in_flight = InFlight();
    auto it = std::find_if(in_flight.begin(), in_flight.end(),
                           [this](const Entry& e) { return e.url == url_; });
    if (it != in_flight.end()) in_flight.erase(it);
}

const void* GameEntrySender(LPARAM lParam) {
    // Only a send from another thread of this process can be ours: a posted
    // message is not in a send at all.
    if (!::InSendMessage()) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    const Entry* entry = Find(InFlight(), reinterpret_cast<const wchar_t*>(lParam));
    return entry != nullptr ? entry->sender : nullptr;
}

}  // namespace browser
