// Signing out in the engine: which origins a URL names (and which are
// refused), every cookie deleted with its count, and the sites' storage and
// the cache cleared in order, against a fake peer the test answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/site_data.h"

using namespace engine;
using nlohmann::json;

namespace {

TEST(SiteDataOrigin, IsTheSchemeHostAndPortOfAnHttpAddressOnly) {
    const struct {
        const char* url;
        const char* origin;  // null: refused
    } cases[] = {
        {"https://play.tessarind.example/embed/5726", "https://play.tessarind.example"},
        {"https://Play.Tessarind.Example:8443/game?play_type=pc#x",
         "https://play.tessarind.example:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://user:secret@play.example/", "https://play.example"},
        {"https://[::1]:443/", "https://[::1]:443"},
        {"HTTPS://play.example?x", "https://play.example"},
        {"file:///C:/game.html", nullptr},
        {"javascript:alert(1)", nullptr},
        {"about:blank", nullptr},
        {"https://", nullptr},
        {"https:///path", nullptr},
        {"https://play example/", nullptr},
        {"https://play.example\"x/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> origin = OriginOf(c.url);
        if (c.origin == nullptr) {
            EXPECT_FALSE(origin.has_value()) << c.url << " gave " << origin.value_or("");
        } else {
            EXPECT_EQ(origin.value_or("(none)"), c.origin) << c.url;
        }
    }
}

TEST(SiteDataOrigin, AnAddressPastTheLengthLimitIsRefused) {
    const std::string longest = "https://play.example/" + std::string(2048 - 21, 'a');
    ASSERT_EQ(longest.size(), 2048u);
    EXPECT_TRUE(OriginOf(longest).has_value());
    EXPECT_FALSE(OriginOf(longest + "a").has_value());
}

// Records each command; the test answers the oldest.
class FakePeer {
public:
    struct Command {
        std::string method;
        json params;
        SiteDataReply reply;
    };
    SiteDataSendFn Send() {
        return [this](const std::string& method, json params, SiteDataReply reply) {
            sent.push_back({method, std::move(params), std::move(reply)});
        };
    }
    void Answer(const json& result = json::object()) {
        ASSERT_FALSE(sent.empty());
        Command c = std::move(sent.front());
        sent.erase(sent.begin());
        answered.push_back(c.method);
        c.reply(result, nullptr);
    }
    void Fail() {
        ASSERT_FALSE(sent.empty());
        Command c = std::move(sent.front());
        sent.erase(sent.begin());
        answered.push_back(c.method);
        static const json kError = {{"message", "Internal error"}};
        c.reply(json::object(), &kError);
    }
    std::vector<Command> sent;
    std::vector<std::string> answered;
};

TEST(SiteDataCookies, TheStoreIsCountedThenClearedAndTheCountGiven) {
    const struct {
        const char* name;
        bool count_fails;
        bool clear_fails;
        int deleted;
    } cases[] = {
        {"both answered", false, false, 2},
        {"no count: cleared all the same", true, false, 0},
        {"not cleared", false, true, -1},
    };
    for (const auto& c : cases) {
        FakePeer peer;
        int deleted = -100;
        int calls = 0;
        DeleteAllCookies(peer.Send(), [&](int n) {
            deleted = n;
            ++calls;
        });
        ASSERT_EQ(peer.sent.size(), 1u) << c.name;
        EXPECT_EQ(peer.sent[0].method, "Storage.getCookies") << c.name;
        if (c.count_fails) {
            peer.Fail();
        } else {
            peer.Answer({{"cookies", json::array({{{"name", "tsid"}}, {{"name", "tkeep"}}})}});
        }
        ASSERT_EQ(peer.sent.size(), 1u) << c.name;
        EXPECT_EQ(peer.sent[0].method, "Storage.clearCookies") << c.name;
        EXPECT_EQ(calls, 0) << c.name << ": done before the store was cleared";
        if (c.clear_fails) {
            peer.Fail();
        } else {
            peer.Answer();
        }
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(deleted, c.deleted) << c.name;
    }
}

TEST(SiteDataStorage, EachOriginOnceThenTheCacheOneAfterTheOther) {
    FakePeer peer;
    int calls = 0;
    bool cleared = false;
    ClearSiteData(peer.Send(),
                  {"https://play.tessarind.example", "https://login.tessarind.example",
                   "https://play.tessarind.example"},
                  [&](bool ok) {
                      cleared = ok;
                      ++calls;
                  });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Storage.clearDataForOrigin", "https://play.tessarind.example"},
        {"Storage.clearDataForOrigin", "https://login.tessarind.example"},
        {"Network.clearBrowserCache", ""},
    };
    for (const auto& [method, origin] : expected) {
        ASSERT_EQ(peer.sent.size(), 1u) << "one command at a time, before " << method;
        EXPECT_EQ(peer.sent[0].method, method);
        if (!origin.empty()) {
            EXPECT_EQ(peer.sent[0].params,
                      json({{"origin", origin}, {"storageTypes", kClearedStorageTypes}}));
        }
        EXPECT_EQ(calls, 0);
        peer.Answer();
    }
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cleared);
}

TEST(SiteDataStorage, AFailureIsToldAndTheRestIsStillCleared) {
    FakePeer peer;
    bool cleared = true;
    ClearSiteData(peer.Send(), {"https://a.example", "https://b.example"},
                  [&](bool ok) { cleared = ok; });
    peer.Fail();
    peer.Answer();
    peer.Answer();
    EXPECT_EQ(peer.answered,
              (std::vector<std::string>{"Storage.clearDataForOrigin", "Storage.clearDataForOrigin",
                                        "Network.clearBrowserCache"}));
    EXPECT_FALSE(cleared);
}

TEST(SiteDataStorage, MoreOriginsThanTheLimitClearNothing) {
    std::vector<std::string> origins;
    for (size_t i = 0; i <= kMaxClearedOrigins; ++i)
        origins.push_back("https://s" + std::to_string(i) + ".example");
    FakePeer peer;
    int calls = 0;
    bool cleared = true;
    ClearSiteData(peer.Send(), origins, [&](bool ok) {
        cleared = ok;
        ++calls;
    });
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(cleared);

    origins.pop_back();
    ClearSiteData(peer.Send(), origins, [](bool) {});
    EXPECT_EQ(peer.sent.size(), 1u) << "the limit itself is allowed";
}

}  // namespace
