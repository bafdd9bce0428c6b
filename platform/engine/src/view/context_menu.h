// The engine's own context menu over a page: a plain Windows menu (class
// #32768) at a point of the screen, whose choice the engine then carries
// out over DevTools (session/page_context_menu.h).
//
// A menu runs a modal loop on the thread that tracks it, which would keep
// that thread from its tasks and its DevTools traffic for as long as the
// menu is open. So each menu runs on a thread of its own, as the page's
// dialogs do: a hidden window there, owned by the page's top-level window,
// owns the menu, and the choice is posted to the engine thread once the
// menu has closed.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::view {

struct MenuItem {
    UINT id = 0;  // 0: a separator
    std::wstring text;
    bool enabled = true;
};

class ContextMenu {
public:
    // Runs on the engine thread with the chosen item's id once the menu has
    // closed, 0 when nothing was chosen; never when Close() came first.
    using OnChoice = std::function<void(UINT id)>;

    // Opens `items` at `at` (screen coordinates) over `owner`, the page's
    // top-level window, and returns at once. Null if the menu's thread
    // cannot start or there is nothing to show.
    static std::unique_ptr<ContextMenu> Show(HWND owner, POINT at, std::vector<MenuItem> items,
                                             OnChoice on_choice);
    // Closes the menu unchosen (the page went, was hidden or navigated);
    // also what destruction does.
    ~ContextMenu();
    void Close();

    ContextMenu(const ContextMenu&) = delete;
    ContextMenu& operator=(const ContextMenu&) = delete;

    struct State;  // shared with the menu's thread

private:
    explicit ContextMenu(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace engine::view
