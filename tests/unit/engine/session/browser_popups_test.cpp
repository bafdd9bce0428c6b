// The windows a browser's page asks for, against a fake DevTools peer: what
// the client hears of each (address, name, features, disposition), and its
// user_gesture, the engine's verdict: the player's own click or key handed
// to the page by its view, within 5 s, once per click or key, and for
// Page.windowOpen Chromium's userGesture too. What a page script says never
// counts. How many answers a page gets in a second is bounded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "session/popup_guard_script.h"
#include "session/popup_requests.h"
#include "session/user_activation.h"

namespace browser_test {
namespace {

using engine::PopupRequests;
using engine::UserActivation;

// --- what the client hears --------------------------------------------------

struct PopupCase {
    // Also becomes the suffix of the test's name in gtest, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    bool player_clicked;  // the view handed the page a click just before
    const char* method;
    json params;
    PopupCall seen;
};

void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

// Marks all four values as given. A case that names fewer builds its own CefPopupFeatures, so that
// the other flags stay clear.
CefPopupFeatures Features(int x, int y, int w, int h) {
    CefPopupFeatures f;
    f.x = x, f.y = y, f.width = w, f.height = h;
    f.xSet = f.ySet = f.widthSet = f.heightSet = true;
    return f;
}

json GuardReport(const char* payload) {
    return {{"name", engine::kPopupBindingName}, {"payload", payload}};
}

// Shared by the first two cases, which differ only in player_clicked, so a change in verdict or
// disposition can come only from the click.
const json kNewsOpen = {{"url", "https://news.example/"},
                        {"windowName", "news"},
                        {"windowFeatures", {"left=10", "top=20", "width=300", "height=200"}},
                        {"userGesture", true}};

// In each row the disposition follows the verdict: the player's own request expects
// WOD_NEW_FOREGROUND_TAB, the others WOD_NEW_POPUP. For Page.windowOpen, rows that hold back the
// click or Chromium's boolean true show that both are needed.
const PopupCase kPopupCases[] = {
    {"AWindowOpenedOnAClickIsAForegroundTab",
     true,
     "Page.windowOpen",
     kNewsOpen,
     {"https://news.example/", "news", true, WOD_NEW_FOREGROUND_TAB, Features(10, 20, 300, 200)}},
    {"ChromiumsGestureWithoutTheViewsClickIsNone",
     false,
     "Page.windowOpen",
     kNewsOpen,
     {"https://news.example/", "news", false, WOD_NEW_POPUP, Features(10, 20, 300, 200)}},
    {"AClickChromiumDoesNotCallAGestureIsNone",
     true,
     "Page.windowOpen",
     {{"url", "https://news.example/"}, {"userGesture", false}},
     {"https://news.example/", "", false, WOD_NEW_POPUP, CefPopupFeatures()}},
    {"AGestureThatIsNoBooleanIsNone",
     true,
     "Page.windowOpen",
     {{"url", "https://news.example/"}, {"userGesture", "true"}},
     {"https://news.example/", "", false, WOD_NEW_POPUP, CefPopupFeatures()}},
    {"TheGuardsReportOnAClickIsTheAPlayers",
     true,
     "Runtime.bindingCalled",
     GuardReport(R"({"url":"https://news.example/","name":"n","features":"width=5"})"),
     {"https://news.example/", "n", true, WOD_NEW_FOREGROUND_TAB,
      [] {
          CefPopupFeatures f;
          f.width = 5;
          f.widthSet = true;
          return f;
      }()}},
    {"AReportSayingGestureWithoutAClickIsNone",
     false,
     "Runtime.bindingCalled",
     GuardReport(
         R"({"url":"https://ads.example/","name":"","features":"Width=320 HEIGHT=240,screenX=5,screenY=6","gesture":true})"),
     {"https://ads.example/", "", false, WOD_NEW_POPUP, Features(5, 6, 320, 240)}},
    {"FeaturesWithoutAValueAreLeftOut",
     false,
     "Page.windowOpen",
     {{"url", "https://a.example/"},
      {"windowFeatures", {"noopener", "width=100", 7}},
      {"userGesture", false}},
     {"https://a.example/", "", false, WOD_NEW_POPUP,
      [] {
          // Of "noopener", "width=100" and 7, just the middle one is a string with a value, so the
          // others must leave no flag set.
          CefPopupFeatures f;
          f.width = 100;
          f.widthSet = true;
          return f;
      }()}},
};

class PopupTest : public BrowserTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(PopupTest, TheClientHearsWhatThePageAskedForAndWhetherThePlayerDid) {
    BringUpPage();
    if (GetParam().player_clicked) browser_->OnPlayerActivation();
    peer_.Advance(30);
    Feed(GetParam().method, GetParam().params);
    ASSERT_EQ(client_->popups.size(), 1u);
    const PopupCall& got = client_->popups[0];
    const PopupCall& want = GetParam().seen;
    EXPECT_EQ(got.url, want.url);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.user_gesture, want.user_gesture);
    EXPECT_EQ(got.disposition, want.disposition);
    const CefPopupFeatures &g = got.features, &w = want.features;
    EXPECT_EQ(std::vector<int>({g.x, g.y, g.width, g.height}),
              std::vector<int>({w.x, w.y, w.width, w.height}));
    // The numbers alone cannot tell a default from the same value asked for by the page, so the
    // flags are compared too.
    EXPECT_EQ(std::vector<bool>({g.xSet, g.ySet, g.widthSet, g.heightSet}),
              std::vector<bool>({w.xSet, w.ySet, w.widthSet, w.heightSet}));
}

INSTANTIATE_TEST_SUITE_P(Popups, PopupTest, testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, AReportThatIsNoJsonObjectAsksForNothing) {
    BringUpPage();
    browser_->OnPlayerActivation();
    // The player has clicked, so a missing click cannot explain the silence. The last two payloads
    // do parse as JSON, but as an array and a string, so testing for valid JSON alone would not be
    // enough.
    for (const char* payload : {"", "not json", "[1,2]", "\"url\""}) {
        Feed("Runtime.bindingCalled", GuardReport(payload));
    }
    EXPECT_TRUE(client_->popups.empty());
}

// --- one click, one window --------------------------------------------------

std::vector<bool> Gestures(const std::vector<PopupCall>& calls) {
    // Keeps the order of arrival, so one comparison checks how many requests were heard and which
    // of them got the click.
    std::vector<bool> out;
    for (const PopupCall& c : calls) out.push_back(c.user_gesture);
    return out;
}

TEST_F(BrowserTest, OneClickLetsThePageOpenOneWindowHoweverOftenItAsks) {
    BringUpPage();
    const json report = GuardReport(R"({"url":"https://ads.example/"})");
    browser_->OnPlayerActivation();
    for (int i = 0; i < 10; ++i) {
        Feed("Runtime.bindingCalled", report);
        Feed("Page.windowOpen", {{"url", "https://ads.example/"}, {"userGesture", true}});
    }
    // Ten rounds of two requests give 20 answers, and the first alone takes the click. All 20 have
    // to arrive for the comparison to hold, so kMaxPerSecond must leave room for them within one
    // second.
    std::vector<bool> want(20, false);
    want[0] = true;
    EXPECT_EQ(Gestures(client_->popups), want);

    // The next click, in the same second, lets it open the next one.
    peer_.Advance(100);
    browser_->OnPlayerActivation();
    Feed("Runtime.bindingCalled", report);
    Feed("Runtime.bindingCalled", report);
    // 20 earlier answers plus these two: index 20 spends the new click, index 21 finds it gone.
    ASSERT_EQ(client_->popups.size(), 22u);
    EXPECT_TRUE(client_->popups[20].user_gesture);
    EXPECT_FALSE(client_->popups[21].user_gesture);
}

TEST_F(BrowserTest, AClickLetsThePageOpenAWindowForFiveSecondsOnly) {
    BringUpPage();
    const json report = GuardReport(R"({"url":"https://news.example/"})");
    // The limit is inclusive: exactly kLifetimeMs after the click still counts, one millisecond
    // more does not. Each round starts with a fresh click.
    for (DWORD later : {DWORD{0}, DWORD{UserActivation::kLifetimeMs},
                        DWORD{UserActivation::kLifetimeMs + 1}, DWORD{60000}}) {
        client_->popups.clear();
        browser_->OnPlayerActivation();
        peer_.Advance(later);
        Feed("Runtime.bindingCalled", report);
        ASSERT_EQ(client_->popups.size(), 1u) << later << " ms later";
        EXPECT_EQ(client_->popups[0].user_gesture, later <= UserActivation::kLifetimeMs)
            << later << " ms later";
    }
}

// The refused request has to come first: if it used up the click, the guard's report after it
// would get none and the result would be {false, false}.
TEST_F(BrowserTest, ARequestChromiumCallsNoGestureLeavesTheClickForTheNext) {
    BringUpPage();
    browser_->OnPlayerActivation();
    Feed("Page.windowOpen", {{"url", "https://a.example/"}, {"userGesture", false}});
    Feed("Runtime.bindingCalled", GuardReport(R"({"url":"https://b.example/"})"));
    EXPECT_EQ(Gestures(client_->popups), std::vector<bool>({false, true}));
}

TEST_F(BrowserTest, WithoutAClickNoRequestIsThePlayersEvenInAFlood) {
    BringUpPage();
    // A page asking 20 times a second for a minute, and calling the guard's
    // binding itself with a gesture of its own making.
    for (int i = 0; i < 60 * 20; ++i) {
        Feed("Runtime.bindingCalled",
             GuardReport(R"({"url":"https://ads.example/","gesture":true})"));
        Feed("Page.windowOpen", {{"url", "https://ads.example/"}, {"userGesture", true}});
        peer_.Advance(50);
    }
    // An empty list would let the comparison below pass without proving anything.
    ASSERT_FALSE(client_->popups.empty());
    // The loop makes 2400 requests, but answers per second are bounded, so the expected length is
    // taken from what arrived.
    EXPECT_EQ(Gestures(client_->popups), std::vector<bool>(client_->popups.size(), false));
}

TEST_F(BrowserTest, ATabChromiumMadeForALinkIsAskedForUnderTheSameRule) {
    BringUpPage();
    browser_->OnChromiumTab("https://news.example/link");
    browser_->OnPlayerActivation();
    browser_->OnChromiumTab("https://news.example/link");
    browser_->OnChromiumTab("https://news.example/link");
    ASSERT_EQ(client_->popups.size(), 3u);
    EXPECT_EQ(Gestures(client_->popups), std::vector<bool>({false, true, false}));
    EXPECT_EQ(client_->popups[1].url, "https://news.example/link");
    EXPECT_EQ(client_->popups[1].disposition, WOD_NEW_BACKGROUND_TAB);
    // The clock has not moved since the click, so the click's time equals Now(). Spending the
    // click on a tab must not wipe that time.
    EXPECT_EQ(browser_->LastActivation(), peer_.Now());
}

// --- how many answers -------------------------------------------------------

TEST_F(BrowserTest, APageOpeningWindowsInALoopGetsABoundedNumberOfAnswers) {
    BringUpPage();
    const json open = {{"url", "https://ads.example/"}, {"userGesture", false}};
    // One request per millisecond keeps them all within the first second, with two thirds of them
    // over the bound.
    for (int i = 0; i < 3 * PopupRequests::kMaxPerSecond; ++i) {
        Feed("Page.windowOpen", open);
        peer_.Advance(1);
    }
    EXPECT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond));
    // Brings the clock to 999 ms after the first request: with a bound of 20, say, the loop used
    // 60 ms and 939 remain. The bound must not exceed 333, or the difference turns negative and
    // becomes a huge DWORD.
    peer_.Advance(999 - 3 * PopupRequests::kMaxPerSecond);
    Feed("Page.windowOpen", open);
    EXPECT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond))
        << "still the same second";
    peer_.Advance(1);
    Feed("Page.windowOpen", open);
    EXPECT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond) + 1)
        << "a new second";
}

TEST_F(BrowserTest, ThePlayersRequestIsAnsweredHoweverThePageFloods) {
    BringUpPage();
    const json open = {{"url", "https://ads.example/"}, {"userGesture", true}};
    // Chromium reports a gesture each time, but without a click none of these is the player's, so
    // they use up the second's allowance while the clock stands still.
    for (int i = 0; i < 3 * PopupRequests::kMaxPerSecond; ++i) Feed("Page.windowOpen", open);
    ASSERT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond));
    // The player clicks in the same second: that click's window still
    // reaches the client, and only that one.
    browser_->OnPlayerActivation();
    Feed("Page.windowOpen", open);
    Feed("Page.windowOpen", open);
    // The first of the two has the click and passes although the bound is reached; the second has
    // neither a click nor room left.
    ASSERT_EQ(client_->popups.size(), static_cast<size_t>(PopupRequests::kMaxPerSecond) + 1);
    EXPECT_TRUE(client_->popups.back().user_gesture);
}

}  // namespace
}  // namespace browser_test
