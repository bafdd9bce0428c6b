// The engine's DevTools command bookkeeping: each command gets an id of its
// own, a command that wants an answer keeps its reply until Chromium's
// answer with that id comes, and when Chromium goes every reply still
// waiting is told so. It sends nothing itself: the engine core writes the
// text it makes to the DevTools link. Engine thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "session/browser_engine.h"

namespace engine {

class DevToolsCommands {
public:
    // Queues work for later on the engine thread, never inline.
    using PostFn = std::function<void(std::function<void()> task)>;

    explicit DevToolsCommands(PostFn post) : post_(std::move(post)) {}
    DevToolsCommands(const DevToolsCommands&) = delete;
    DevToolsCommands& operator=(const DevToolsCommands&) = delete;

    struct Command {
        int id = 0;
        std::string text;  // the message to send, as one line of JSON
    };
    // A new command on `session` (empty: the browser session). Text that
    // is not UTF-8 goes out with replacement characters. `reply`, when set,
    // waits for the answer.
    Command Add(const std::string& method, nlohmann::json params, const std::string& session,
                ReplyFn reply);
    // Command `id` could not be sent: its reply is told so, posted.
    void NotSent(int id);
    // A message from Chromium. An answer (it has an integer id) goes to its
    // command's reply at once, if one waits, and true is returned: the
    // message is used up, whether a reply waited or not. False for
    // anything else (an event).
    bool TakeAnswer(const nlohmann::json& message);
    // Chromium went away: every reply still waiting is told so, posted.
    void FailAll();

    size_t Waiting() const { return waiting_.size(); }

private:
    PostFn post_;
    int next_id_ = 1;
    std::map<int, ReplyFn> waiting_;
};

}  // namespace engine
