// Sign out and clear all data: one sign-out at a time and each of its steps
// taken once (the flow on its own), and in the game window from both menus:
// nothing cleared without the Yes, the engine asked once for the cookies
// and the sites' data, a second request ignored while it clears, and the
// game closed once the engine has answered.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/window_messages.h"
#include "fake_engine.h"
#include "message_pump.h"
#include "ui/game_window.h"
#include "ui/sign_out.h"
#include "ui/start_url.h"
#include "window_test_support.h"

namespace {

using test_support::AnswerNextMenuWith;
using test_support::PumpPending;
using test_support::PumpUntil;

// --- the flow on its own ------------------------------------------------------

TEST(SignOutFlow, EachStepIsTakenOnceAndOnlyInItsTurn) {
    SignOutFlow flow;
    EXPECT_FALSE(flow.Answer(IDYES)) << "an answer nobody was asked for";
    EXPECT_FALSE(flow.PartDone(flow.Serial()));
    ASSERT_TRUE(flow.Begin());
    EXPECT_FALSE(flow.Begin()) << "a second request while the first is asked";
    ASSERT_TRUE(flow.Answer(IDYES));
    EXPECT_FALSE(flow.Answer(IDYES)) << "the answer taken twice";
    EXPECT_FALSE(flow.Begin()) << "a request while clearing";
    EXPECT_FALSE(flow.PartDone(flow.Serial() + 1)) << "a report of no clearing of ours";
    EXPECT_FALSE(flow.PartDone(flow.Serial())) << "done after one part of two";
    EXPECT_TRUE(flow.PartDone(flow.Serial()));
    EXPECT_EQ(flow.stage(), SignOutFlow::Stage::kDone);
    EXPECT_FALSE(flow.PartDone(flow.Serial())) << "finished twice";
    EXPECT_FALSE(flow.GiveUp());
    EXPECT_FALSE(flow.Begin()) << "after the sign-out the game is closing";
}

TEST(SignOutFlow, AnythingButYesEndsTheRequestAndANewOneMayAsk) {
    for (int answer : {IDNO, IDCANCEL, 0}) {
        SignOutFlow flow;
        ASSERT_TRUE(flow.Begin());
        EXPECT_FALSE(flow.Answer(answer)) << answer;
        EXPECT_EQ(flow.stage(), SignOutFlow::Stage::kIdle) << answer;
        EXPECT_FALSE(flow.PartDone(flow.Serial())) << answer;
        EXPECT_TRUE(flow.Begin()) << answer;
    }
}

TEST(SignOutFlow, TheDeadlineFinishesAClearingOnceAndAnAbandonedOneMayStartAgain) {
    SignOutFlow flow;
    ASSERT_TRUE(flow.Begin());
    ASSERT_TRUE(flow.Answer(IDYES));
    EXPECT_FALSE(flow.PartDone(flow.Serial()));
    EXPECT_TRUE(flow.GiveUp());
    EXPECT_FALSE(flow.GiveUp());
    EXPECT_FALSE(flow.PartDone(flow.Serial())) << "a late report after the deadline";

    SignOutFlow abandoned;
    ASSERT_TRUE(abandoned.Begin());
    ASSERT_TRUE(abandoned.Answer(IDYES));
    const WPARAM first = abandoned.Serial();
    abandoned.Abandon();
    EXPECT_TRUE(abandoned.Begin());
    ASSERT_TRUE(abandoned.Answer(IDYES));
    EXPECT_NE(abandoned.Serial(), first);
    EXPECT_FALSE(abandoned.PartDone(first)) << "a report of the abandoned clearing";
}

TEST(SignOutSites, TheGamesPlacesAndTheLoginPageEmptyOnesLeftOut) {
    EXPECT_EQ(sign_out::SitesOf(L"https://a/game", L"https://b/x", kStartUrl),
              (std::vector<std::wstring>{L"https://a/game", L"https://b/x", kStartUrl}));
    EXPECT_EQ(sign_out::SitesOf(L"https://a/game", L"", kStartUrl),
              (std::vector<std::wstring>{L"https://a/game", kStartUrl}));
}

// --- in the game window ---------------------------------------------------------

// Answers this thread's next message box with `answer` once it shows.
int g_boxAnswer = 0;
int g_boxesAnswered = 0;

BOOL CALLBACK FindShownBox(HWND hwnd, LPARAM found) {
    wchar_t cls[16] = {};
    ::GetClassNameW(hwnd, cls, ARRAYSIZE(cls));
    if (::lstrcmpW(cls, L"#32770") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindShownBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    ::KillTimer(nullptr, id);
    ++g_boxesAnswered;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(g_boxAnswer, BN_CLICKED), 0);
}

void AnswerNextBoxWith(int answer) {
    g_boxAnswer = answer;
    ::SetTimer(nullptr, 0, 100, AnswerBox);
}

class GameSignOutTest : public test_support::GameWindowFixture {
protected:
    // The system menu's item by its letter; the box answered with `answer`.
    void ChooseInSystemMenu(int answer) {
        RECT r{};
        ::GetWindowRect(hwnd_, &r);
        const LPARAM at = MAKELPARAM(r.left + 300, r.top + 16);
        AnswerNextMenuWith({'O'});
        AnswerNextBoxWith(answer);
        ::SendMessageW(hwnd_, WM_NCRBUTTONDOWN, HTCAPTION, at);
        ::SendMessageW(hwnd_, WM_NCRBUTTONUP, HTCAPTION, at);
        PumpPending();
    }
};

TEST_F(GameSignOutTest, NoClearsNothingAndTheGameGoesOn) {
    Open();
    g_boxesAnswered = 0;
    ChooseInSystemMenu(IDNO);
    PumpUntil([] { return g_boxesAnswered == 1; });
    PumpPending();
    EXPECT_EQ(g_boxesAnswered, 1) << "no confirmation was asked";
    EXPECT_EQ(fake::CookieClearings(), 0);
    EXPECT_TRUE(fake::SiteDataClearings().empty());
    EXPECT_TRUE(::IsWindow(hwnd_) && Visible());
    EXPECT_EQ(owner_.Count(WM_GAME_CLOSED), 0);
}

TEST_F(GameSignOutTest, YesClearsOnceThenClosesTheGameForTheLoginWindow) {
    Open();
    g_boxesAnswered = 0;
    ChooseInSystemMenu(IDYES);
    PumpUntil([] { return fake::CookieClearings() > 0; });
    ASSERT_EQ(fake::CookieClearings(), 1);
    ASSERT_EQ(fake::SiteDataClearings().size(), 1u);
    const std::vector<std::wstring> sites = fake::SiteDataClearings()[0];
    EXPECT_NE(std::find(sites.begin(), sites.end(), L"https://x.example/game"), sites.end());
    EXPECT_NE(std::find(sites.begin(), sites.end(), std::wstring(kStartUrl)), sites.end());

    // While the engine clears, the item again asks nothing and clears
    // nothing more; the game is still there.
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, sign_out::kSysCommandId, 0);
    PumpPending();
    EXPECT_EQ(g_boxesAnswered, 1);
    EXPECT_EQ(fake::CookieClearings(), 1);
    EXPECT_TRUE(::IsWindow(hwnd_));
    // A report that is not the clearing's changes nothing.
    ::PostMessageW(hwnd_, WM_SIGN_OUT_CLEARED, 12345, 0);
    ::PostMessageW(hwnd_, WM_SIGN_OUT_CLEARED, 12345, 0);
    PumpPending();
    EXPECT_TRUE(::IsWindow(hwnd_));

    fake::AnswerClearings();
    PumpUntil([&] { return !::IsWindow(hwnd_); });
    EXPECT_FALSE(::IsWindow(hwnd_));
    PumpPending();
    EXPECT_EQ(owner_.Count(WM_GAME_CLOSED), 1);
}

}  // namespace
