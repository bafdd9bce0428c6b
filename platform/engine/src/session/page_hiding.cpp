#include "session/page_hiding.h"

#include "base/engine_log.h"
#include "session/page_script.h"

namespace engine {

PageHiding::PageHiding(PageSession& session, std::function<void(bool hidden)> windows_follow)
    : session_(session), windows_follow_(std::move(windows_follow)) {}

void PageHiding::SetHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    Apply();
}

void PageHiding::SetMuted(bool muted) {
    if (muted_ == muted) return;
    const bool was_silent = Silent();
    muted_ = muted;
    if (session_.attached() && Silent() != was_silent) ApplySound(Silent());
}

void PageHiding::OnSessionSetUp() {
    mute_on_new_doc_.clear();
    mute_requested_ = false;
    sound_silenced_ = false;  // a new page session starts with its sound
    ++mute_request_;          // answers for the old session do not count
    // A browser muted or hidden before its page came: the script that keeps
    // new documents silent is asked for now, before the page's first
    // navigation is (commands of one session run in order, and its answer
    // comes after the session is ready).
    if (Silent()) ApplySound(true);
}

void PageHiding::OnSessionReady() {
    CefRefPtr<CefBrowser> keep = session_.browser();
    const std::string target = session_.target_id();
    session_.SendToBrowser(
        "Browser.getWindowForTarget", {{"targetId", target}},
        [this, keep, target](const nlohmann::json& result, const nlohmann::json* error) {
            if (error || session_.target_id() != target || !session_.attached()) return;
            window_id_ = result.value("windowId", 0);
            // Hidden before the page came (or came back).
            if (hidden_) Apply();
        });
}

void PageHiding::Apply() {
    if (windows_follow_) windows_follow_(hidden_);
    if (!session_.attached()) return;
    // Sound first when hiding and last when showing: nothing is heard of a
    // page the player cannot see.
    if (hidden_) {
        ApplySound(true);
        ApplyWindowState();
        GiveMemoryBack();
        return;
    }
    ApplyWindowState();
    ApplySound(Silent());
}

void PageHiding::ApplySound(bool silent) {
    if (silent) {
        // Told again on every hide: a page that restored its own sound
        // while shown is silenced anew.
        session_.Send("Runtime.evaluate",
                      {{"expression", SoundMutedExpression(true)}, {"silent", true}});
        sound_silenced_ = true;
        KeepNewDocumentsSilent();
        return;
    }
    if (!mute_on_new_doc_.empty()) {
        session_.Send("Page.removeScriptToEvaluateOnNewDocument",
                      {{"identifier", mute_on_new_doc_}});
        mute_on_new_doc_.clear();
    }
    if (!sound_silenced_) return;
    sound_silenced_ = false;
    session_.Send("Runtime.evaluate",
                  {{"expression", SoundMutedExpression(false)}, {"silent", true}});
}

void PageHiding::KeepNewDocumentsSilent() {
    if (!mute_on_new_doc_.empty() || mute_requested_) return;
    // A document that loads while silent starts silent. An answer that
    // comes after the sound came back (or was taken anew) removes its
    // script at once.
    CefRefPtr<CefBrowser> keep = session_.browser();
    const int request = ++mute_request_;
    mute_requested_ = true;
    session_.Send(
        "Page.addScriptToEvaluateOnNewDocument", {{"source", SoundMutedExpression(true)}},
        [this, keep, request](const nlohmann::json& result, const nlohmann::json* error) {
            if (request != mute_request_) return;
            mute_requested_ = false;
            const std::string id = result.value("identifier", "");
            if (error || id.empty() || !session_.attached()) return;
            if (Silent()) {
                mute_on_new_doc_ = id;
            } else {
                session_.Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}});
            }
        });
}

void PageHiding::GiveMemoryBack() {
    // The player will not see the page for a while: what Chromium keeps
    // only to be quick (caches, decoded images, the heap's garbage) can go.
    // Moderate, not critical: a critical signal lets Chromium discard whole
    // hidden pages, the game's with its state. Once per hiding (SetHidden
    // changes only on a change).
    session_.Send("HeapProfiler.collectGarbage", nlohmann::json::object());
    session_.Send("Memory.simulatePressureNotification", {{"level", "moderate"}});
}

void PageHiding::ApplyWindowState() {
    if (!window_id_) return;  // OnSessionReady applies it once the window is known
    // A page in the client's window is hidden by its view (the X helper
    // marks its window hidden); its window has no window manager to
    // minimise it.
    if (session_.engine().Path() == FramePath::kNative) return;
    session_.SendToBrowser(
        "Browser.setWindowBounds",
        {{"windowId", window_id_}, {"bounds", {{"windowState", hidden_ ? "minimized" : "normal"}}}},
        [](const nlohmann::json&, const nlohmann::json* error) {
            if (error) LogUtf8("cannot change the page window's state: " + error->dump());
        });
}

}  // namespace engine
