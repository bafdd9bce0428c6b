// The script that keeps Chromium's own popup widgets from opening where the
// player could not see them, and asks the engine for its own instead
// (view/popup_request.h says what it sends and what it is answered).
#pragma once

#include <string>

namespace engine {

// Runs in an isolated world of every frame (view::kPopupWidgetWorld), where
// the binding view::kPopupWidgetBinding is the only way out: the page can
// neither call the binding nor see the script.
std::string PopupWidgetScript();

}  // namespace engine
