// The engine as a browser sees it (BrowserEngine), played by the test: a
// DevTools peer that records every command, answers the ones the test
// picks, and hands the page session's events to the browser registered for
// it; the engine thread's queue and clock, run and moved by the test; the
// page windows and dialogs the browser opens, recorded.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/browser_engine.h"

namespace browser_test {

using nlohmann::json;

// A page dialog the browser opened, as the player would see it.
struct FakeDialog {
    engine::view::ScriptDialogRequest request;
    HWND owner = nullptr;
    engine::DialogAnswerFn on_answer;
    bool hidden = false;
    bool closed = false;  // the browser let go of it
};

// What a page window handed to the view was made of.
struct FakeSurfaceMade {
    std::string token;
    SIZE size{};
    engine::FrameInsets insets;
};

class FakePeer final : public engine::BrowserEngine {
public:
    struct Command {
        std::string method;
        json params;
        std::string session;  // empty: the browser session
        engine::ReplyFn reply;
        bool answered = false;
    };

    // BrowserEngine.
    void Send(const std::string& method, json params, const std::string& session,
              engine::ReplyFn reply) override;
    void Post(std::function<void()> task) override { posted_.push_back(std::move(task)); }
    void PostDelayed(std::function<void()> task, DWORD delay_ms) override;
    ULONGLONG Now() const override { return now_; }
    engine::FramePath Path() const override { return path; }
    engine::ChromiumState State() const override { return state; }
    void OpenPageTarget(int browser_id, engine::TargetFn done) override;
    void RegisterSession(const std::string& session, engine::BrowserImpl* browser) override;
    void RegisterTarget(const std::string& target, engine::BrowserImpl* browser) override;
    void Unregister(engine::BrowserImpl* browser) override;
    void RemoveBrowser(engine::BrowserImpl* browser) override { removed.push_back(browser); }
    std::unique_ptr<engine::NativeSurface> MakeNativeSurface(
        const std::string& token, SIZE size, const engine::FrameInsets& insets,
        std::function<void(engine::SurfaceState)> on_state) override;
    std::unique_ptr<engine::ShownDialog> ShowDialog(HWND owner,
                                                    engine::view::ScriptDialogRequest request,
                                                    engine::DialogAnswerFn on_answer) override;
    void CoverPageWindow(const std::string& token, bool covered,
                         std::function<void()> done) override {
        covers.push_back({token, covered, std::move(done)});
    }

    // The commands sent, oldest first; those named `method`.
    const std::vector<Command>& Sent() const { return sent_; }
    std::vector<Command> Sent(const std::string& method) const;
    // The methods sent from the `from`th command on, in order.
    std::vector<std::string> Methods(size_t from = 0) const;
    size_t Count() const { return sent_.size(); }

    // Answers the oldest unanswered command named `method` that waits for a
    // reply; fails the test (false) when there is none.
    bool Answer(const std::string& method, const json& result = json::object());
    bool Fail(const std::string& method, const json& error = {{"message", "refused"}});
    // Answers the oldest OpenPageTarget with `target`.
    bool OpenTarget(const std::string& target);

    // A page session event, as Chromium sends it, to the browser of `session`.
    void Feed(const std::string& session, const std::string& method, const json& params);

    // Runs what is posted, and what that posts, until nothing is left.
    void RunPosted();
    // Moves the clock on, running delayed tasks as they come due.
    void Advance(DWORD ms);
    size_t DelayedCount() const { return delayed_.size(); }

    // The dialogs shown, oldest first; ShowDialog fails while set.
    std::vector<std::shared_ptr<FakeDialog>> dialogs;
    bool dialogs_fail = false;
    std::vector<FakeSurfaceMade> surfaces;
    // Each cover and uncover of a page window asked for; the test runs
    // `done` when the helper would have answered.
    struct CoverCall {
        std::string token;
        bool covered;
        std::function<void()> done;
    };
    std::vector<CoverCall> covers;

    engine::FramePath path = engine::FramePath::kScreencast;
    engine::ChromiumState state = engine::ChromiumState::kStarting;
    std::map<std::string, engine::BrowserImpl*> sessions, targets;
    std::vector<engine::BrowserImpl*> removed;
    std::vector<int> target_requests;  // browser ids

    // Lets go of every reply and task kept (and with them the browser).
    void Clear();

private:
    bool Reply(const std::string& method, const json& result, const json* error);

    std::vector<Command> sent_;
    std::vector<std::function<void()>> posted_;
    struct Delayed {
        ULONGLONG due;
        std::function<void()> task;
    };
    std::vector<Delayed> delayed_;
    std::vector<engine::TargetFn> open_targets_;
    ULONGLONG now_ = 1000000;
};

}  // namespace browser_test
