// The script every page document runs first: it reports the main frame's
// title to the engine through a binding whenever it changes.
#pragma once

#include <string>

namespace engine {

inline constexpr char kTitleBindingName[] = "__engineTitleChanged";

std::string TitleWatchScript();
// Makes window.localStorage throw, for browsers whose settings disable it.
std::string NoLocalStorageScript();

}  // namespace engine
