// The script every page document runs first: it reports the main frame's
// title to the engine through a binding whenever it changes.
#pragma once

#include <string>

namespace engine {

inline constexpr char kTitleBindingName[] = "__engineTitleChanged";

std::string TitleWatchScript();

// Makes window.localStorage throw, for browsers whose settings disable it.
std::string NoLocalStorageScript();

// Runs in every frame: lets the engine silence the page's sound (media
// elements and Web Audio) and bring it back, as the page left it.
std::string SoundGuardScript();
// An expression that silences (true) or restores (false) the sound of the
// frame it runs in and of the frames inside it that it can reach.
std::string SoundMutedExpression(bool muted);

}  // namespace engine
