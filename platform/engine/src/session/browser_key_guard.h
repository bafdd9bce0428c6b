// The script that keeps Chromium's own browser commands off the keys a page
// is given: every document of every frame runs it first, in a world of its
// own that the page cannot reach.
#pragma once

#include <string>

namespace engine {

// The isolated world the guard runs in (Page.addScriptToEvaluateOnNewDocument
// with worldName). Its listeners sit on the page's own window, first of all,
// but its script objects are out of the page's reach.
inline constexpr char kBrowserKeyGuardWorld[] = "__engineKeyGuard";

// Marks handled (preventDefault) each key that headful Chromium would
// otherwise take as a command of its browser window once the page has let
// it pass, and Ctrl with the wheel (zoom). The page still receives every
// such key, with defaultPrevented set.
std::string BrowserKeyGuardScript();

}  // namespace engine
