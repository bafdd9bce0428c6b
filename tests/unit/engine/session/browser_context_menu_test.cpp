// The engine's own context menu over a browser's page, against a fake
// DevTools peer: what the guard's report is taken for, which items the menu
// offers, where it opens, what each choice sends, and when it closes; and
// the guard and its binding set up in a world of their own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "session/context_menu_script.h"
#include "session/page_context_menu.h"
#include "view/clipboard.h"

namespace browser_test {
namespace {

using engine::ContextMenuReport;
using engine::ContextMenuState;
using engine::PageContextMenu;
using Kind = ContextMenuReport::Kind;

// --- reports and items ------------------------------------------------------

TEST(ContextMenuReport, OnlyAReportOfTheGuardsShapeIsTaken) {
    const auto page = engine::ParseContextMenuReport(
        R"({"x":12,"y":-3,"kind":"page","selection":false,"cancelled":false})");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->at.x, 12);
    EXPECT_EQ(page->at.y, -3);
    EXPECT_EQ(page->kind, Kind::kPage);
    const auto field =
        engine::ParseContextMenuReport(R"({"x":1,"y":2,"kind":"editable","selection":true})");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->kind, Kind::kEditable);
    EXPECT_TRUE(field->selection);
    EXPECT_FALSE(field->cancelled);
    const auto fractional = engine::ParseContextMenuReport(R"({"x":1.5,"y":2,"kind":"page"})");
    EXPECT_FALSE(fractional) << "a coordinate that is no integer";
    const auto huge = engine::ParseContextMenuReport(R"({"x":99999999999,"y":0,"kind":"page"})");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->at.x, 100000);

    const std::vector<std::string> bad_reports = {
        "",
        "[]",
        "null",
        "{}",
        R"({"x":1,"y":2})",
        R"({"x":"1","y":2,"kind":"page"})",
        R"({"x":1,"y":2,"kind":"devtools"})",
        R"({"x":1,"y":2,"kind":7})",
        R"({"x":1,"y":2,"kind":"page","pad":")" +
            std::string(PageContextMenu::kMaxReportLength, 'a') + "\"}"};
    for (const std::string& bad : bad_reports) {
        EXPECT_FALSE(engine::ParseContextMenuReport(bad)) << bad.substr(0, 60);
    }
}

struct ItemsCase {
    const char* name;
    Kind kind;
    bool selection;
    ContextMenuState state;
    std::vector<std::pair<UINT, bool>> items;  // id (0: separator), enabled
};

TEST(ContextMenuItems, EachPlaceOffersItsOwnItemsAndNothingThatOpensAnything) {
    const ItemsCase cases[] = {
        {"a page with history both ways",
         Kind::kPage,
         false,
         {true, true, false},
         {{engine::kMenuBack, true}, {engine::kMenuForward, true}, {engine::kMenuReload, true}}},
        {"a page first in its history",
         Kind::kPage,
         false,
         {false, false, true},
         {{engine::kMenuBack, false}, {engine::kMenuForward, false}, {engine::kMenuReload, true}}},
        {"a text field with a selection, the clipboard empty",
         Kind::kEditable,
         true,
         {true, true, false},
         {{engine::kMenuUndo, true},
          {0, true},
          {engine::kMenuCut, true},
          {engine::kMenuCopy, true},
          {engine::kMenuPaste, false},
          {0, true},
          {engine::kMenuSelectAll, true}}},
        {"a text field without one, text on the clipboard",
         Kind::kEditable,
         false,
         {false, false, true},
         {{engine::kMenuUndo, true},
          {0, true},
          {engine::kMenuCut, false},
          {engine::kMenuCopy, false},
          {engine::kMenuPaste, true},
          {0, true},
          {engine::kMenuSelectAll, true}}},
        {"selected text on the page",
         Kind::kSelection,
         true,
         {true, true, true},
         {{engine::kMenuCopy, true}}},
    };
    const std::set<UINT> allowed = {0,
                                    engine::kMenuBack,
                                    engine::kMenuForward,
                                    engine::kMenuReload,
                                    engine::kMenuUndo,
                                    engine::kMenuCut,
                                    engine::kMenuCopy,
                                    engine::kMenuPaste,
                                    engine::kMenuSelectAll};
    for (const ItemsCase& c : cases) {
        ContextMenuReport report;
        report.kind = c.kind;
        report.selection = c.selection;
        const auto items = engine::ContextMenuItems(report, c.state);
        std::vector<std::pair<UINT, bool>> got;
        for (const auto& item : items) {
            got.push_back({item.id, item.enabled});
            EXPECT_TRUE(allowed.count(item.id)) << c.name << ": " << item.id;
            EXPECT_EQ(item.text.empty(), item.id == 0) << c.name;
        }
        EXPECT_EQ(got, c.items) << c.name;
    }
}

// --- the menu over a page ---------------------------------------------------

class PageContextMenuTest : public BrowserTest {
protected:
    void SetUp() override {
        top_ = ::CreateWindowExW(0, L"STATIC", L"game", WS_POPUP, 100, 50, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        view_window_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 20, 380, 260,
                                         top_, nullptr, nullptr, nullptr);
        ASSERT_NE(view_window_, nullptr);
        Make({}, view_window_);
        BringUpPage();
    }
    void TearDown() override {
        BrowserTest::TearDown();
        ::DestroyWindow(top_);
    }

    void Report(const std::string& payload, int context = 7) {
        Feed("Runtime.bindingCalled", {{"name", engine::kContextMenuBindingName},
                                       {"payload", payload},
                                       {"executionContextId", context}});
    }
    void ReportAt(const char* kind, int x, int y, bool selection = false) {
        Report(std::string(R"({"x":)") + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
               R"(,"kind":")" + kind + R"(","selection":)" + (selection ? "true" : "false") +
               R"(,"cancelled":false})");
    }
    // Answers the history question: three entries, the second shown.
    void AnswerHistory() {
        ASSERT_TRUE(peer_.Answer("Page.getNavigationHistory",
                                 {{"currentIndex", 1},
                                  {"entries",
                                   {{{"id", 11}, {"url", "https://play.example/a"}},
                                    {{"id", 12}, {"url", "https://play.example/b"}},
                                    {{"id", 13}, {"url", "https://play.example/c"}}}}}));
    }
    std::shared_ptr<FakeMenu> Menu() const {
        return peer_.menus.empty() ? nullptr : peer_.menus.back();
    }
    void Choose(UINT id) {
        auto menu = Menu();
        ASSERT_TRUE(menu && menu->on_choice);
        menu->on_choice(id);
    }

    HWND top_ = nullptr;
    HWND view_window_ = nullptr;
};

TEST_F(PageContextMenuTest, OnThePageItOpensAtThePointWithTheHistoryAndItsChoicesAct) {
    ReportAt("page", 30, 40);
    ASSERT_TRUE(peer_.menus.empty()) << "the history is asked for first";
    AnswerHistory();
    auto menu = Menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->owner, top_);
    POINT want{30, 40};
    ::ClientToScreen(view_window_, &want);
    EXPECT_EQ(menu->at.x, want.x);
    EXPECT_EQ(menu->at.y, want.y);
    ASSERT_EQ(menu->items.size(), 3u);
    EXPECT_TRUE(menu->items[0].enabled);
    EXPECT_TRUE(menu->items[1].enabled);

    Choose(engine::kMenuBack);
    auto back = SentOnPage("Page.navigateToHistoryEntry");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].params, json({{"entryId", 11}}));
    EXPECT_TRUE(menu->closed);

    ReportAt("page", 30, 40);
    AnswerHistory();
    Choose(engine::kMenuForward);
    ReportAt("page", 30, 40);
    AnswerHistory();
    Choose(engine::kMenuReload);
    back = SentOnPage("Page.navigateToHistoryEntry");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].params, json({{"entryId", 13}}));
    EXPECT_EQ(SentOnPage("Page.reload").size(), 1u);
    // Closed by itself without a choice: nothing is sent.
    ReportAt("page", 30, 40);
    AnswerHistory();
    const size_t sent = peer_.Count();
    Choose(0);
    EXPECT_EQ(peer_.Count(), sent);
}

TEST_F(PageContextMenuTest, APointOutsideTheViewOpensTheMenuAtItsEdge) {
    ReportAt("page", -500, 100000);
    AnswerHistory();
    auto menu = Menu();
    ASSERT_TRUE(menu);
    POINT corner{0, 259};
    ::ClientToScreen(view_window_, &corner);
    EXPECT_EQ(menu->at.x, corner.x);
    EXPECT_EQ(menu->at.y, corner.y);
}

TEST_F(PageContextMenuTest, APageThatHandlesTheEventItselfGetsNoMenu) {
    Report(R"({"x":5,"y":5,"kind":"page","selection":false,"cancelled":true})");
    Report(R"({"x":5,"y":5,"kind":"editable","selection":true,"cancelled":true})");
    EXPECT_TRUE(SentOnPage("Page.getNavigationHistory").empty());
    EXPECT_TRUE(peer_.menus.empty());
}

TEST_F(PageContextMenuTest, InATextFieldTheEditingActsInTheGuardsWorldWithThePlayersClipboard) {
    ASSERT_TRUE(engine::view::WriteClipboardText(view_window_, L"from the clipboard \x6E38"));
    ReportAt("editable", 5, 6, true);
    auto menu = Menu();
    ASSERT_TRUE(menu) << "no history needed";
    ASSERT_EQ(menu->items.size(), 7u);
    EXPECT_TRUE(menu->items[4].enabled) << "the clipboard has text";

    Choose(engine::kMenuPaste);
    auto evaluated = SentOnPage("Runtime.evaluate");
    ASSERT_EQ(evaluated.size(), 1u);
    EXPECT_EQ(evaluated[0].params["contextId"], 7);
    EXPECT_EQ(evaluated[0].params["expression"],
              engine::EditCommandExpression(engine::EditCommand::kPaste,
                                            "from the clipboard \xE6\xB8\xB8",
                                            PageContextMenu::kMaxTextLength));

    ReportAt("editable", 5, 6, true);
    Choose(engine::kMenuCopy);
    ASSERT_TRUE(peer_.Answer("Runtime.evaluate", {{"result", {{"value", "picked \xE2\x9C\x93"}}}}));
    EXPECT_EQ(engine::view::ReadClipboardText(view_window_, 100), std::wstring(L"picked \x2713"));

    // Cut, Undo and Select all name their command.
    for (const auto& [id, command] :
         {std::pair{engine::kMenuCut, engine::EditCommand::kCut},
          std::pair{engine::kMenuUndo, engine::EditCommand::kUndo},
          std::pair{engine::kMenuSelectAll, engine::EditCommand::kSelectAll}}) {
        ReportAt("editable", 5, 6, true);
        Choose(id);
        EXPECT_EQ(SentOnPage("Runtime.evaluate").back().params["expression"],
                  engine::EditCommandExpression(command, "", PageContextMenu::kMaxTextLength));
    }
}

TEST_F(PageContextMenuTest, ItClosesWhenThePageIsHiddenNavigatesOrAsksAgain) {
    ReportAt("editable", 5, 6);
    auto first = Menu();
    ASSERT_TRUE(first);
    ReportAt("editable", 9, 9);
    EXPECT_TRUE(first->closed) << "a newer click";
    EXPECT_EQ(peer_.menus.size(), 2u);
    first->on_choice(engine::kMenuSelectAll);
    EXPECT_TRUE(SentOnPage("Runtime.evaluate").empty()) << "a choice of a menu replaced";

    Feed("Page.frameNavigated",
         {{"frame", {{"id", target_}, {"url", "https://play.example/next"}}}});
    EXPECT_TRUE(Menu()->closed);

    peer_.Advance(1000);  // past the bound of menus a second
    ReportAt("editable", 5, 6);
    browser_->WasHidden(true);
    peer_.RunPosted();
    EXPECT_TRUE(Menu()->closed);
    const size_t menus = peer_.menus.size();
    ReportAt("editable", 5, 6);
    EXPECT_EQ(peer_.menus.size(), menus) << "nothing opens over a hidden page";

    // The history answer of a menu asked for before the page went is dropped.
    browser_->WasHidden(false);
    peer_.RunPosted();
    ReportAt("page", 5, 6);
    RestartChromium();
    AnswerHistory();
    EXPECT_EQ(peer_.menus.size(), menus);
}

TEST_F(PageContextMenuTest, APageCannotMakeTheEngineOpenMenusWithoutBound) {
    peer_.Advance(1000);
    for (int i = 0; i < 4 * PageContextMenu::kMaxPerSecond; ++i) ReportAt("editable", i, i);
    EXPECT_EQ(peer_.menus.size(), static_cast<size_t>(PageContextMenu::kMaxPerSecond));
    peer_.Advance(1000);
    ReportAt("editable", 1, 1);
    EXPECT_EQ(peer_.menus.size(), static_cast<size_t>(PageContextMenu::kMaxPerSecond) + 1);
}

TEST_F(BrowserTest, TheGuardAndItsBindingLiveInAWorldOfTheirOwn) {
    BringUpPage();
    bool binding = false, guard = false, watch = false;
    for (const auto& c : SentOnPage("Runtime.addBinding")) {
        if (c.params.value("name", "") == engine::kContextMenuBindingName)
            binding = c.params.value("executionContextName", "") == engine::kContextMenuWorldName;
    }
    for (const auto& c : SentOnPage("Page.addScriptToEvaluateOnNewDocument")) {
        const std::string source = c.params.value("source", "");
        if (source == engine::ContextMenuGuardScript())
            guard = c.params.value("worldName", "") == engine::kContextMenuWorldName;
        if (source == engine::ContextMenuWatchScript()) watch = !c.params.contains("worldName");
    }
    EXPECT_TRUE(binding) << "the page's own world must not have the guard's binding";
    EXPECT_TRUE(guard) << "the guard runs out of the page's reach";
    EXPECT_TRUE(watch) << "the watch runs in the page's world";
}

}  // namespace
}  // namespace browser_test
