// Game-entry detection: whether a navigation URL means the player has reached the game.
#pragma once

#include <string_view>

namespace browser {

// True when `url` carries one of the game-entry markers as a plain,
// case-sensitive substring. The markers are tried in order and the first
// hit decides, so a URL carrying both still counts once.
bool IsGameEntryUrl(std::wstring_view url) noexcept;

}  // namespace browser
