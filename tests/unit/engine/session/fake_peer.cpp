/*
 * Stands in for the engine without a real Chromium, real windows or real time. What the browser
 * sends, posts or asks to open is stored, and nothing runs until the test calls Answer, Fail,
 * OpenTarget, RunPosted or Advance. Stored callbacks may call back into the peer and grow its
 * lists, so each is taken out or copied before it runs. For dialogs and menus the test and the
 * browser's handle share one record, through which the test sees what the browser did.
 */
#include "fake_peer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "session/browser_impl.h"
#include "win32/log.h"

namespace browser_test {

namespace {

class FakeSurface final : public engine::NativeSurface {
public:
    void SetBackground(COLORREF) override {}
    void Place(HWND, bool) override {}
    void Release() override {}
    void SetFrameless(bool) override {}
};

// The browser owns this handle, while the test keeps the shared record. Destroying the handle is
// how the browser closes the dialog, and the record outlives it to show that.
class ShownFakeDialog final : public engine::ShownDialog {
public:
    explicit ShownFakeDialog(std::shared_ptr<FakeDialog> dialog) : dialog_(std::move(dialog)) {}
    ~ShownFakeDialog() override { dialog_->closed = true; }
    void SetHidden(bool hidden) override { dialog_->hidden = hidden; }

private:
    std::shared_ptr<FakeDialog> dialog_;
};

class ShownFakeMenu final : public engine::ShownMenu {
public:
    explicit ShownFakeMenu(std::shared_ptr<FakeMenu> menu) : menu_(std::move(menu)) {}
    ~ShownFakeMenu() override { menu_->closed = true; }

private:
    std::shared_ptr<FakeMenu> menu_;
};

class ShownFakeFileDialog final : public engine::ShownDialog {
public:
    explicit ShownFakeFileDialog(std::shared_ptr<FakeFileDialog> dialog)
        : dialog_(std::move(dialog)) {}
    ~ShownFakeFileDialog() override { dialog_->closed = true; }
    void SetHidden(bool hidden) override { dialog_->hidden = hidden; }

private:
    std::shared_ptr<FakeFileDialog> dialog_;
};

}  // namespace

void FakePeer::Send(const std::string& method, json params, const std::string& session,
                    engine::ReplyFn reply) {
    sent_.push_back({method, std::move(params), session, std::move(reply)});
}

void FakePeer::PostDelayed(std::function<void()> task, DWORD delay_ms) {
    delayed_.push_back({now_ + delay_ms, std::move(task)});
}

void FakePeer::OpenPageTarget(int browser_id, engine::TargetFn done) {
    target_requests.push_back(browser_id);
    open_targets_.push_back(std::move(done));
}

void FakePeer::RegisterSession(const std::string& session, engine::BrowserImpl* browser) {
    sessions[session] = browser;
}

void FakePeer::RegisterTarget(const std::string& target, engine::BrowserImpl* browser) {
    targets[target] = browser;
}

void FakePeer::Unregister(engine::BrowserImpl* browser) {
    for (auto* map : {&sessions, &targets}) {
        for (auto it = map->begin(); it != map->end();)
            it = it->second == browser ? map->erase(it) : std::next(it);
    }
}

std::unique_ptr<engine::NativeSurface> FakePeer::MakeNativeSurface(
    const std::string& token, SIZE size, const engine::FrameInsets& insets,
    std::function<void(engine::SurfaceState)>) {
    // The state callback is left unnamed and dropped, so a fake surface never reports a state.
    surfaces.push_back({token, size, insets});
    return std::make_unique<FakeSurface>();
}

std::unique_ptr<engine::ShownDialog> FakePeer::ShowDialog(HWND owner,
                                                          engine::view::ScriptDialogRequest request,
                                                          engine::DialogAnswerFn on_answer) {
    // Tested before anything is recorded: a failed dialog leaves no entry in dialogs, and its
    // on_answer is never called.
    if (dialogs_fail) return nullptr;
    auto dialog = std::make_shared<FakeDialog>();
    dialog->request = std::move(request);
    dialog->owner = owner;
    dialog->on_answer = std::move(on_answer);
    dialogs.push_back(dialog);
    return std::make_unique<ShownFakeDialog>(dialog);
}

std::unique_ptr<engine::ShownMenu> FakePeer::ShowContextMenu(
    HWND owner, POINT at, std::vector<engine::view::MenuItem> items,
    engine::MenuChoiceFn on_choice) {
    if (menus_fail) return nullptr;
    auto menu = std::make_shared<FakeMenu>();
    menu->owner = owner;
    menu->at = at;
    menu->items = std::move(items);
    menu->on_choice = std::move(on_choice);
    menus.push_back(menu);
    return std::make_unique<ShownFakeMenu>(menu);
}

std::unique_ptr<engine::ShownDialog> FakePeer::ShowFileDialog(
    HWND owner, engine::view::FileDialogRequest request, engine::FileAnswerFn on_answer) {
    if (dialogs_fail) return nullptr;
    auto dialog = std::make_shared<FakeFileDialog>();
    dialog->request = std::move(request);
    dialog->owner = owner;
    dialog->on_answer = std::move(on_answer);
    file_dialogs.push_back(dialog);
    return std::make_unique<ShownFakeFileDialog>(dialog);
}

std::string FakePeer::ChromiumFilePath(const std::wstring& windows_path) const {
    if (windows_path.find(L"nowhere") != std::wstring::npos) return {};
    std::string out = win32::Narrow(windows_path);
    // For example, C:\games\a.txt becomes /drive_c/games/a.txt. A path without the C: prefix only
    // has its slashes turned.
    if (out.rfind("C:", 0) == 0) out = "/drive_c" + out.substr(2);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::wstring FakePeer::WindowsFilePath(const std::string& chromium_path) const {
    std::string out = chromium_path;
    if (out.rfind("/drive_c", 0) == 0) out = "C:" + out.substr(8);
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return win32::Widen(out);
}

std::vector<FakePeer::Command> FakePeer::Sent(const std::string& method) const {
    std::vector<Command> out;
    for (const Command& c : sent_) {
        if (c.method == method) out.push_back(c);
    }
    return out;
}

std::vector<std::string> FakePeer::Methods(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < sent_.size(); ++i) out.push_back(sent_[i].method);
    return out;
}

bool FakePeer::Answer(const std::string& method, const json& result) {
    return Reply(method, result, nullptr);
}

bool FakePeer::Fail(const std::string& method, const json& error) {
    return Reply(method, json::object(), &error);
}

bool FakePeer::Reply(const std::string& method, const json& result, const json* error) {
    for (size_t i = 0; i < sent_.size(); ++i) {
        // Commands sent without a reply callback are skipped, so they stay unanswered and never
        // block a later one of the same name.
        if (sent_[i].method != method || sent_[i].answered || !sent_[i].reply) continue;
        // Marked before the callback runs, so an Answer made from inside it moves on to the next
        // command.
        sent_[i].answered = true;
        // A copy: the reply may send more, which grows the record.
        engine::ReplyFn reply = sent_[i].reply;
        reply(result, error);
        return true;
    }
    ADD_FAILURE() << "no unanswered " << method << " waits for a reply";
    return false;
}

bool FakePeer::OpenTarget(const std::string& target) {
    if (open_targets_.empty()) {
        ADD_FAILURE() << "no page target was asked for";
        return false;
    }
    // Taken off the queue before the call, since done may ask for another target and grow the
    // vector.
    engine::TargetFn done = std::move(open_targets_.front());
    open_targets_.erase(open_targets_.begin());
    done(target, nullptr);
    return true;
}

void FakePeer::Feed(const std::string& session, const std::string& method, const json& params) {
    auto it = sessions.find(session);
    if (it == sessions.end()) return;  // as the engine: nobody hears it
    // Holds a reference for the length of the call, so the browser survives an event that makes
    // others let go of it.
    CefRefPtr<engine::BrowserImpl> keep(it->second);
    keep->OnSessionEvent(method, params);
}

void FakePeer::RunPosted() {
    while (!posted_.empty()) {
        std::vector<std::function<void()>> now;
        // Tasks posted while this batch runs land in the emptied posted_ and run in the next
        // round, after the whole batch. A task that keeps posting itself would never let the loop
        // end.
        now.swap(posted_);
        for (auto& task : now) task();
    }
}

void FakePeer::Advance(DWORD ms) {
    const ULONGLONG until = now_ + ms;
    for (;;) {
        // Of tasks due at the same moment, min_element picks the first queued, so they run in
        // posting order.
        auto next =
            std::min_element(delayed_.begin(), delayed_.end(),
                             [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
        if (next == delayed_.end() || next->due > until) break;
        // The task sees the clock at its own due time. In Advance(100) from 1000, a task due at
        // 1030 that posts another with a delay of 50 makes it due at 1080, so that one runs too.
        now_ = next->due;
        std::function<void()> task = std::move(next->task);
        // Erased before it runs, as the task may queue more and invalidate the iterator.
        delayed_.erase(next);
        task();
        RunPosted();
    }
    now_ = until;
}

void FakePeer::Clear() {
    // The lists are swapped into locals, so what the callbacks hold is destroyed only on return,
    // when the members are already empty. A destructor that calls back into the peer then does not
    // touch a list being cleared.
    std::vector<Command> sent;
    sent.swap(sent_);
    std::vector<std::function<void()>> posted;
    posted.swap(posted_);
    std::vector<Delayed> delayed;
    delayed.swap(delayed_);
    std::vector<engine::TargetFn> open;
    open.swap(open_targets_);
    for (auto& d : dialogs) d->on_answer = nullptr;
    for (auto& m : menus) m->on_choice = nullptr;
    for (auto& d : file_dialogs) d->on_answer = nullptr;
}

}  // namespace browser_test
