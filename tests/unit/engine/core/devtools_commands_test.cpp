// The engine's DevTools command bookkeeping: the text of each command, ids
// never reused, each answer to the reply of its own command and to no
// other, what is and is not an answer, and the replies told when a command
// cannot go or Chromium goes, always later, never inside the call.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/devtools_commands.h"

namespace {

using engine::DevToolsCommands;
using nlohmann::json;

// The queue posted_ stands in for the loop that would run tasks later: whatever DevToolsCommands
// posts stays there until a test calls RunPosted, so a test can look at the moment between the
// call and the reply.
class DevToolsCommandsTest : public testing::Test {
protected:
    // What a reply was told.
    struct Told {
        json result;
        // Empty when the reply was given a null error pointer, which is how success is told from
        // failure.
        std::optional<json> error;
    };

    // The returned reply keeps a plain pointer to the vector, so the vector must outlive every
    // chance of the reply being run. The error is copied because only a pointer to it is handed
    // over.
    engine::ReplyFn Recorder(std::vector<Told>* into) {
        return [into](const json& result, const json* error) {
            into->push_back({result, error ? std::optional<json>(*error) : std::nullopt});
        };
    }
    // The queue is swapped out before the loop, so a task that posts another one adds to the fresh
    // posted_ and does not disturb the iteration. Such a task waits for the next RunPosted.
    void RunPosted() {
        std::vector<std::function<void()>> now;
        now.swap(posted_);
        for (auto& task : now) task();
    }

    // Declared before commands_, whose post function pushes into it: members are built in this
    // order and destroyed in reverse, so the queue is there for as long as commands_ is.
    std::vector<std::function<void()>> posted_;
    DevToolsCommands commands_{
        [this](std::function<void()> task) { posted_.push_back(std::move(task)); }};
};

TEST_F(DevToolsCommandsTest, ACommandIsOneLineOfJsonNamingItsSessionOnlyWhenItHasOne) {
    const struct {
        const char* method;
        json params;
        const char* session;
        json message;  // without its id
    } cases[] = {
        {"Target.getTargets",
         json::object(),
         "",
         {{"method", "Target.getTargets"}, {"params", json::object()}}},
        {"Page.navigate",
         {{"url", "https://play.example/"}},
         "S1",
         {{"method", "Page.navigate"},
          {"params", {{"url", "https://play.example/"}}},
          {"sessionId", "S1"}}},
    };
    for (const auto& c : cases) {
        const DevToolsCommands::Command command = commands_.Add(c.method, c.params, c.session, {});
        EXPECT_EQ(command.text.find('\n'), std::string::npos);
        json message = json::parse(command.text);
        // The id is chosen by Add, so it is checked against the returned one and then removed; the
        // rest can be compared whole, which also catches a sessionId that should be absent.
        EXPECT_EQ(message["id"], command.id) << c.method;
        message.erase("id");
        EXPECT_EQ(message, c.message) << c.method;
    }
}

TEST_F(DevToolsCommandsTest, TextThatIsNotUtf8GoesOutWithReplacementCharacters) {
    // A page's title or address may carry any bytes; the command still goes.
    const auto command = commands_.Add("Runtime.evaluate",
                                       {{"expression", std::string("a\xFF\xFE"
                                                                   "b")}},
                                       "S1", {});
    const json message = json::parse(command.text);
    // The bytes FF and FE each become their own U+FFFD, which is EF BF BD in UTF-8. The literals
    // are split before the b because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(message["params"]["expression"],
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
}

TEST_F(DevToolsCommandsTest, IdsAreNeverReused) {
    std::vector<int> ids;
    for (int i = 0; i < 50; ++i) {
        engine::ReplyFn reply;
        // Odd rounds have a reply and every third is answered, so all four mixes occur: round 0 is
        // answered without a reply, 1 waits, 2 has neither, 3 has both.
        if (i % 2) reply = [](const json&, const json*) {};
        ids.push_back(commands_.Add("Page.enable", json::object(), "S1", reply).id);
        if (i % 3 == 0) commands_.TakeAnswer({{"id", ids.back()}, {"result", json::object()}});
    }
    // Strictly rising ids imply that no two are equal, whether or not the earlier command was
    // answered.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);
}

TEST_F(DevToolsCommandsTest, EachAnswerGoesToItsOwnCommandsReplyOnceAndAtOnce) {
    std::vector<Told> first, second, third;
    const int a = commands_.Add("Page.navigate", json::object(), "S1", Recorder(&first)).id;
    const int b = commands_.Add("Target.createTarget", json::object(), "", Recorder(&second)).id;
    const int c = commands_.Add("Page.enable", json::object(), "S1", Recorder(&third)).id;
    EXPECT_EQ(commands_.Waiting(), 3u);

    // Out of order, one with an error, one without a result at all.
    EXPECT_TRUE(commands_.TakeAnswer({{"id", b}, {"result", {{"targetId", "T9"}}}}));
    EXPECT_TRUE(commands_.TakeAnswer({{"id", a}, {"error", {{"code", -32000}}}}));
    EXPECT_TRUE(commands_.TakeAnswer({{"id", c}}));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].result, json({{"targetId", "T9"}}));
    EXPECT_FALSE(second[0].error);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0].error);
    EXPECT_EQ(*first[0].error, json({{"code", -32000}}));
    ASSERT_EQ(third.size(), 1u);
    // An answer with neither result nor error counts as success, and the reply gets an empty
    // object to read from.
    EXPECT_EQ(third[0].result, json::object());
    EXPECT_FALSE(third[0].error);
    EXPECT_TRUE(posted_.empty()) << "answers run at once, not later";

    // The same answer again finds nobody waiting.
    EXPECT_TRUE(commands_.TakeAnswer({{"id", b}, {"result", json::object()}}));
    // TakeAnswer still returns true here: the value says that the message was an answer, not that
    // a reply ran.
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(commands_.Waiting(), 0u);
}

TEST_F(DevToolsCommandsTest, OnlyAMessageWithAnIntegerIdIsAnAnswer) {
    std::vector<Told> told;
    const int id = commands_.Add("Page.enable", json::object(), "S1", Recorder(&told)).id;
    // An id that is a string or a fraction does not match even when it resembles the waiting one,
    // and a message that is an array must be turned down without a failing lookup.
    const struct {
        json message;
        bool answer;
    } cases[] = {
        {{{"method", "Page.loadEventFired"}, {"params", json::object()}}, false},
        {{{"method", "Page.frameNavigated"}, {"sessionId", "S1"}}, false},
        {{{"id", std::to_string(id)}, {"result", json::object()}}, false},
        {{{"id", id + 0.5}, {"result", json::object()}}, false},
        {json::array({id}), false},
        {{{"id", id + 1000}, {"result", json::object()}}, true},  // nobody waits: used up
    };
    for (const auto& c : cases) EXPECT_EQ(commands_.TakeAnswer(c.message), c.answer) << c.message;
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(commands_.Waiting(), 1u);
}

TEST_F(DevToolsCommandsTest, ACommandThatCouldNotGoIsToldSoLater) {
    std::vector<Told> told;
    const int id = commands_.Add("Page.enable", json::object(), "S1", Recorder(&told)).id;
    // The command leaves the waiting set at once; only the telling of its reply is posted.
    commands_.NotSent(id);
    EXPECT_TRUE(told.empty()) << "never inside the call";
    EXPECT_EQ(commands_.Waiting(), 0u);
    RunPosted();
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(told[0].error);
    EXPECT_EQ(told[0].error->value("message", ""), "not connected to Chromium");

    // Nothing waits for a command sent without a reply, nor for one told.
    const int quiet = commands_.Add("Page.enable", json::object(), "S1", {}).id;
    commands_.NotSent(quiet);
    commands_.NotSent(id);
    EXPECT_TRUE(posted_.empty());
}

TEST_F(DevToolsCommandsTest, WhenChromiumGoesEveryWaitingReplyIsToldSoLaterAndOnce) {
    std::vector<Told> a, b;
    const int answered = commands_.Add("Page.enable", json::object(), "S1", Recorder(&a)).id;
    const int open = commands_.Add("Page.navigate", json::object(), "S1", Recorder(&b)).id;
    // A command without a reply is open too, so FailAll has to cope with having nobody to tell for
    // it.
    commands_.Add("Runtime.enable", json::object(), "S1", {});
    commands_.TakeAnswer({{"id", answered}, {"result", json::object()}});

    commands_.FailAll();
    EXPECT_EQ(b.size(), 0u) << "never inside the call";
    EXPECT_EQ(commands_.Waiting(), 0u);
    // An answer of the Chromium gone that still comes is nobody's.
    commands_.TakeAnswer({{"id", open}, {"result", json::object()}});
    // The late answer came between FailAll and this run. Had it still found the reply, b would
    // hold two entries instead of one.
    RunPosted();
    EXPECT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_TRUE(b[0].error);
    EXPECT_EQ(b[0].error->value("message", ""), "Chromium is not available");
    commands_.FailAll();
    EXPECT_TRUE(posted_.empty());
}

}  // namespace
