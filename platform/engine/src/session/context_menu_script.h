// The scripts behind the engine's own context menu (page_context_menu.h),
// run first in every frame of a page.
//
// The guard runs in a world of its own, out of the page's reach: its
// `contextmenu` listener, on the window, capturing, added before any script
// of the page, calls preventDefault() on every real (trusted) event, so
// Chromium's own menu never comes, whatever the page's listeners do after
// it (stop the event or not). Then it reports the event to the engine
// through a binding only its world has (JSON: x, y in the top frame's
// viewport, kind "page", "editable" or "selection", selection, cancelled),
// and keeps a function for the menu's commands, which act on the element
// the menu was opened for. document.open() takes every listener of a
// window, the guard's too: it arms itself again when the document is
// replaced.
//
// The watch runs in the page's own world, only to tell whether the page
// cancelled the event itself (its preventDefault, returnValue = false, a
// handler returning false): the guard's own preventDefault is not seen
// there, and the page's is not seen in the guard's world. It tells the
// guard by an event on the window, during the dispatch. The page can fake
// or hide that, which only takes away or brings back the engine's menu on
// its own page: Chromium's never shows either way.
#pragma once

#include <string>

namespace engine {

inline constexpr char kContextMenuWorldName[] = "__engineContextMenu";
inline constexpr char kContextMenuBindingName[] = "__engineContextMenuAsked";

std::string ContextMenuGuardScript();
std::string ContextMenuWatchScript();

// The menu's commands on the element it was opened for, as the guard's
// world runs them.
enum class EditCommand { kUndo, kCut, kCopy, kPaste, kSelectAll };
// An expression for Runtime.evaluate in the guard's world: copy and cut
// give the selected text (at most `max_chars` characters), paste inserts
// `text` (typed in as the player would, undoable), the others give "".
std::string EditCommandExpression(EditCommand command, const std::string& text = {},
                                  size_t max_chars = 0);

}  // namespace engine
