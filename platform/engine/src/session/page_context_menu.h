// The engine's own context menu over a browser's page, for a right click,
// the context-menu key or Shift+F10, in place of Chromium's, which the
// page's guard (context_menu_script.h) keeps from ever showing. None where
// the page handles the event itself; else a small Windows menu: back,
// forward and reload; in a text field undo, cut, copy, paste and select
// all; on a selection copy. Nothing in it opens a tab, a window, a file,
// developer tools or printing. Its choices act through DevTools: history
// and reload on the page, editing in the guard's world of the frame the
// menu was opened in, with the player's clipboard. Engine thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/page_session.h"
#include "view/context_menu.h"

namespace engine {

// The menu's items, by their ids.
enum MenuCommand : UINT {
    kMenuBack = 1,
    kMenuForward,
    kMenuReload,
    kMenuUndo,
    kMenuCut,
    kMenuCopy,
    kMenuPaste,
    kMenuSelectAll,
};

// What the guard saw of a real `contextmenu` event.
struct ContextMenuReport {
    enum class Kind { kPage, kEditable, kSelection };
    POINT at{};  // in the page's viewport, in the view's pixels
    Kind kind = Kind::kPage;
    bool selection = false;  // text is selected (in the field, or on the page)
    bool cancelled = false;  // the page handled the event itself
};
// Nothing for a report that is no JSON object of that shape.
std::optional<ContextMenuReport> ParseContextMenuReport(const std::string& payload);

// What the menu offers depends on as well.
struct ContextMenuState {
    bool can_go_back = false;
    bool can_go_forward = false;
    bool clipboard_has_text = false;
};
std::vector<view::MenuItem> ContextMenuItems(const ContextMenuReport& report,
                                             const ContextMenuState& state);

class PageContextMenu {
public:
    // Bounds on what a page's events can make the engine do: the report's
    // length, reports a second (the rest are dropped), and the characters
    // one Copy, Cut or Paste carries.
    static constexpr size_t kMaxReportLength = 1024;
    static constexpr int kMaxPerSecond = 5;
    static constexpr size_t kMaxTextLength = 1 << 20;

    explicit PageContextMenu(PageSession& session) : session_(session) {}
    PageContextMenu(const PageContextMenu&) = delete;
    PageContextMenu& operator=(const PageContextMenu&) = delete;

    // The guard's report from the execution context `context` of its world,
    // for the page shown in `view`. Nothing opens while `hidden`.
    void OnReport(const std::string& payload, int context, HWND view, bool hidden);
    // The page went, was hidden or navigated: an open menu closes unchosen.
    void Close() { menu_.reset(); }
    bool IsOpen() const { return menu_ != nullptr; }

private:
    // One menu asked for, from its report until its choice is carried out.
    struct Asked {
        int serial = 0;
        std::string session;
        int context = 0;
        HWND view = nullptr;
        ContextMenuReport report;
        int back_entry = -1, forward_entry = -1;  // history entries' ids
    };
    bool WithinRate();
    void AskHistory(Asked asked);
    void Show(const Asked& asked, const ContextMenuState& state);
    void OnChoice(const Asked& asked, UINT id);
    void Edit(const Asked& asked, UINT id);
    bool Current(const Asked& asked) const;

    PageSession& session_;
    std::unique_ptr<ShownMenu> menu_;
    int serial_ = 0;  // of the newest menu asked for
    ULONGLONG window_start_ = 0;
    int in_window_ = 0;
};

}  // namespace engine
