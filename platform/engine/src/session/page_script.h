// The script every page document runs first: it reports the main frame's
// title to the engine through a binding whenever it changes.
#pragma once

#include <string>

namespace engine {

inline constexpr char kTitleBindingName[] = "__engineTitleChanged";

std::string TitleWatchScript();

// Runs in every frame: keys that Chromium would take as commands of its own
// browser window (reload, history, zoom, full screen, developer tools and
// the pages of its own it would open) are marked handled once the page has
// seen them, so they stay the page's: the browser has no window here to act
// on. The client's windows handle reload and full screen themselves.
std::string BrowserKeyGuardScript();
// Makes window.localStorage throw, for browsers whose settings disable it.
std::string NoLocalStorageScript();

// Runs in every frame: lets the engine silence the page's sound (media
// elements and Web Audio) and bring it back, as the page left it.
std::string SoundGuardScript();
// An expression that silences (true) or restores (false) the sound of the
// frame it runs in and of the frames inside it that it can reach.
std::string SoundMutedExpression(bool muted);

}  // namespace engine
