/*
 * Turns a page's report of a context-menu event into a Windows menu and carries out the chosen
 * item. OnReport limits the rate, parses the report and gives it a serial; a plain page then goes
 * through AskHistory to learn whether back and forward are possible, while the other kinds go
 * straight to Show. The choice comes back through Show's callback to OnChoice, which sends a
 * history command or passes on to Edit. The history answer and the choice both arrive later, so
 * Current checks each time that the request is still the newest and that its session and window
 * still exist.
 */
#include "session/page_context_menu.h"

#include <algorithm>

#include "base/engine_log.h"
#include "session/context_menu_script.h"
#include "view/clipboard.h"
#include "view/popup_place.h"
#include "win32/dpi.h"
#include "win32/log.h"

namespace engine {

namespace {

// The page's viewport point (CSS pixels, the page laid out at the view's
// DPI), kept inside the view it is shown in.
POINT ScreenPoint(HWND view, POINT css) {
    const POINT at = view::PagePointToView(css, win32::DpiForWindow(view));
    RECT client{};
    ::GetClientRect(view, &client);
    // A client rectangle's right and bottom lie just outside it, so a view 800 wide allows 0 to
    // 799. The std::max keeps the upper bound from falling below the lower one in an empty view,
    // which std::clamp does not allow.
    POINT pt{std::clamp(at.x, client.left, std::max(client.left, client.right - 1)),
             std::clamp(at.y, client.top, std::max(client.top, client.bottom - 1))};
    ::ClientToScreen(view, &pt);
    return pt;
}

// Keeps out fractions such as 12.5 as well as values that are no numbers.
bool IsIntegral(const nlohmann::json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

}  // namespace

std::optional<ContextMenuReport> ParseContextMenuReport(const std::string& payload) {
    // Checked before parsing, so an oversized report costs no parse.
    if (payload.size() > PageContextMenu::kMaxReportLength) return std::nullopt;
    // The false turns exceptions off: malformed text gives a discarded value, which fails the
    // object test below.
    const nlohmann::json r = nlohmann::json::parse(payload, nullptr, false);
    if (!r.is_object()) return std::nullopt;
    const auto x = r.find("x"), y = r.find("y"), kind = r.find("kind");
    if (x == r.end() || y == r.end() || !IsIntegral(*x) || !IsIntegral(*y)) return std::nullopt;
    if (kind == r.end() || !kind->is_string()) return std::nullopt;
    ContextMenuReport report;
    // Far outside any view: kept within a screen's reach, then clamped to
    // the view when shown.
    report.at = {static_cast<LONG>(std::clamp<int64_t>(x->get<int64_t>(), -100000, 100000)),
                 static_cast<LONG>(std::clamp<int64_t>(y->get<int64_t>(), -100000, 100000))};
    const std::string k = kind->get<std::string>();
    if (k == "editable") {
        report.kind = ContextMenuReport::Kind::kEditable;
    } else if (k == "selection") {
        report.kind = ContextMenuReport::Kind::kSelection;
    } else if (k != "page") {
        // "page" keeps the default kind; any other unknown word rejects the whole report.
        return std::nullopt;
    }
    // A missing flag, or one that is no boolean, counts as false: "selection": 1 does not enable
    // Cut.
    const auto flag = [&r](const char* name) {
        const auto it = r.find(name);
        return it != r.end() && it->is_boolean() && it->get<bool>();
    };
    report.selection = flag("selection");
    report.cancelled = flag("cancelled");
    return report;
}

std::vector<view::MenuItem> ContextMenuItems(const ContextMenuReport& report,
                                             const ContextMenuState& state) {
    switch (report.kind) {
        case ContextMenuReport::Kind::kEditable:
            // Entries with id 0 and no text divide the groups; 0 is no MenuCommand, and Show takes
            // it as nothing chosen. Undo and Select all are offered regardless of state.
            return {{kMenuUndo, L"&Undo", true},
                    {0, {}, true},
                    {kMenuCut, L"Cu&t", report.selection},
                    {kMenuCopy, L"&Copy", report.selection},
                    {kMenuPaste, L"&Paste", state.clipboard_has_text},
                    {0, {}, true},
                    {kMenuSelectAll, L"Select &all", true}};
        case ContextMenuReport::Kind::kSelection:
            // The kind itself says that text is selected, so Copy does not look at the selection
            // flag.
            return {{kMenuCopy, L"&Copy", true}};
        case ContextMenuReport::Kind::kPage:
            break;
    }
    return {{kMenuBack, L"&Back", state.can_go_back},
            {kMenuForward, L"&Forward", state.can_go_forward},
            {kMenuReload, L"&Reload", true}};
}

bool PageContextMenu::WithinRate() {
    const ULONGLONG now = session_.engine().Now();
    // A window opens with the first report that comes 1000 ms or more after the last window began;
    // it does not slide.
    if (now - window_start_ >= 1000) {
        window_start_ = now;
        in_window_ = 0;
    }
    if (++in_window_ <= kMaxPerSecond) return true;
    // In one window reports 1 to 5 pass, the 6th is dropped and logged, and the 7th onwards are
    // dropped silently, so a flood of events does not flood the log.
    if (in_window_ == kMaxPerSecond + 1) Log(L"context menu requests beyond the bound: dropped");
    return false;
}

void PageContextMenu::OnReport(const std::string& payload, int context, HWND view, bool hidden) {
    // The rate is counted before parsing, so malformed reports use it up too.
    if (!session_.attached() || !WithinRate()) return;
    const std::optional<ContextMenuReport> report = ParseContextMenuReport(payload);
    if (!report) return;
    // A newer click replaces the menu of the one before.
    menu_.reset();
    Asked asked;
    // Raised before the return below: even a report that opens nothing must outdate a history
    // answer still on its way for an earlier click.
    asked.serial = ++serial_;
    if (report->cancelled || hidden || !view || !::IsWindow(view)) return;
    asked.session = session_.session_id();
    asked.context = context;
    asked.view = view;
    asked.report = *report;
    // Only the plain page's menu has back and forward, so only it waits for an answer from
    // Chromium.
    if (report->kind == ContextMenuReport::Kind::kPage) {
        AskHistory(std::move(asked));
        return;
    }
    ContextMenuState state;
    state.clipboard_has_text = view::ClipboardHasText();
    Show(asked, state);
}

void PageContextMenu::AskHistory(Asked asked) {
    CefRefPtr<CefBrowser> keep = session_.browser();
    session_.Send(
        "Page.getNavigationHistory", nlohmann::json::object(),
        [this, keep, asked](const nlohmann::json& result, const nlohmann::json* error) mutable {
            // A newer report, a closed browser or a new session may have come while the answer was
            // under way.
            if (!Current(asked)) return;
            ContextMenuState state;
            // On an error the index is -1 and both history items stay disabled, but the menu still
            // opens with Reload.
            const int index = error ? -1 : result.value("currentIndex", -1);
            const nlohmann::json entries =
                error ? nlohmann::json::array() : result.value("entries", nlohmann::json::array());
            const int count = entries.is_array() ? static_cast<int>(entries.size()) : 0;
            // With three entries and index 1, back is entry 0 and forward is entry 2. At index 0
            // there is no back, and at index 2 no forward, since 2 + 1 is not below 3.
            if (index > 0 && index < count) {
                // An entry without an id gives -1, which leaves the item disabled.
                asked.back_entry = entries[index - 1].value("id", -1);
                state.can_go_back = asked.back_entry >= 0;
            }
            if (index >= 0 && index + 1 < count) {
                asked.forward_entry = entries[index + 1].value("id", -1);
                state.can_go_forward = asked.forward_entry >= 0;
            }
            Show(asked, state);
        });
}

// The session id matters because execution contexts and history entry ids belong to the session
// they came from.
bool PageContextMenu::Current(const Asked& asked) const {
    return asked.serial == serial_ && !session_.closed() && session_.attached() &&
           session_.session_id() == asked.session && ::IsWindow(asked.view);
}

void PageContextMenu::Show(const Asked& asked, const ContextMenuState& state) {
    CefRefPtr<CefBrowser> keep = session_.browser();
    menu_ = session_.engine().ShowContextMenu(
        ::GetAncestor(asked.view, GA_ROOT), ScreenPoint(asked.view, asked.report.at),
        ContextMenuItems(asked.report, state), [this, keep, asked](UINT id) {
            // The late callback of a replaced menu must not reset menu_, which by now holds the
            // newer one.
            if (asked.serial != serial_) return;  // a menu of before
            menu_.reset();
            // Id 0 means the menu closed without a choice. Current is asked again because the page
            // may have changed while the menu was open.
            if (id != 0 && Current(asked)) OnChoice(asked, id);
        });
    if (!menu_) Log(L"the context menu cannot be shown");
}

void PageContextMenu::OnChoice(const Asked& asked, UINT id) {
    switch (id) {
        case kMenuBack:
        case kMenuForward: {
            // The entry's id was noted when the menu was built, so the choice goes to that very
            // entry even if the history has moved on since.
            const int entry = id == kMenuBack ? asked.back_entry : asked.forward_entry;
            if (entry >= 0) session_.Send("Page.navigateToHistoryEntry", {{"entryId", entry}});
            return;
        }
        case kMenuReload:
            session_.Send("Page.reload", nlohmann::json::object());
            return;
        case kMenuUndo:
        case kMenuCut:
        case kMenuCopy:
        case kMenuPaste:
        case kMenuSelectAll:
            Edit(asked, id);
            return;
        default:
            return;  // no item of the menu
    }
}

void PageContextMenu::Edit(const Asked& asked, UINT id) {
    // Undo has no case of its own below and relies on this starting value.
    EditCommand command = EditCommand::kUndo;
    std::string text;
    switch (id) {
        case kMenuCut:
            command = EditCommand::kCut;
            break;
        case kMenuCopy:
            command = EditCommand::kCopy;
            break;
        case kMenuPaste: {
            command = EditCommand::kPaste;
            // Read when Paste is chosen, not when the menu opened, so the clipboard may have
            // changed or emptied since the item was enabled.
            const std::optional<std::wstring> clipboard =
                view::ReadClipboardText(asked.view, kMaxTextLength);
            // Nothing to insert, so no command is sent and a selection in the field stays as it
            // is.
            if (!clipboard || clipboard->empty()) return;
            text = win32::Narrow(*clipboard);
            break;
        }
        case kMenuSelectAll:
            command = EditCommand::kSelectAll;
            break;
        default:
            break;
    }
    const bool copies = command == EditCommand::kCut || command == EditCommand::kCopy;
    // contextId runs the expression in the context that sent the report, and returnByValue brings
    // the text back as a plain string instead of an object handle.
    nlohmann::json params = {{"expression", EditCommandExpression(command, text, kMaxTextLength)},
                             {"contextId", asked.context},
                             {"returnByValue", true},
                             {"silent", true}};
    // Undo, Paste and Select all give nothing back that is needed here.
    if (!copies) {
        session_.Send("Runtime.evaluate", std::move(params));
        return;
    }
    // The callback takes the window handle alone and does not use this object, so a copy still
    // finishes after a newer menu has been asked for.
    const HWND view = asked.view;
    session_.Send(
        "Runtime.evaluate", std::move(params),
        [view](const nlohmann::json& result, const nlohmann::json* error) {
            if (error) return;
            const nlohmann::json value =
                result.value("result", nlohmann::json::object()).value("value", nlohmann::json());
            // An empty result leaves what is on the clipboard untouched.
            if (!value.is_string() || value.get_ref<const std::string&>().empty()) return;
            std::wstring copied = win32::Widen(value.get<std::string>());
            // The text comes from the page's side, so the bound is applied again here: at most 1
            // << 20, or 1,048,576, wide characters.
            if (copied.size() > kMaxTextLength) copied.resize(kMaxTextLength);
            if (!view::WriteClipboardText(view, copied))
                Log(L"the copied text could not be put on the clipboard");
        });
}

}  // namespace engine
