/*
 * Matches DevTools answers to the commands that asked for them by a running id. Add stores the
 * reply before the text is handed out for sending; the entry then leaves waiting_ through
 * TakeAnswer, NotSent or FailAll, whichever comes first, so a reply runs at most once.
 */
#include "session/devtools_commands.h"

namespace engine {

DevToolsCommands::Command DevToolsCommands::Add(const std::string& method, nlohmann::json params,
                                                const std::string& session, ReplyFn reply) {
    const int id = next_id_++;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    if (reply) waiting_[id] = std::move(reply);
    return {id, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

void DevToolsCommands::NotSent(int id) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return;
    ReplyFn reply = std::move(it->second);
    waiting_.erase(it);
    // Static because the posted task runs after this call has returned and passes a pointer to it.
    static const nlohmann::json kNotSent = {{"message", "not connected to Chromium"}};
    post_([reply = std::move(reply)] { reply(nlohmann::json::object(), &kNotSent); });
}

bool DevToolsCommands::TakeAnswer(const nlohmann::json& message) {
    if (!message.is_object()) return false;
    auto id_it = message.find("id");
    if (id_it == message.end() || !id_it->is_number_integer()) return false;
    auto it = waiting_.find(id_it->get<int>());
    if (it == waiting_.end()) return true;
    // Taken out of the map before it runs, so a reply that adds commands or fails them all cannot
    // disturb this entry.
    ReplyFn reply = std::move(it->second);
    waiting_.erase(it);
    static const nlohmann::json kEmpty = nlohmann::json::object();
    auto result = message.find("result");
    auto error = message.find("error");
    reply(result != message.end() ? *result : kEmpty, error != message.end() ? &*error : nullptr);
    return true;
}

void DevToolsCommands::FailAll() {
    std::map<int, ReplyFn> waiting;
    waiting.swap(waiting_);
    static const nlohmann::json kGone = {{"message", "Chromium is not available"}};
    for (auto& [id, reply] : waiting) {
        post_([reply = std::move(reply)] { reply(nlohmann::json::object(), &kGone); });
    }
}

}  // namespace engine
