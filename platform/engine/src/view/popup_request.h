// What a page's popup widgets say to the engine, and what the engine says
// back. Chromium draws a drop-down list, a colour chooser or a calendar as a
// popup widget of its own, apart from the page's frame: the screencast has
// no picture of it. So a script in an isolated world of every frame
// (session/popup_widget_script.*) keeps Chromium's widget from opening and
// asks the engine instead, through a binding that only that world has (the
// page can neither call it nor see it). The engine shows a Windows control
// at the element's place and hands the answer back to the same world.
//
// A request is the binding's payload, JSON:
//   {"kind": "choice", "serial": N, "selected": I, "rect": [l, t, r, b],
//    "items": [["g", label, disabled], ["o", label, disabled, in_group], ...]}
//   {"kind": "color", "serial": N, "value": "#rrggbb"}
//   {"kind": "close", "serial": N}    the element lost the focus
// Items are the list's rows in order: "g" an <optgroup>'s label, "o" an
// option (in_group: under the last group's label); options are numbered in
// order from 0, and `selected` is the
// selected option's number (-1 for none). Labels are the page's text. The
// rectangle is the element's box in CSS pixels of the main frame's
// viewport.
//
// Pure functions, so the parsing and its limits can be checked without
// windows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/popup_place.h"

namespace engine::view {

// The isolated world the popup script runs in, and its binding.
inline constexpr char kPopupWidgetWorld[] = "engine-popup-widgets";
inline constexpr char kPopupWidgetBinding[] = "__enginePopupWidget";
// The script's object in that world, which the engine's answers call.
inline constexpr char kPopupWidgetObject[] = "__enginePopupWidgets";

// The page's text is hostile: a list shows at most this many rows, a label
// at most this many characters (cut with an ellipsis), and a payload
// longer than the limit is not looked at.
inline constexpr size_t kMaxChoiceItems = 5000;
inline constexpr size_t kMaxLabelChars = 256;
inline constexpr size_t kMaxPopupPayloadBytes = 8u << 20;

struct ChoiceItem {
    std::wstring label;
    bool group = false;     // an <optgroup>'s label: shown, never chosen
    bool disabled = false;  // shown greyed, never chosen
    bool in_group = false;  // an option under a group's label: indented
    int option = -1;        // the option's number; -1 for a group's label
};

struct PopupRequest {
    enum class Kind { kChoice, kColor, kClose };
    Kind kind = Kind::kClose;
    int serial = 0;  // the script's number of this opening, > 0
    // kChoice.
    std::vector<ChoiceItem> items;
    int selected_item = -1;  // the row of the selected option, -1 for none
    bool truncated = false;  // the page had more rows than are shown
    PageBox box;             // where the element is in the page
    // kColor: the field's value ("#rrggbb"; black when it is not one).
    COLORREF color = 0;
};

// The request a binding payload describes; nullopt when it is not one
// (malformed, too long, an unknown kind, a serial out of range).
std::optional<PopupRequest> ParsePopupRequest(std::string_view payload);

// A page's label as the list shows it: white space runs made one space,
// trimmed, control characters dropped, cut at kMaxLabelChars.
std::wstring CleanLabel(std::string_view utf8);

// A colour field's value, "#rrggbb" (either case); nullopt for anything else.
std::optional<COLORREF> ParseHexColor(std::string_view text);

// Expressions the engine evaluates in the script's world (the context the
// request came from). Built from numbers only.
// The player chose option `option` of list `serial`.
std::string ChooseOptionExpression(int serial, int option);
// The player chose `color` in the colour dialog of field `serial`.
std::string SetColorExpression(int serial, COLORREF color);
// The widget of `serial` closed without an answer.
std::string DismissExpression(int serial);

}  // namespace engine::view
