// The engine's own drop-down list as a real window beside a real view: the
// popup script's request opens it at the element's place, the view hands it
// the keys while it is open, and its answer (or none) goes back to the
// script's world.
#include <gtest/gtest.h>

#include <windowsx.h>

#include "view/popup_request.h"
#include "view/popup_widgets.h"
#include "view_window_fixture.h"

using namespace view_fixture;
using engine::view::ChoiceListWindow;
using engine::view::kPopupWidgetBinding;
using engine::view::PopupWidgets;

namespace {

constexpr long long kContext = 42;

// north, south, [Far lands] east, west (disabled), up; the element at
// (20, 40)-(220, 70) in the page.
std::string ChoicePayload(int serial, int selected = 0) {
    return json{{"kind", "choice"},
                {"serial", serial},
                {"selected", selected},
                {"rect", {20, 40, 220, 70}},
                {"items",
                 {{"o", "north", false, false},
                  {"o", "south", false, false},
                  {"g", "Far lands", false},
                  {"o", "east", false, true},
                  {"o", "west", true, true},
                  {"o", "up", false, false}}}}
        .dump();
}

json Binding(const std::string& payload, const char* name = kPopupWidgetBinding) {
    return {{"name", name}, {"payload", payload}, {"executionContextId", kContext}};
}

class ChoiceListTest : public ViewWindowTest {
protected:
    ChoiceListWindow* Open(int serial = 7) {
        view_->OnPageEvent("Runtime.bindingCalled", Binding(ChoicePayload(serial)));
        test_support::PumpPending();
        commands_.sent.clear();
        return window()->Popups()->list();
    }
    // What the view asked the script's world to run.
    std::vector<std::string> Answers() {
        std::vector<std::string> out;
        for (const Sent& s : commands_.Take("Runtime.evaluate")) {
            EXPECT_EQ(s.params.value("contextId", 0LL), kContext);
            out.push_back(s.params.value("expression", ""));
        }
        return out;
    }
    void Key(UINT msg, WPARAM vk) {
        SendMessageW(hwnd_, msg, vk, 0);
        test_support::PumpPending();
    }
};

TEST_F(ChoiceListTest, OpensUnderItsElementAndTakesTheKeysFromThePage) {
    ChoiceListWindow* list = Open();
    ASSERT_TRUE(list);
    EXPECT_TRUE(IsWindowVisible(list->hwnd()));
    // The page's (0, 0) is the view's client origin.
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    RECT r{};
    GetWindowRect(list->hwnd(), &r);
    EXPECT_EQ(r.left, origin.x + 20);
    EXPECT_EQ(r.top, origin.y + 70);
    EXPECT_GE(r.right - r.left, 200);
    EXPECT_FALSE(list->above());
    // Never the activation: the view keeps the keyboard.
    EXPECT_EQ(GetWindowLongPtrW(list->hwnd(), GWL_EXSTYLE) & WS_EX_NOACTIVATE, WS_EX_NOACTIVATE);

    Key(WM_KEYDOWN, VK_DOWN);
    Key(WM_KEYUP, VK_DOWN);
    Key(WM_KEYDOWN, VK_DOWN);  // past the group's label
    EXPECT_EQ(list->model().highlight(), 3);
    Key(WM_KEYDOWN, VK_RETURN);
    Key(WM_CHAR, L'\r');
    Key(WM_KEYUP, VK_RETURN);
    EXPECT_FALSE(window()->Popups()->IsOpen());
    EXPECT_EQ(Answers(), std::vector<std::string>{"__enginePopupWidgets.choose(7, 2)"});
    // Nothing of the keys the list took reached the page, not even Enter's
    // character or release after the list had gone.
    EXPECT_TRUE(commands_.Take("Input.dispatchKeyEvent").empty());
    // The keys are the page's again, releases too: a key the list took and
    // saw released is not held back from the page later.
    Key(WM_KEYDOWN, 'A');
    EXPECT_EQ(commands_.Take("Input.dispatchKeyEvent").size(), 1u);
    commands_.sent.clear();
    list = Open();
    ASSERT_TRUE(list);
    Key(WM_KEYDOWN, VK_DOWN);
    Key(WM_KEYUP, VK_DOWN);
    SendMessageW(list->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20));
    ASSERT_FALSE(window()->Popups()->IsOpen());
    EXPECT_TRUE(commands_.Take("Input.dispatchKeyEvent").empty());
    Key(WM_KEYDOWN, VK_DOWN);
    Key(WM_KEYUP, VK_DOWN);
    EXPECT_EQ(commands_.Take("Input.dispatchKeyEvent").size(), 2u);
}

TEST_F(ChoiceListTest, AClickOnARowChoosesItAndOnALabelOrADisabledRowNothing) {
    ChoiceListWindow* list = Open();
    ASSERT_TRUE(list);
    auto centre = [&](int row) {
        RECT r = list->RowRect(row);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    for (int row : {2, 4}) {
        SendMessageW(list->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centre(row));
        SendMessageW(list->hwnd(), WM_LBUTTONUP, 0, centre(row));
    }
    ASSERT_TRUE(window()->Popups()->IsOpen());
    EXPECT_TRUE(Answers().empty());
    SendMessageW(list->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centre(5));
    SendMessageW(list->hwnd(), WM_LBUTTONUP, 0, centre(5));
    test_support::PumpPending();
    EXPECT_FALSE(window()->Popups()->IsOpen());
    EXPECT_EQ(Answers(), std::vector<std::string>{"__enginePopupWidgets.choose(7, 4)"});
}

// What closes an open list without an answer.
struct CloseCase {
    const char* name;
    std::function<void(ChoiceListWindow*)> act;
    bool dismissed;  // the script is told (unless its page is gone)
};

TEST_F(ChoiceListTest, ListsLeftUnansweredCloseAndTheScriptHears) {
    const CloseCase cases[] = {
        {"Esc", [this](ChoiceListWindow*) { Key(WM_KEYDOWN, VK_ESCAPE); }, true},
        {"a click beside it",
         [](ChoiceListWindow* l) {
             SendMessageW(l->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20));
         },
         true},
        {"the view hidden", [this](ChoiceListWindow*) { view_->SetHidden(true); }, true},
        {"the view's focus gone",
         [this](ChoiceListWindow*) { SendMessageW(hwnd_, WM_KILLFOCUS, 0, 0); }, true},
        {"the page lost", [this](ChoiceListWindow*) { view_->OnPageLost(); }, true},
        {"the script's close",
         [this](ChoiceListWindow*) {
             view_->OnPageEvent("Runtime.bindingCalled",
                                Binding(R"({"kind": "close", "serial": 7})"));
         },
         false},
        {"its context gone",
         [this](ChoiceListWindow*) {
             view_->OnPageEvent("Runtime.executionContextDestroyed",
                                {{"executionContextId", kContext}});
         },
         false},
    };
    for (const CloseCase& c : cases) {
        view_->SetHidden(false);
        ChoiceListWindow* list = Open();
        ASSERT_TRUE(list) << c.name;
        const HWND list_hwnd = list->hwnd();
        c.act(list);
        test_support::PumpPending();
        EXPECT_FALSE(window()->Popups()->IsOpen()) << c.name;
        EXPECT_FALSE(IsWindow(list_hwnd)) << c.name;
        const std::vector<std::string> expected =
            c.dismissed ? std::vector<std::string>{"__enginePopupWidgets.dismiss(7)"}
                        : std::vector<std::string>{};
        EXPECT_EQ(Answers(), expected) << c.name;
    }
}

TEST_F(ChoiceListTest, OnlyTheScriptsWellFormedRequestsOpenAList) {
    const json cases[] = {
        Binding(ChoicePayload(7), "__engineTitleChanged"),  // another binding
        Binding("{\"kind\": \"choice\""),                   // cut short
        Binding(R"({"kind": "choice", "serial": 3, "rect": [0,0,1,1], "items": []})"),  // no rows
    };
    for (const json& c : cases) {
        view_->OnPageEvent("Runtime.bindingCalled", c);
        test_support::PumpPending();
        EXPECT_FALSE(window()->Popups()->IsOpen()) << c.dump();
    }
}

TEST(PopupWidgetsLimit, AtMostTenListsOpenInASecond) {
    HWND owner = MakeParent();
    ASSERT_TRUE(owner);
    FakeCommands commands;
    DWORD now = 5000;
    {
        PopupWidgets popups(owner, &commands, [&] { return now; });
        for (int serial = 1; serial <= 10; ++serial) {
            popups.OnPageEvent("Runtime.bindingCalled", Binding(ChoicePayload(serial)));
            now += 50;
            EXPECT_TRUE(popups.IsOpen()) << serial;
        }
        commands.sent.clear();
        // The eleventh within the second: none opens, and the script is told.
        popups.OnPageEvent("Runtime.bindingCalled", Binding(ChoicePayload(11)));
        EXPECT_FALSE(popups.IsOpen());
        std::vector<std::string> told;
        for (const Sent& s : commands.Take("Runtime.evaluate"))
            told.push_back(s.params.value("expression", ""));
        EXPECT_EQ(told, (std::vector<std::string>{"__enginePopupWidgets.dismiss(10)",
                                                  "__enginePopupWidgets.dismiss(11)"}));
        // A second after the first: one more may open.
        now = 6000;
        popups.OnPageEvent("Runtime.bindingCalled", Binding(ChoicePayload(12)));
        EXPECT_TRUE(popups.IsOpen());
    }
    DestroyWindow(owner);
    test_support::PumpPending();
}

}  // namespace
