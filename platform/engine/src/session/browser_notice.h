// What a browser's window says when the engine has no Chromium to run.
#pragma once

#include <string>

namespace engine {

// The notice for a browser whose Chromium could not be found or started.
// On Windows it names the browsers the engine can drive, so the player knows
// what to install; under Wine it names the Linux chromium the engine looks for.
std::wstring ChromiumUnavailableNotice(bool under_wine);

}  // namespace engine
