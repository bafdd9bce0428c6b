// The engine's cookie copy: which responses refresh it, how a copied cookie
// is put back, and that a restarted Chromium gets the copy before any page
// navigates, with nothing read from a Chromium before or after its time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "session/cookie_jar.h"

using namespace engine;
using nlohmann::json;

namespace {

// --- what a copied cookie becomes -------------------------------------------

struct ParamCase {
    // Also becomes the name of the generated test, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* cookie;  // as Storage.getCookies lists it
    const char* param;   // the Storage.setCookies entry that recreates it
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case name instead
// of the raw bytes of the struct.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

// A domain without a leading dot marks a host-only cookie and becomes a `url`, since passing
// `domain` would widen it to subdomains; ".example.com" stays a `domain`. The scheme of the url
// follows `sourceScheme`, not `secure`: the script cookie has `secure` false and still gets https.
// The port stays out of the url, so 8080 appears in `sourcePort` alone. `size` and `session` are
// dropped, and so is an `expires` of -1.
const ParamCase kParamCases[] = {
    {"HostOnlySessionCookieKeepsItsHostAndNoExpiry",
     R"({"name":"tsid","value":"t0k","domain":"play.example","path":"/","expires":-1,"size":7,
         "httpOnly":true,"secure":true,"session":true,"sameSite":"Lax","priority":"Medium",
         "sourceScheme":"Secure","sourcePort":443})",
     R"({"name":"tsid","value":"t0k","url":"https://play.example/","path":"/","httpOnly":true,
         "secure":true,"sameSite":"Lax","priority":"Medium","sourceScheme":"Secure",
         "sourcePort":443})"},
    {"DomainCookieWithExpiryStaysADomainCookie",
     R"({"name":"keep","value":"1","domain":".example.com","path":"/a","expires":1800000000.5,
         "httpOnly":false,"secure":false,"session":false,"priority":"High",
         "sourceScheme":"NonSecure","sourcePort":80})",
     R"({"name":"keep","value":"1","domain":".example.com","path":"/a","expires":1800000000.5,
         "httpOnly":false,"secure":false,"priority":"High","sourceScheme":"NonSecure",
         "sourcePort":80})"},
    {"ScriptCookieOfASecurePageKeepsItsSourceScheme",
     R"({"name":"js","value":"1","domain":"play.example","path":"/game","expires":-1,
         "httpOnly":false,"secure":false,"session":true,"sourceScheme":"Secure",
         "sourcePort":443})",
     R"({"name":"js","value":"1","url":"https://play.example/game","path":"/game",
         "httpOnly":false,"secure":false,"sourceScheme":"Secure","sourcePort":443})"},
    {"PlainHttpCookie",
     R"({"name":"a","value":"b","domain":"127.0.0.1","path":"/","expires":-1,"session":true,
         "secure":false,"sourceScheme":"NonSecure","sourcePort":8080})",
     R"({"name":"a","value":"b","url":"http://127.0.0.1/","path":"/","secure":false,
         "sourceScheme":"NonSecure","sourcePort":8080})"},
    {"PartitionedCookieKeepsItsPartition",
     R"({"name":"p","value":"q","domain":"frame.example","path":"/","expires":1900000000,
         "session":false,"secure":true,"sameSite":"None","sourceScheme":"Secure",
         "sourcePort":443,"partitionKey":{"topLevelSite":"https://top.example",
         "hasCrossSiteAncestor":true}})",
     R"({"name":"p","value":"q","url":"https://frame.example/","path":"/","expires":1900000000,
         "secure":true,"sameSite":"None","sourceScheme":"Secure","sourcePort":443,
         "partitionKey":{"topLevelSite":"https://top.example","hasCrossSiteAncestor":true}})"},
};

class CookieParamTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(CookieParamTest, RecreatesTheCookieAsItWas) {
    // Comparing parsed JSON ignores key order and spacing but still catches a field that is
    // missing or left over, such as `session`.
    EXPECT_EQ(CookieParamFor(json::parse(GetParam().cookie)), json::parse(GetParam().param));
}

INSTANTIATE_TEST_SUITE_P(Cookies, CookieParamTest, ::testing::ValuesIn(kParamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- which responses set cookies ---------------------------------------------

TEST(CookieHeaders, OnlyANonEmptySetCookieHeaderOfAnyCaseCounts) {
    // The name is matched whole and without regard to case, so Set-Cookie2 does not count. Inside
    // the raw string, \n is a JSON escape: that value holds two cookies on separate lines. Headers
    // that are an array instead of an object must give false rather than throw.
    const struct {
        const char* headers;
        bool sets;
    } cases[] = {
        {R"({"Set-Cookie":"a=1; Path=/"})", true},
        {R"({"content-type":"text/html","set-cookie":"a=1\nb=2"})", true},
        {R"({"SET-COOKIE":"a=1"})", true},
        {R"({"Set-Cookie":""})", false},
        {R"({"Set-Cookie2":"a=1","Content-Type":"text/html"})", false},
        {R"({})", false},
        {R"(["Set-Cookie"])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SetsCookie(json::parse(c.headers)), c.sets) << c.headers;
}

// --- the copy over Chromium's lifetimes --------------------------------------

// Stands in for the browser session and the engine thread's timers: the test
// answers each command and runs each due task itself.
class FakeChromium {
public:
    struct Command {
        std::string method;
        json params;
        CookieKeeper::Reply reply;
    };

    // Both hooks only record. Nothing is answered and no time passes until the test says so, which
    // lets it place a loss or a clear between a command and its reply.
    CookieKeeper keeper{[this](const std::string& method, json params, CookieKeeper::Reply reply) {
                            sent.push_back({method, std::move(params), std::move(reply)});
                        },
                        [this](std::function<void()> task, DWORD delay_ms) {
                            // Checked for each task the keeper schedules, so a timer with another
                            // delay fails whichever test triggers it.
                            EXPECT_EQ(delay_ms, CookieKeeper::kRefreshPeriodMs);
                            timers.push_back(std::move(task));
                        }};
    std::vector<Command> sent;
    std::vector<std::function<void()>> timers;

    // Answers the oldest unanswered command.
    void Answer(const json& result) {
        ASSERT_FALSE(sent.empty());
        // The command leaves the queue before its reply runs, because the reply may send another
        // command and so change `sent`.
        Command c = std::move(sent.front());
        sent.erase(sent.begin());
        c.reply(result, nullptr);
    }
    void Fail() {
        ASSERT_FALSE(sent.empty());
        Command c = std::move(sent.front());
        sent.erase(sent.begin());
        static const json kError = {{"message", "refused"}};
        c.reply(json::object(), &kError);
    }
    void RunTimers() {
        std::vector<std::function<void()>> due;
        // Swapped out first because a task may schedule its successor. That one lands in the
        // emptied `timers` and waits for the next call, so one call is one tick.
        due.swap(timers);
        for (auto& t : due) t();
    }
    void SetCookieResponse() {
        keeper.OnResponseExtraInfo({{"headers", {{"Set-Cookie", "tsid=1; Path=/"}}}});
    }
};

json Cookie(const std::string& name, bool session = true) {
    json c = {{"name", name},
              {"value", name + "-value"},
              {"domain", "play.example"},
              {"path", "/"},
              {"secure", true},
              {"httpOnly", true},
              {"session", session},
              {"expires", session ? -1 : 1800000000}};
    return c;
}

json Listed(std::initializer_list<json> cookies) {
    // Starts as an explicit array so that Listed({}) yields an empty list, which means an empty
    // store, and not null, which would mean no list.
    json list = json::array();
    for (const json& c : cookies) list.push_back(c);
    return {{"cookies", list}};
}

// Connected, restored (nothing to restore) and holding `cookies`.
void Holding(FakeChromium& chromium, std::initializer_list<json> cookies) {
    // Restore has to finish at once here, as a new keeper has nothing to put back. The first timer
    // stays queued afterwards. A failed ASSERT leaves just this helper, not the test that called
    // it.
    bool done = false;
    chromium.keeper.Restore([&] { done = true; });
    ASSERT_TRUE(done);
    chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    chromium.Answer(Listed(cookies));
    ASSERT_EQ(chromium.keeper.Count(), cookies.size());
}

TEST(CookieKeeper, FirstStartHasNothingToRestoreAndGoesOnAtOnce) {
    FakeChromium chromium;
    int done = 0;
    chromium.keeper.Restore([&] { ++done; });
    // Already counted when Restore returns: with an empty copy the callback runs inside the call,
    // without waiting for a command or a timer.
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(chromium.sent.empty());
}

TEST(CookieKeeper, ReadsTheStoreAfterAResponseThatSetsACookieOnly) {
    FakeChromium chromium;
    chromium.keeper.Restore([] {});
    chromium.keeper.OnResponseExtraInfo({{"headers", {{"Content-Type", "text/html"}}}});
    // An event with no headers at all must be passed over as well.
    chromium.keeper.OnResponseExtraInfo({{"requestId", "1"}});
    EXPECT_TRUE(chromium.sent.empty());
    chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    EXPECT_EQ(chromium.sent[0].method, "Storage.getCookies");
    EXPECT_EQ(chromium.sent[0].params, json::object()) << "browser-wide, every cookie";
    chromium.Answer(Listed({Cookie("tsid"), Cookie("tkeep", false)}));
    EXPECT_EQ(chromium.keeper.Count(), 2u);
}

TEST(CookieKeeper, ARestartedChromiumGetsTheCopyBeforeBrowsersGoOn) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("tsid"), Cookie("tkeep", false)});
    // Losing Chromium ends the reads but keeps the copy, which is all the next one can be given.
    chromium.keeper.OnChromiumLost();

    int done = 0;
    chromium.keeper.Restore([&] { ++done; });
    ASSERT_EQ(chromium.sent.size(), 1u);
    EXPECT_EQ(chromium.sent[0].method, "Storage.setCookies");
    // JSON arrays compare in order, so the cookies have to go back in the order the store listed
    // them.
    EXPECT_EQ(chromium.sent[0].params,
              json({{"cookies",
                     {CookieParamFor(Cookie("tsid")), CookieParamFor(Cookie("tkeep", false))}}}));
    EXPECT_EQ(done, 0) << "browsers wait for the cookies";
    // Nothing is read from the new store before the copy is in it: a read
    // now would give an empty store and wipe the copy.
    chromium.SetCookieResponse();
    // Covers the other way a read can start: a periodic tick that falls due while the restore is
    // unanswered.
    chromium.RunTimers();
    EXPECT_EQ(chromium.sent.size(), 1u);

    chromium.Answer(json::object());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(chromium.keeper.Count(), 2u);
    // The answer to the restore opens the way for reads again, so this response causes one at
    // once.
    chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    EXPECT_EQ(chromium.sent[0].method, "Storage.getCookies");
}

TEST(CookieKeeper, RepliesFromALostChromiumChangeNothing) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("tsid")});
    // A read in flight when Chromium dies: its (failed or stale) answer
    // must not replace the copy.
    chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    chromium.keeper.OnChromiumLost();
    // A well-formed empty list, which from a live Chromium would bring the count to 0. The copy
    // survives because the read belongs to the lost one, not because the answer is malformed.
    chromium.Answer(Listed({}));
    EXPECT_EQ(chromium.keeper.Count(), 1u);

    // A restore whose Chromium dies too: its late answer lets nobody go on,
    // and the next Chromium gets the copy again.
    int done = 0;
    chromium.keeper.Restore([&] { ++done; });
    chromium.keeper.OnChromiumLost();
    // Even a successful answer must not run the callback, because the Chromium that took the
    // cookies is gone.
    chromium.Answer(json::object());
    EXPECT_EQ(done, 0);
    chromium.keeper.Restore([&] { ++done; });
    ASSERT_EQ(chromium.sent.size(), 1u);
    EXPECT_EQ(chromium.sent[0].method, "Storage.setCookies");
    chromium.Answer(json::object());
    // Exactly one of the two callbacks has run, the one given to the second Restore.
    EXPECT_EQ(done, 1);
}

TEST(CookieKeeper, ACookieChromiumRefusesCostsOnlyItself) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("a"), Cookie("b"), Cookie("c")});
    chromium.keeper.OnChromiumLost();
    int done = 0;
    chromium.keeper.Restore([&] { ++done; });
    chromium.Fail();  // the batch
    // The refused batch of three is sent again as three commands with one cookie each, so a single
    // bad cookie cannot hold back the others.
    ASSERT_EQ(chromium.sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chromium.sent[i].method, "Storage.setCookies");
        EXPECT_EQ(chromium.sent[i].params["cookies"].size(), 1u);
    }
    chromium.Answer(json::object());
    // The refusal of the second cookie counts as its answer. If it did not, `done` would stay 0
    // and browsers would wait for good.
    chromium.Fail();
    EXPECT_EQ(done, 0) << "one cookie is still on its way";
    chromium.Answer(json::object());
    EXPECT_EQ(done, 1);
}

TEST(CookieKeeper, ABurstOfCookieResponsesReadsOnceMoreAfterTheReadInFlight) {
    FakeChromium chromium;
    chromium.keeper.Restore([] {});
    // The first response starts a read, and the other four are merged into a single follow-up, so
    // five responses cost two reads.
    for (int i = 0; i < 5; ++i) chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    chromium.Answer(Listed({Cookie("a")}));
    ASSERT_EQ(chromium.sent.size(), 1u) << "the store may have changed after the first read";
    chromium.Answer(Listed({Cookie("a"), Cookie("b")}));
    // Nothing arrived during the second read, so its answer starts no third.
    EXPECT_TRUE(chromium.sent.empty());
    EXPECT_EQ(chromium.keeper.Count(), 2u);
}

TEST(CookieKeeper, ScriptCookiesAreReadNowAndThenOnlyFromTheLiveChromium) {
    FakeChromium chromium;
    chromium.keeper.Restore([] {});
    // Restore itself schedules the first tick. Cookies set by scripts come with no response header
    // to announce them, so periodic reads are what picks them up.
    ASSERT_EQ(chromium.timers.size(), 1u);
    chromium.RunTimers();
    ASSERT_EQ(chromium.sent.size(), 1u);
    chromium.Answer(Listed({Cookie("js")}));
    EXPECT_EQ(chromium.keeper.Count(), 1u);
    ASSERT_EQ(chromium.timers.size(), 1u) << "one chain of reads";

    chromium.keeper.OnChromiumLost();
    // The tick queued before the loss still fires, but neither reads nor schedules another.
    chromium.RunTimers();
    EXPECT_TRUE(chromium.sent.empty());
    EXPECT_TRUE(chromium.timers.empty()) << "the lost Chromium's chain ends";
}

TEST(CookieKeeper, AFailedReadKeepsTheCopy) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("tsid")});
    chromium.SetCookieResponse();
    chromium.Fail();
    EXPECT_EQ(chromium.keeper.Count(), 1u);
    chromium.SetCookieResponse();
    // A reply without a `cookies` list counts as a failed read, unlike an empty list, which would
    // replace the copy.
    chromium.Answer(json::object());  // no list at all
    EXPECT_EQ(chromium.keeper.Count(), 1u);
}

TEST(CookieKeeper, ShutdownDropsTheCopy) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("tsid")});
    chromium.keeper.Forget();
    EXPECT_EQ(chromium.keeper.Count(), 0u);
    // Unlike a clear, forgetting also ends the refreshing: neither a new response nor the queued
    // tick may read the store again.
    chromium.SetCookieResponse();
    chromium.RunTimers();
    EXPECT_TRUE(chromium.sent.empty());
}

}  // namespace

// --- the player signed out ----------------------------------------------------

TEST(CookieKeeperClear, DropsTheCopyAndTheReadInFlightAndRefreshesOn) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("tsid"), Cookie("tkeep", false)});
    // A read sent before the store was cleared answers with what was in it.
    chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    chromium.keeper.Clear();
    EXPECT_EQ(chromium.keeper.Count(), 0u);
    // The answer is a valid list from a Chromium that is still running, so the clear itself has to
    // make earlier reads stale.
    chromium.Answer(Listed({Cookie("tsid")}));
    EXPECT_EQ(chromium.keeper.Count(), 0u) << "a stale read brought a deleted cookie back";

    // The copy goes on following the store: a cookie set after is kept.
    chromium.SetCookieResponse();
    ASSERT_EQ(chromium.sent.size(), 1u);
    EXPECT_EQ(chromium.sent[0].method, "Storage.getCookies");
    chromium.Answer(Listed({Cookie("fresh")}));
    EXPECT_EQ(chromium.keeper.Count(), 1u);

    // And a restart after the clear puts back only what came after it.
    chromium.keeper.OnChromiumLost();
    chromium.keeper.Restore([] {});
    ASSERT_EQ(chromium.sent.size(), 1u);
    // Neither tsid nor tkeep may appear here, or signing out would be undone by the next restart.
    EXPECT_EQ(chromium.sent[0].params, json({{"cookies", {CookieParamFor(Cookie("fresh"))}}}));
}

TEST(CookieKeeperClear, TheTimersOfBeforeTheClearEndAndOneChainGoesOn) {
    FakeChromium chromium;
    Holding(chromium, {Cookie("tsid")});
    // The tick scheduled by the Restore inside Holding.
    ASSERT_EQ(chromium.timers.size(), 1u);
    chromium.keeper.Clear();
    // The old chain's tick and the new chain's: only the new one reads.
    ASSERT_EQ(chromium.timers.size(), 2u);
    // Both ticks run. The old one has to notice that it predates the clear and stop, while the new
    // one sends a read and schedules its successor, leaving one command and one timer. If the old
    // chain lived on, two timers would be left and their number would grow with each clear.
    chromium.RunTimers();
    EXPECT_EQ(chromium.sent.size(), 1u) << "two chains of refreshes after a clear";
    EXPECT_EQ(chromium.timers.size(), 1u);
}
