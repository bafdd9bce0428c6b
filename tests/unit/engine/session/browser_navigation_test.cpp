// A browser's navigation control against a fake DevTools peer: what the
// client is asked before each document request and what Chromium is told
// then, which address comes back after a restart, how failed loads reach
// the client (once each, within bounds a page cannot outgrow), and the text
// a client loads while Chromium commits its own error page.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace browser_test {
namespace {

using engine::NavigationControl;

// Params of Network.requestWillBeSent for a document. The frame and the address stand only here:
// the failure that DocumentFailed builds carries neither, so a report can name them only if the
// browser kept them under the request id.
json DocumentRequest(const std::string& id, const std::string& frame, const std::string& url) {
    return {
        {"requestId", id}, {"type", "Document"}, {"frameId", frame}, {"request", {{"url", url}}}};
}

// Params of Network.loadingFailed. The error text is given as Chromium writes it, with the "net::"
// prefix that the texts expected in kErrorCases no longer have.
json DocumentFailed(const std::string& id, const std::string& error_text) {
    return {{"requestId", id}, {"type", "Document"}, {"errorText", error_text}};
}

// --- before each document request -------------------------------------------

struct BrowseCase {
    const char* name;
    json paused;  // Fetch.requestPaused of request R1, frames named as on page T1
    // What the client answers when asked. In the table true goes with Fetch.failRequest and false
    // with Fetch.continueRequest.
    bool cancel;
    BrowseCall seen;  // what OnBeforeBrowse got (frame left out)
    json command;     // what Chromium is told: {"method", "params"}
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

const BrowseCase kBrowseCases[] = {
    {"MainFrameGoesOn",
     {{"requestId", "R1"},
      {"frameId", "T1"},
      {"request", {{"url", "https://play.example/game"}, {"method", "GET"}}}},
     false,
     {"https://play.example/game", "GET", false, true},
     {{"method", "Fetch.continueRequest"}, {"params", {{"requestId", "R1"}}}}},
    {"CancelledIsAbortedWhereItStands",
     {{"requestId", "R1"},
      {"frameId", "T1"},
      {"request", {{"url", "https://elsewhere.example/"}, {"method", "GET"}}}},
     true,
     {"https://elsewhere.example/", "GET", false, true},
     {{"method", "Fetch.failRequest"},
      {"params", {{"requestId", "R1"}, {"errorReason", "Aborted"}}}}},
    {"RedirectHopIsAskedAboutToo",
     {{"requestId", "R1"},
      {"frameId", "T1"},
      {"redirectedRequestId", "R0"},
      {"request", {{"url", "https://play.example/after"}, {"method", "GET"}}}},
     false,
     {"https://play.example/after", "GET", true, true},
     {{"method", "Fetch.continueRequest"}, {"params", {{"requestId", "R1"}}}}},
    {"FragmentIsPartOfTheAddress",
     {{"requestId", "R1"},
      {"frameId", "T1"},
      {"request",
       {{"url", "https://play.example/news"}, {"urlFragment", "#today"}, {"method", "GET"}}}},
     false,
     {"https://play.example/news#today", "GET", false, true},
     {{"method", "Fetch.continueRequest"}, {"params", {{"requestId", "R1"}}}}},
    {"SubFrameRequestNamesASubFrame",
     {{"requestId", "R1"},
      {"frameId", "F7"},
      {"request", {{"url", "https://ads.example/frame"}, {"method", "GET"}}}},
     false,
     {"https://ads.example/frame", "GET", false, false},
     {{"method", "Fetch.continueRequest"}, {"params", {{"requestId", "R1"}}}}},
    {"FormPostIsAPost",
     {{"requestId", "R1"},
      {"frameId", "T1"},
      {"request", {{"url", "https://play.example/login"}, {"method", "POST"}}}},
     false,
     {"https://play.example/login", "POST", false, true},
     {{"method", "Fetch.continueRequest"}, {"params", {{"requestId", "R1"}}}}},
};

// gtest makes a new fixture object for each row, which is why all rows can use the same request id
// R1.
class BrowseTest : public BrowserTest, public testing::WithParamInterface<BrowseCase> {};

// One paused request is fed in per row. Both sides are then checked: the single question the
// client got, and the single command that went back to Chromium.
TEST_P(BrowseTest, TheClientDecidesAndChromiumIsToldOnce) {
    const BrowseCase& c = GetParam();
    BringUpPage();
    client_->cancel = [&](const std::string&) { return c.cancel; };
    Feed("Fetch.requestPaused", c.paused);

    // Fatal, because the next line takes element 0.
    ASSERT_EQ(client_->browses.size(), 1u);
    const BrowseCall& seen = client_->browses[0];
    EXPECT_EQ(seen.url, c.seen.url);
    EXPECT_EQ(seen.method, c.seen.method);
    EXPECT_EQ(seen.is_redirect, c.seen.is_redirect);
    EXPECT_EQ(seen.main_frame, c.seen.main_frame);
    // The row cannot hold a frame identifier, so the frame is checked by comparison: it must be
    // the main frame's where main_frame is true, and some other one for F7.
    EXPECT_EQ(seen.frame == browser_->GetMainFrame()->GetIdentifier(), c.seen.main_frame);

    // Both kinds of answer are counted together. Looking just for the expected command would miss
    // a request that was continued and failed as well.
    const size_t answers =
        SentOnPage("Fetch.continueRequest").size() + SentOnPage("Fetch.failRequest").size();
    EXPECT_EQ(answers, 1u);
    const auto told = SentOnPage(c.command["method"].get<std::string>());
    ASSERT_EQ(told.size(), 1u);
    // The whole params object is compared, so a continue that also overrode the url or the method
    // would fail here.
    EXPECT_EQ(told[0].params, c.command["params"]);
}

INSTANTIATE_TEST_SUITE_P(Navigation, BrowseTest, testing::ValuesIn(kBrowseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, ARequestPausedWithoutAPageIsNotAnswered) {
    BringUpPage();
    // From here on the browser has no page session that an answer could go to, though the event
    // below still reaches it.
    browser_->OnSessionDetached();
    browser_->OnSessionEvent(
        "Fetch.requestPaused",
        {{"requestId", "R1"}, {"frameId", "T1"}, {"request", {{"url", "https://play.example/"}}}});
    // Neither answer may go out, not even the abort that a cancelled request would get.
    EXPECT_EQ(peer_.Sent("Fetch.continueRequest").size(), 0u);
    EXPECT_EQ(peer_.Sent("Fetch.failRequest").size(), 0u);
}

// --- which address a page comes (back) with ---------------------------------

TEST_F(BrowserTest, TheNewestAddressAskedForBeforeThePageIsTheOneLoaded) {
    browser_->GetMainFrame()->LoadURL("https://play.example/first");
    browser_->GetMainFrame()->LoadURL("https://play.example/second");
    // Posted work is run first, so that a navigation still waiting in the queue cannot pass for
    // one that was not sent.
    peer_.RunPosted();
    EXPECT_EQ(peer_.Sent("Page.navigate").size(), 0u) << "no page to navigate yet";

    BringUpPage();
    const auto navigations = SentOnPage("Page.navigate");
    // One navigation in all: the second address replaced the first as well as the fixture's own
    // kFirstUrl, and none of them is sent as a step on the way.
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].params, json({{"url", "https://play.example/second"}}));
}

TEST_F(BrowserTest, ARestartedChromiumReloadsTheLastAddressTheClientLetThrough) {
    BringUpPage();
    // Only addresses containing "blocked" are refused, so R1 and R3 are let through and R2 is not.
    client_->cancel = [](const std::string& url) { return url.find("blocked") != url.npos; };
    Feed("Fetch.requestPaused", {{"requestId", "R1"},
                                 {"frameId", "T1"},
                                 {"request", {{"url", "https://play.example/game"}}}});
    // Comes after R1 on the same main frame. If the address were remembered before the client had
    // answered, the restart would bring back this one.
    Feed("Fetch.requestPaused", {{"requestId", "R2"},
                                 {"frameId", "T1"},
                                 {"request", {{"url", "https://play.example/blocked"}}}});
    // Let through and newest of the three, but it belongs to a sub-frame, so it must not replace
    // the address of the page.
    Feed("Fetch.requestPaused", {{"requestId", "R3"},
                                 {"frameId", "F2"},
                                 {"request", {{"url", "https://ads.example/frame"}}}});

    RestartChromium();
    const auto navigations = SentOnPage("Page.navigate");
    // Just the navigation of the restarted page is in this list; the one sent when the page first
    // came up is not.
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].params, json({{"url", "https://play.example/game"}}));
}

TEST_F(BrowserTest, WithoutChromiumForGoodTheAddressWaitingFails) {
    // No page was brought up in this test, so the address still waiting is kFirstUrl, and it is
    // the one reported as failed.
    browser_->OnChromiumLost(true);
    ASSERT_EQ(client_->load_errors.size(), 1u);
    EXPECT_EQ(client_->load_errors[0].code, ERR_FAILED);
    EXPECT_EQ(client_->load_errors[0].url, kFirstUrl);
    EXPECT_TRUE(client_->load_errors[0].main_frame);

    // And so does every address asked for after.
    peer_.state = engine::ChromiumState::kUnavailable;
    browser_->GetMainFrame()->LoadURL("https://play.example/again");
    // The client hears of this failure once the posted work has run.
    peer_.RunPosted();
    // load_errors is not cleared in between, so the new failure is the second entry.
    ASSERT_EQ(client_->load_errors.size(), 2u);
    EXPECT_EQ(client_->load_errors[1].url, "https://play.example/again");
    EXPECT_EQ(peer_.Sent("Page.navigate").size(), 0u);
}

// --- failed loads -----------------------------------------------------------

struct Event {
    const char* method;
    json params;
};

struct ErrorCase {
    const char* name;
    // Fed in this order. A failure placed before its request would be one of a request not yet
    // seen.
    std::vector<Event> events;
    // The reports expected, in order; an empty list means the client must hear nothing.
    std::vector<LoadErrorCall> reported;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The values of a report are code, text, url and main_frame. A known name gives its own code. An
// unknown one falls back to ERR_FAILED but keeps its name: "net::ERR_SOMETHING_NEW" is reported as
// ERR_FAILED with the text "ERR_SOMETHING_NEW".
const ErrorCase kErrorCases[] = {
    {"AFailedDocumentIsReportedWithItsNumberAndName",
     {{"Network.requestWillBeSent", DocumentRequest("R1", "T1", "https://down.example/")},
      {"Network.loadingFailed", DocumentFailed("R1", "net::ERR_NAME_NOT_RESOLVED")}},
     {{ERR_NAME_NOT_RESOLVED, "ERR_NAME_NOT_RESOLVED", "https://down.example/", true}}},
    {"AnErrorChromiumNamedLaterIsAFailure",
     {{"Network.requestWillBeSent", DocumentRequest("R1", "T1", "https://down.example/")},
      {"Network.loadingFailed", DocumentFailed("R1", "net::ERR_SOMETHING_NEW")}},
     {{ERR_FAILED, "ERR_SOMETHING_NEW", "https://down.example/", true}}},
    {"ASubFrameFailureNamesTheSubFrame",
     {{"Page.frameAttached", {{"frameId", "F2"}}},
      {"Network.requestWillBeSent", DocumentRequest("R1", "F2", "https://ads.example/")},
      {"Network.loadingFailed", DocumentFailed("R1", "net::ERR_CONNECTION_REFUSED")}},
     {{ERR_CONNECTION_REFUSED, "ERR_CONNECTION_REFUSED", "https://ads.example/", false}}},
    {"AnImageThatFailsIsNoLoadError",
     {{"Network.requestWillBeSent",
       {{"requestId", "R1"}, {"type", "Image"}, {"frameId", "T1"}, {"request", {{"url", "x"}}}}},
      {"Network.loadingFailed",
       {{"requestId", "R1"}, {"type", "Image"}, {"errorText", "net::ERR_FAILED"}}}},
     {}},
    {"AFailureOfARequestNeverSeenIsNotReported",
     {{"Network.loadingFailed", DocumentFailed("R9", "net::ERR_FAILED")}},
     {}},
    {"TheSameFailureTwiceIsReportedOnce",
     {{"Network.requestWillBeSent", DocumentRequest("R1", "T1", "https://down.example/")},
      {"Network.loadingFailed", DocumentFailed("R1", "net::ERR_TIMED_OUT")},
      {"Network.loadingFailed", DocumentFailed("R1", "net::ERR_TIMED_OUT")}},
     {{ERR_TIMED_OUT, "ERR_TIMED_OUT", "https://down.example/", true}}},
};

class LoadErrorTest : public BrowserTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(LoadErrorTest, ReachesTheClientAsChromiumReportedIt) {
    BringUpPage();
    for (const Event& e : GetParam().events) Feed(e.method, e.params);
    const auto& expected = GetParam().reported;
    // Fatal, because the loop below indexes load_errors up to the expected count.
    ASSERT_EQ(client_->load_errors.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(client_->load_errors[i].code, expected[i].code) << i;
        EXPECT_EQ(client_->load_errors[i].text, expected[i].text) << i;
        EXPECT_EQ(client_->load_errors[i].url, expected[i].url) << i;
        EXPECT_EQ(client_->load_errors[i].main_frame, expected[i].main_frame) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Navigation, LoadErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Chromium says a navigation failed twice: in its answer to Page.navigate
// (with the loader id) and as the failed request (whose id is that loader's).
TEST_F(BrowserTest, ANavigationThatFailsIsReportedOnceWhicheverWordComesFirst) {
    // Both orders run on the same browser: the first round brings the page up, the second restarts
    // Chromium to get a fresh navigation that can be answered.
    for (bool answer_first : {true, false}) {
        const char* order = answer_first ? "answer first" : "failed request first";
        if (pages_ == 0) {
            BringUpPage();
        } else {
            RestartChromium();
        }
        // Each round has a loader id of its own. With the same id, the second round's failure
        // could be taken for a repeat of the first and be swallowed.
        const std::string loader = Numbered("L", pages_);
        client_->load_errors.clear();
        // ASSERT_TRUE returns from the lambda only, not from the test. If the answer fails, the
        // test runs on to the checks below.
        const auto answer = [&] {
            ASSERT_TRUE(peer_.Answer("Page.navigate", {{"errorText", "net::ERR_CONNECTION_REFUSED"},
                                                       {"loaderId", loader}}));
        };
        if (answer_first) answer();
        // The request id is the loader id, which is what ties this failure to the answer of
        // Page.navigate. The main frame goes by the id of the current target, hence target_ and
        // not a fixed "T1".
        Feed("Network.requestWillBeSent", DocumentRequest(loader, target_, kFirstUrl));
        Feed("Network.loadingFailed", DocumentFailed(loader, "net::ERR_CONNECTION_REFUSED"));
        if (!answer_first) answer();
        ASSERT_EQ(client_->load_errors.size(), 1u) << order;
        EXPECT_EQ(client_->load_errors[0].code, ERR_CONNECTION_REFUSED) << order;
        EXPECT_EQ(client_->load_errors[0].url, kFirstUrl) << order;
    }
}

// A page that makes document requests without end (frames in a loop) grows
// neither the request table nor the reported failures past their bounds.
TEST_F(BrowserTest, APageFloodingDocumentRequestsIsKeptInBounds) {
    BringUpPage();
    const size_t kept = NavigationControl::kMaxTrackedRequests;
    // Runs up to and including `kept`, so one request more than the table holds is sent: R0 to
    // R<kept>, and R0 has to make room.
    for (size_t i = 0; i <= kept; ++i) {
        Feed("Network.requestWillBeSent",
             DocumentRequest(Numbered("R", i), "T1", Numbered("https://play.example/", i)));
    }
    // The oldest was let go of to keep the newest.
    Feed("Network.loadingFailed", DocumentFailed("R0", "net::ERR_FAILED"));
    // R0 is no longer in the table, so its failure counts as one of a request never seen.
    EXPECT_EQ(client_->load_errors.size(), 0u);
    Feed("Network.loadingFailed", DocumentFailed(Numbered("R", kept), "net::ERR_FAILED"));
    ASSERT_EQ(client_->load_errors.size(), 1u);
    EXPECT_EQ(client_->load_errors[0].url, Numbered("https://play.example/", kept));

    // The failures remembered against repeats are bounded too: once as many
    // newer ones have come, a repeat of the first is no longer known.
    for (size_t i = 1; i <= NavigationControl::kMaxReportedErrors; ++i)
        Feed("Network.loadingFailed", DocumentFailed(Numbered("R", i), "net::ERR_FAILED"));
    const size_t reported = client_->load_errors.size();
    // The 1 is the failure of R<kept> from above, the rest are R1 to R<kMaxReportedErrors>. The
    // sum holds only while kMaxReportedErrors is below kMaxTrackedRequests; otherwise the loop
    // would reach R<kept> itself, a repeat.
    EXPECT_EQ(reported, 1 + NavigationControl::kMaxReportedErrors);
    Feed("Network.loadingFailed", DocumentFailed(Numbered("R", kept), "net::ERR_FAILED"));
    // The repeat is reported again, so a failed request stays in the table after its report. What
    // holds back repeats is the list of remembered failures, and R<kept> has been pushed out of
    // that by now.
    EXPECT_EQ(client_->load_errors.size(), reported + 1);
}

TEST_F(BrowserTest, ALoadEndsWithTheStatusOfItsOwnDocument) {
    BringUpPage();
    Feed("Network.requestWillBeSent", DocumentRequest("R1", "T1", "https://play.example/gone"));
    Feed("Network.responseReceived",
         {{"requestId", "R1"}, {"type", "Document"}, {"response", {{"status", 404}}}});
    Feed("Page.frameStoppedLoading", {{"frameId", "T1"}});
    // The next document never gets an answer: not the last one's status.
    Feed("Network.requestWillBeSent", DocumentRequest("R2", "T1", "https://play.example/slow"));
    Feed("Page.frameStoppedLoading", {{"frameId", "T1"}});
    // 404 is the status of R1. R2 had no response before its load stopped, so it ends with 0.
    EXPECT_EQ(client_->load_ends, (std::vector<int>{404, 0}));
}

// --- text loaded while Chromium commits its own error page -----------------

struct DeferCase {
    const char* name;
    const char* error_text;
    DWORD after_failure_ms;  // before the client loads its text
    // Whether Chromium's error page is fed in while the text waits. Not looked at where
    // sent_at_once is true.
    bool error_page_commits;
    // True when the text must be out before any commit or further time.
    bool sent_at_once;
};

void PrintTo(const DeferCase& c, std::ostream* os) { *os << c.name; }

// The wait has a sharp edge: text loaded kErrorCommitWaitMs - 1 after the failure is still held,
// text loaded at exactly kErrorCommitWaitMs goes straight in. ERR_ABORTED is not waited for even
// at 0 ms.
const DeferCase kDeferCases[] = {
    {"TextWaitsForChromiumsErrorPageThenGoesIn", "net::ERR_CONNECTION_REFUSED", 0, true, false},
    {"WithoutTheErrorPageTextGoesInAfterTheWait", "net::ERR_CONNECTION_REFUSED", 0, false, false},
    {"TextSoonAfterTheFailureStillWaits", "net::ERR_NAME_NOT_RESOLVED",
     NavigationControl::kErrorCommitWaitMs - 1, true, false},
    {"AnAbortedLoadHasNoErrorPageToWaitFor", "net::ERR_ABORTED", 0, false, true},
    {"TextLongAfterTheFailureGoesInAtOnce", "net::ERR_CONNECTION_REFUSED",
     NavigationControl::kErrorCommitWaitMs, false, true},
};

class DeferredTextTest : public BrowserTest, public testing::WithParamInterface<DeferCase> {};

// Text put in before Chromium commits its error page would be replaced by that page. The test
// therefore follows the text until it is sent, by the commit or by the end of the wait, and then
// checks that it was sent once.
TEST_P(DeferredTextTest, TheTextGoesInOnceAndIsNotReplaced) {
    const DeferCase& c = GetParam();
    BringUpPage();
    Feed("Network.requestWillBeSent", DocumentRequest("R1", "T1", "https://down.example/"));
    Feed("Network.loadingFailed", DocumentFailed("R1", c.error_text));
    // Holds for ERR_ABORTED too: an aborted load has no error page, but the client is still told
    // of it.
    ASSERT_EQ(client_->load_errors.size(), 1u);
    peer_.Advance(c.after_failure_ms);
    browser_->GetMainFrame()->LoadString("<p>Realms unreachable</p>", "about:blank");
    peer_.RunPosted();

    EXPECT_EQ(SentOnPage("Page.setDocumentContent").size(), c.sent_at_once ? 1u : 0u);
    if (!c.sent_at_once) {
        if (c.error_page_commits) {
            Feed("Page.frameNavigated",
                 {{"frame", {{"id", "T1"}, {"url", "chrome-error://chromewebdata/"}}}});
            EXPECT_EQ(SentOnPage("Page.setDocumentContent").size(), 1u) << "with the commit";
        } else {
            // The one row that gets here loads its text 0 ms after the failure, so the wait ends
            // exactly kErrorCommitWaitMs from now. Stopping 1 ms short shows that the text does
            // not go early.
            peer_.Advance(NavigationControl::kErrorCommitWaitMs - 1);
            EXPECT_EQ(SentOnPage("Page.setDocumentContent").size(), 0u) << "before the wait";
            peer_.Advance(1);
        }
    }
    // Nothing more comes of the wait once the text is in.
    peer_.Advance(2 * NavigationControl::kErrorCommitWaitMs);
    const auto sent = SentOnPage("Page.setDocumentContent");
    // A wait that still ran out after the commit had sent the text would send it a second time and
    // make this 2.
    ASSERT_EQ(sent.size(), 1u);
    // The "about:blank" given to LoadString is not part of the command; just the frame and the
    // html are.
    EXPECT_EQ(sent[0].params, json({{"frameId", "T1"}, {"html", "<p>Realms unreachable</p>"}}));
}

INSTANTIATE_TEST_SUITE_P(Navigation, DeferredTextTest, testing::ValuesIn(kDeferCases),
                         [](const auto& info) { return std::string(info.param.name); });

// As the client's error page does it: text loaded from inside OnLoadError,
// and loaded again before it went in. Only the newest goes in.
TEST_F(BrowserTest, TextLoadedFromTheErrorReportWaitsAndOnlyTheNewestGoesIn) {
    BringUpPage();
    // Runs inside the report of the failure, so the browser must already know that an error page
    // is coming when this text arrives.
    client_->on_load_error = [](CefRefPtr<CefFrame> frame) {
        frame->LoadString("<p>first</p>", "about:blank");
    };
    ASSERT_TRUE(peer_.Answer("Page.navigate",
                             {{"errorText", "net::ERR_CONNECTION_REFUSED"}, {"loaderId", "L1"}}));
    // Lets the first text reach the browser and be held before the second is loaded, so the second
    // has to replace it.
    peer_.RunPosted();
    browser_->GetMainFrame()->LoadString("<p>second</p>", "about:blank");
    peer_.RunPosted();
    // Both texts have been handled by now, and the error page has not been committed, so neither
    // may be out.
    EXPECT_EQ(SentOnPage("Page.setDocumentContent").size(), 0u);

    Feed("Page.frameNavigated",
         {{"frame", {{"id", "T1"}, {"url", "chrome-error://chromewebdata/"}}}});
    EXPECT_EQ(SentOnPage("Page.setDocumentContent").size(), 1u) << "with the commit";
    // Goes well past the wait, so a first text kept on a timer of its own would show up in the
    // count below.
    peer_.Advance(2 * NavigationControl::kErrorCommitWaitMs);
    const auto sent = SentOnPage("Page.setDocumentContent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params["html"], "<p>second</p>");
}

}  // namespace
}  // namespace browser_test
