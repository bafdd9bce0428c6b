// The pure parts of the engine's drop-down list: the popup script's
// requests and their limits, the list's keys and rows, its scroll bar, and
// its place on the screen.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "view/choice_list_model.h"
#include "view/popup_place.h"
#include "view/popup_request.h"

using namespace engine::view;
using nlohmann::json;

namespace {

json Choice(json items, int selected = 0) {
    return {{"kind", "choice"},
            {"serial", 7},
            {"selected", selected},
            {"rect", {20, 40, 220, 70}},
            {"items", std::move(items)}};
}

// north, south, [Far lands] east, west (disabled), [Closed, disabled] void, up
json PageItems() {
    return json::array(
        {json::array({"o", "north", false, false}), json::array({"o", "south", false, false}),
         json::array({"g", "Far lands", false}), json::array({"o", "east", false, true}),
         json::array({"o", "west", true, true}), json::array({"g", "Closed", true}),
         json::array({"o", "void", false, true}), json::array({"o", "up", false, false})});
}

TEST(PopupRequest, AChoiceGivesItsRowsOptionsGroupsAndBox) {
    auto r = ParsePopupRequest(Choice(PageItems(), 5).dump());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, PopupRequest::Kind::kChoice);
    EXPECT_EQ(r->serial, 7);
    ASSERT_EQ(r->items.size(), 8u);
    struct Row {
        const wchar_t* label;
        bool group, disabled, in_group;
        int option;
    };
    const Row rows[] = {{L"north", false, false, false, 0},
                        {L"south", false, false, false, 1},
                        {L"Far lands", true, false, false, -1},
                        {L"east", false, false, true, 2},
                        {L"west", false, true, true, 3},
                        {L"Closed", true, true, false, -1},
                        // Under a disabled group: never chosen, even unmarked.
                        {L"void", false, true, true, 4},
                        {L"up", false, false, false, 5}};
    for (size_t i = 0; i < 8; ++i) {
        const ChoiceItem& item = r->items[i];
        EXPECT_EQ(item.label, rows[i].label) << i;
        EXPECT_EQ(item.group, rows[i].group) << i;
        EXPECT_EQ(item.disabled, rows[i].disabled) << i;
        EXPECT_EQ(item.in_group, rows[i].in_group) << i;
        EXPECT_EQ(item.option, rows[i].option) << i;
    }
    EXPECT_EQ(r->selected_item, 7);  // option 5 is row 7
    EXPECT_DOUBLE_EQ(r->box.left, 20);
    EXPECT_DOUBLE_EQ(r->box.bottom, 70);
    EXPECT_FALSE(r->truncated);
    // No option 6: nothing shows selected.
    EXPECT_EQ(ParsePopupRequest(Choice(PageItems(), 6).dump())->selected_item, -1);
}

TEST(PopupRequest, WhatIsNotARequestIsDropped) {
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        R"({"kind": "choice", "items": []})",  // no serial
        R"({"kind": "choice", "serial": 0, "rect": [0,0,1,1], "items": []})",
        R"({"kind": "choice", "serial": -3, "rect": [0,0,1,1], "items": []})",
        R"({"kind": "choice", "serial": 2000000000, "rect": [0,0,1,1], "items": []})",
        R"({"kind": "choice", "serial": 1.5, "rect": [0,0,1,1], "items": []})",
        R"({"kind": "open", "serial": 1})",                 // unknown kind
        R"({"kind": "choice", "serial": 1, "items": []})",  // no box
        R"({"kind": "choice", "serial": 1, "rect": [0,0,1], "items": []})",
        R"({"kind": "choice", "serial": 1, "rect": [10,0,1,1], "items": []})",  // inverted
        R"({"kind": "choice", "serial": 1, "rect": [0,0,1e300,1], "items": []})",
        R"({"kind": "choice", "serial": 1, "rect": [0,"0",1,1], "items": []})",
        R"({"kind": "choice", "serial": 1, "rect": [0,0,1,1], "items": {}})",
        R"({"kind": "choice", "serial": 1, "rect": [0,0,1,1], "items": [["x", "a"]]})",
        R"({"kind": "choice", "serial": 1, "rect": [0,0,1,1], "items": [["o", 3]]})",
        R"({"kind": "choice", "serial": 1, "rect": [0,0,1,1], "items": ["o"]})",
    };
    for (const std::string& payload : cases) EXPECT_FALSE(ParsePopupRequest(payload)) << payload;
    auto close = ParsePopupRequest(R"({"kind": "close", "serial": 4})");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, PopupRequest::Kind::kClose);
    EXPECT_EQ(close->serial, 4);
}

TEST(PopupRequest, AHostilePageGetsItsListCutAndItsLabelsCleaned) {
    // More rows than a list shows: the first ones, marked cut.
    json many = json::array();
    for (size_t i = 0; i < kMaxChoiceItems + 50; ++i)
        many.push_back(json::array({"o", "row " + std::to_string(i), false, false}));
    auto r = ParsePopupRequest(Choice(many).dump());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->items.size(), kMaxChoiceItems);
    EXPECT_TRUE(r->truncated);
    // A payload past the limit is not even parsed.
    std::string huge = Choice(json::array({json::array({"o", "a"})})).dump();
    huge.insert(huge.size() - 1, std::string(kMaxPopupPayloadBytes, ' '));
    EXPECT_FALSE(ParsePopupRequest(huge));
    // A selected number far out of range chooses nothing.
    EXPECT_EQ(ParsePopupRequest(Choice(PageItems(), 1 << 30).dump())->selected_item, -1);

    struct LabelCase {
        std::string in;
        std::wstring out;
    };
    const LabelCase labels[] = {
        {"  north \t\n  pole  ", L"north pole"},
        {"a\x01\x1b[31mb\x7f", L"a[31mb"},
        {"\xc2\xa0spaced\xc2\xa0", L"spaced"},
        {"", L""},
    };
    for (const LabelCase& c : labels) EXPECT_EQ(CleanLabel(c.in), c.out) << c.in;
    const std::wstring cut = CleanLabel(std::string(100000, 'x'));
    EXPECT_EQ(cut.size(), kMaxLabelChars);
    EXPECT_EQ(cut.back(), L'\u2026');
    // Never half of a pair before the ellipsis.
    std::string pairs;
    for (int i = 0; i < 300; ++i) pairs += "\xf0\x9f\x98\x80";  // U+1F600
    const std::wstring emoji = CleanLabel(std::string("x") + pairs);
    ASSERT_GE(emoji.size(), 2u);
    EXPECT_FALSE(emoji[emoji.size() - 2] >= 0xD800 && emoji[emoji.size() - 2] <= 0xDBFF);
}

TEST(PopupRequest, AColourFieldGivesItsValueAndAnythingElseIsBlack) {
    struct ColorCase {
        const char* value;
        COLORREF color;
    };
    const ColorCase cases[] = {
        {"#336699", RGB(0x33, 0x66, 0x99)},
        {"#FFaa00", RGB(0xff, 0xaa, 0x00)},
        {"#12345", 0},
        {"336699", 0},
        {"#33669g", 0},
        {"#3366990", 0},
        {"red", 0},
        {"');alert(1);('", 0},
    };
    for (const ColorCase& c : cases) {
        auto r =
            ParsePopupRequest(json{{"kind", "color"}, {"serial", 2}, {"value", c.value}}.dump());
        ASSERT_TRUE(r) << c.value;
        EXPECT_EQ(r->kind, PopupRequest::Kind::kColor);
        EXPECT_EQ(r->color, c.color) << c.value;
    }
    EXPECT_EQ(ParsePopupRequest(R"({"kind": "color", "serial": 2, "value": 7})")->color, 0u);
}

TEST(PopupRequest, AnswersAreBuiltFromNumbersOnly) {
    EXPECT_EQ(ChooseOptionExpression(3, 12), "__enginePopupWidgets.choose(3, 12)");
    EXPECT_EQ(DismissExpression(9), "__enginePopupWidgets.dismiss(9)");
    EXPECT_EQ(SetColorExpression(4, RGB(0xff, 0x66, 0x09)),
              "__enginePopupWidgets.setColor(4, '#ff6609')");
}

// ---- The list's keys ----

ChoiceListModel PageModel(int highlight, int visible = 20) {
    return ChoiceListModel(ParsePopupRequest(Choice(PageItems()).dump())->items, highlight,
                           visible);
}

struct KeyCase {
    int from;  // highlighted row
    UINT vk;
    bool alt;
    ChoiceListModel::Action action;
    int to;  // highlighted row after
};

TEST(ChoiceListModel, KeysMoveOverRowsThatCanBeChosenAndCloseTheList) {
    using A = ChoiceListModel::Action;
    // Rows: 0 north, 1 south, 2 [Far lands], 3 east, 4 west (disabled),
    // 5 [Closed], 6 void (disabled), 7 up.
    const KeyCase cases[] = {
        {0, VK_DOWN, false, A::kMoved, 1},    {1, VK_DOWN, false, A::kMoved, 3},
        {3, VK_DOWN, false, A::kMoved, 7},    {7, VK_DOWN, false, A::kNone, 7},
        {7, VK_UP, false, A::kMoved, 3},      {0, VK_UP, false, A::kNone, 0},
        {3, VK_HOME, false, A::kMoved, 0},    {0, VK_END, false, A::kMoved, 7},
        {-1, VK_DOWN, false, A::kMoved, 0},   {1, VK_RETURN, false, A::kChoose, 1},
        {1, VK_F4, false, A::kChoose, 1},     {1, VK_DOWN, true, A::kChoose, 1},
        {1, VK_UP, true, A::kChoose, 1},      {1, VK_TAB, false, A::kChoose, 1},
        {1, VK_ESCAPE, false, A::kCancel, 1}, {1, 'Q', false, A::kNone, 1},
    };
    for (const KeyCase& c : cases) {
        ChoiceListModel m = PageModel(c.from);
        EXPECT_EQ(m.OnKey(c.vk, c.alt), c.action) << c.from << " key " << c.vk;
        EXPECT_EQ(m.highlight(), c.to) << c.from << " key " << c.vk;
    }
    // The answer is the option of the row, or none on a row that cannot be chosen.
    EXPECT_EQ(PageModel(7).ChosenOption(), 5);
    EXPECT_EQ(PageModel(4).ChosenOption(), -1);  // a disabled selected option
    EXPECT_EQ(PageModel(2).highlight(), -1);     // a group's label is never highlighted
}

TEST(ChoiceListModel, PagesKeepOneRowInSightAndSkipWhatCannotBeChosen) {
    std::vector<ChoiceItem> items;
    for (int i = 0; i < 30; ++i) {
        ChoiceItem item;
        item.label = L"row " + std::to_wstring(i);
        item.option = i;
        item.disabled = i == 4;
        items.push_back(item);
    }
    ChoiceListModel m(items, 0, 5);
    EXPECT_EQ(m.top(), 0);
    EXPECT_EQ(m.OnKey(VK_NEXT, false), ChoiceListModel::Action::kMoved);
    EXPECT_EQ(m.highlight(), 3);  // 4 rows on would be the disabled row 4
    EXPECT_EQ(m.OnKey(VK_NEXT, false), ChoiceListModel::Action::kMoved);
    EXPECT_EQ(m.highlight(), 7);
    EXPECT_EQ(m.top(), 3);  // the highlighted row in sight, at the bottom
    EXPECT_EQ(m.OnKey(VK_PRIOR, false), ChoiceListModel::Action::kMoved);
    EXPECT_EQ(m.highlight(), 3);
    EXPECT_EQ(m.top(), 3);
    m.OnKey(VK_END, false);
    EXPECT_EQ(m.top(), 25);
    m.ScrollTo(1000);
    EXPECT_EQ(m.top(), 25);
    m.ScrollTo(-4);
    EXPECT_EQ(m.top(), 0);
    // Fewer rows where the screen has no room: the highlight stays in sight.
    m.OnKey(VK_END, false);
    m.SetVisibleRows(2);
    EXPECT_EQ(m.top(), 28);
    // A list opened on a row far down shows it with rows before it.
    ChoiceListModel deep(items, 20, 5);
    EXPECT_EQ(deep.top(), 18);
}

TEST(ChoiceListModel, TypedLettersFindRowsAndTheSameLetterStepsThroughThem) {
    std::vector<ChoiceItem> items;
    for (const wchar_t* label : {L"apple", L"Banana", L"blueberry", L"cherry", L"bramble"}) {
        ChoiceItem item;
        item.label = label;
        item.option = static_cast<int>(items.size());
        item.disabled = std::wstring(label) == L"cherry";
        items.push_back(item);
    }
    ChoiceListModel m(items, 0, 20);
    EXPECT_TRUE(m.OnChar(L'b', 1000));
    EXPECT_EQ(m.highlight(), 1);  // case does not matter
    EXPECT_TRUE(m.OnChar(L'b', 1100));
    EXPECT_EQ(m.highlight(), 2);
    EXPECT_TRUE(m.OnChar(L'b', 1200));
    EXPECT_EQ(m.highlight(), 4);
    EXPECT_TRUE(m.OnChar(L'b', 1300));
    EXPECT_EQ(m.highlight(), 1);  // round again
    // After a pause a new search; letters typed together search together.
    EXPECT_TRUE(m.OnChar(L'b', 5000));
    EXPECT_TRUE(m.OnChar(L'r', 5100));
    EXPECT_EQ(m.highlight(), 4);
    EXPECT_FALSE(m.OnChar(L'c', 9000));  // cherry cannot be chosen
    EXPECT_EQ(m.highlight(), 4);
    EXPECT_FALSE(m.OnChar(L'\r', 9100));
}

TEST(ChoiceListModel, ThePointerHighlightsOnlyRowsThatCanBeChosen) {
    ChoiceListModel m = PageModel(0);
    EXPECT_TRUE(m.HoverRow(3));
    EXPECT_FALSE(m.HoverRow(3));
    EXPECT_FALSE(m.HoverRow(2));   // a group's label
    EXPECT_FALSE(m.HoverRow(4));   // disabled
    EXPECT_FALSE(m.HoverRow(-1));  // outside the rows
    EXPECT_FALSE(m.HoverRow(99));
    EXPECT_EQ(m.highlight(), 3);
}

TEST(ScrollBarGeometry, ArrowsTrackAndThumbFollowTheRowsShown) {
    const RECT bar{100, 0, 116, 216};
    ScrollBarGeometry g = ScrollBarGeometry::For(bar, 100, 10, 0);
    EXPECT_EQ(g.up.bottom, 16);
    EXPECT_EQ(g.down.top, 200);
    EXPECT_EQ(g.thumb.top, 16);
    EXPECT_EQ(g.thumb.bottom - g.thumb.top, 18);  // 184 * 10 / 100
    EXPECT_EQ(g.HitTest({108, 5}), ScrollBarGeometry::Part::kUp);
    EXPECT_EQ(g.HitTest({108, 20}), ScrollBarGeometry::Part::kThumb);
    EXPECT_EQ(g.HitTest({108, 100}), ScrollBarGeometry::Part::kPageDown);
    EXPECT_EQ(g.HitTest({108, 210}), ScrollBarGeometry::Part::kDown);
    EXPECT_EQ(g.HitTest({50, 100}), ScrollBarGeometry::Part::kNone);
    ScrollBarGeometry end = ScrollBarGeometry::For(bar, 100, 10, 90);
    EXPECT_EQ(end.thumb.bottom, 200);
    EXPECT_EQ(end.HitTest({108, 100}), ScrollBarGeometry::Part::kPageUp);
    // The thumb dragged back to the track's ends gives the first and last rows.
    EXPECT_EQ(g.TopForThumb(16, 100, 10), 0);
    EXPECT_EQ(g.TopForThumb(182, 100, 10), 90);
    EXPECT_EQ(g.TopForThumb(5000, 100, 10), 90);
    EXPECT_EQ(g.TopForThumb(99, 100, 10), 45);
    // A tiny track still has a thumb inside it.
    ScrollBarGeometry tiny = ScrollBarGeometry::For(RECT{0, 0, 16, 36}, 10000, 1, 5000);
    EXPECT_GE(tiny.thumb.top, tiny.track.top);
    EXPECT_LE(tiny.thumb.bottom, tiny.track.bottom);
}

// ---- Where the list goes ----

TEST(PopupPlace, ThePageBoxMapsToTheScreenAtTheViewsPlaceRoundedOutwards) {
    EXPECT_EQ(PageBoxToScreen({20, 40, 220, 70}, {100, 50}, 1.0).left, 120);
    const RECT r = PageBoxToScreen({20.5, 40.2, 219.5, 69.1}, {100, 50}, 1.0);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 120);
    const RECT scaled = PageBoxToScreen({20, 40, 220, 70}, {0, 0}, 1.5);
    EXPECT_EQ(scaled.left, 30);
    EXPECT_EQ(scaled.bottom, 105);
}

TEST(PopupPlace, APagePointMapsToTheViewAtTheDisplaysScale) {
    struct Case {
        UINT dpi;
        POINT css, view;
    };
    // To the nearest pixel: a context menu opens at the pixel the pointer
    // was on, whatever the page rounded its position to.
    const Case cases[] = {
        {96, {101, 37}, {101, 37}},  {120, {101, 37}, {126, 46}}, {144, {101, 37}, {152, 56}},
        {192, {101, 37}, {202, 74}}, {144, {0, 0}, {0, 0}},       {144, {-3, 5}, {-5, 8}},
        {0, {101, 37}, {101, 37}},  // no DPI known: 96
    };
    for (const Case& c : cases) {
        const POINT got = PagePointToView(c.css, c.dpi);
        EXPECT_EQ(got.x, c.view.x) << c.dpi;
        EXPECT_EQ(got.y, c.view.y) << c.dpi;
    }
}

TEST(PopupPlace, AnElementsBoxAtTheDisplaysScaleStartsWhereThePageDrawsIt) {
    // A select at (40, 60)-(200, 84) CSS pixels in a view at (100, 50).
    struct Case {
        UINT dpi;
        RECT screen;
    };
    const Case cases[] = {{96, {140, 110, 300, 134}},
                          {120, {150, 125, 350, 155}},
                          {144, {160, 140, 400, 176}},
                          {192, {180, 170, 500, 218}}};
    for (const Case& c : cases) {
        const RECT r = PageBoxToScreen({40, 60, 200, 84}, {100, 50}, c.dpi / 96.0);
        EXPECT_EQ(r.left, c.screen.left) << c.dpi;
        EXPECT_EQ(r.top, c.screen.top) << c.dpi;
        EXPECT_EQ(r.right, c.screen.right) << c.dpi;
        EXPECT_EQ(r.bottom, c.screen.bottom) << c.dpi;
    }
}

struct PlaceCase {
    const char* name;
    RECT anchor;
    SIZE wanted;
    RECT expect;
    bool above;
};

TEST(PopupPlace, BelowItsElementAboveWithoutRoomAndInsideTheWorkArea) {
    const RECT work{0, 0, 1000, 700};
    // Rows of 20 px, a frame of 2.
    const PlaceCase cases[] = {
        {"below", {100, 100, 300, 130}, {150, 202}, {100, 130, 300, 332}, false},
        {"wider than its element", {100, 100, 300, 130}, {260, 42}, {100, 130, 360, 172}, false},
        {"no room below: above", {100, 600, 300, 630}, {200, 202}, {100, 398, 300, 600}, true},
        {"no room either side: the larger, whole rows",
         {100, 300, 300, 330},
         {200, 602},
         {100, 330, 300, 692},
         false},
        {"at the right edge", {900, 100, 980, 130}, {200, 42}, {800, 130, 1000, 172}, false},
        {"left of the work area", {-50, 100, 50, 130}, {100, 42}, {0, 130, 100, 172}, false},
        {"wider than the screen", {100, 100, 300, 130}, {5000, 42}, {0, 130, 1000, 172}, false},
    };
    for (const PlaceCase& c : cases) {
        const DropDownPlace p = PlaceDropDown(c.anchor, c.wanted, 20, 2, work);
        EXPECT_EQ(p.rect.left, c.expect.left) << c.name;
        EXPECT_EQ(p.rect.top, c.expect.top) << c.name;
        EXPECT_EQ(p.rect.right, c.expect.right) << c.name;
        EXPECT_EQ(p.rect.bottom, c.expect.bottom) << c.name;
        EXPECT_EQ(p.above, c.above) << c.name;
    }
    // An element off the bottom of the screen: the list stays on it.
    const DropDownPlace off = PlaceDropDown({100, 900, 300, 930}, {200, 102}, 20, 2, work);
    EXPECT_GE(off.rect.top, work.top);
    EXPECT_LE(off.rect.bottom, work.bottom);
}

}  // namespace
