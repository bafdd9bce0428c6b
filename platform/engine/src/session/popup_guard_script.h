// The pop-up guard: the script every frame of a page runs first, in the
// page's own world. window.open and links to new windows become reports to
// the engine (JSON: url, name, features) through a binding; no window
// opens, so nothing is requested for it. The page can call the binding
// itself and say anything in a report: the engine takes a report as the
// player's only with the player's own activation of the page
// (popup_requests.h), never by what the report says.
#pragma once

#include <string>

namespace engine {

inline constexpr char kPopupBindingName[] = "__engineWindowRequested";

std::string PopupGuardScript();

}  // namespace engine
