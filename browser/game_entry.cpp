#include "browser/game_entry.h"

#include <array>

namespace browser {
namespace {

// Searched in this order; the first one found ends the search.
constexpr std::array<std::wstring_view, 2> kGameEntryMarkers = {
    L"play_type=pc",
    L"client=3",
};

}  // namespace

bool IsGameEntryUrl(std::wstring_view url) noexcept {
    for (std::wstring_view marker : kGameEntryMarkers) {
        if (url.find(marker) != std::wstring_view::npos) return true;
    }
    return false;
}

}  // namespace browser
