/*
 * Picks one of two fixed texts from the caller's flag alone.
 */
#include "session/browser_notice.h"

namespace engine {

std::wstring ChromiumUnavailableNotice(bool under_wine) {
    if (under_wine) return L"Chromium not available";
    // Either browser will do, both being Chromium-based.
    return L"Install Microsoft Edge or Google Chrome, then start the game again.";
}

}  // namespace engine
