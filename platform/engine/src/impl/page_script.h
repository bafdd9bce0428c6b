// The script every page document runs first: it reports the main frame's
// title to the engine through a binding whenever it changes.
#pragma once

#include <string>

namespace engine {

inline constexpr char kTitleBindingName[] = "__engineTitleChanged";

std::string TitleWatchScript();

inline constexpr char kPopupBindingName[] = "__engineWindowRequested";
// Runs in every frame: window.open and links to new windows become reports
// to the engine (JSON: url, name, features, gesture); no window opens, so
// nothing is requested for it. Pages asking for windows are never given one.
std::string PopupGuardScript();
// Runs in every frame: keys that Chromium would take as commands of its own
// browser window (reload, history, zoom, full screen, developer tools and
// the pages of its own it would open) are marked handled once the page has
// seen them, so they stay the page's: the browser has no window here to act
// on. The client's windows handle reload and full screen themselves.
std::string BrowserKeyGuardScript();
// Makes window.localStorage throw, for browsers whose settings disable it.
std::string NoLocalStorageScript();

}  // namespace engine
