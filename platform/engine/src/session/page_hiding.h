// Hiding a browser's page: WasHidden(true) makes it behave as in a
// minimised browser window (hidden to the page, no animation frames, timers
// throttled, network going on) and silences its sound, a document that
// loads meanwhile included, and asks Chromium to give back the memory it
// can do without (a moderate memory-pressure signal, a garbage collection
// of the page's heap: no page state goes); WasHidden(false) brings the
// page and its sound back. Muting (SetAudioMuted) silences the sound
// alone; the sound comes back only when the page is neither hidden nor
// muted. The browser's own windows (its view, its dialog) follow through
// the callback it gives. Engine thread only.
#pragma once

#include <functional>
#include <string>

#include "session/page_session.h"

namespace engine {

class PageHiding {
public:
    // `windows_follow` hides or shows the browser's windows; it runs on
    // every change, and again once the page's window is known.
    PageHiding(PageSession& session, std::function<void(bool hidden)> windows_follow);
    PageHiding(const PageHiding&) = delete;
    PageHiding& operator=(const PageHiding&) = delete;

    bool hidden() const { return hidden_; }
    // What the client asked last; nothing happens when it is no change.
    void SetHidden(bool hidden);
    bool muted() const { return muted_; }
    void SetMuted(bool muted);
    // A page session is being set up, before its first navigation: a page
    // muted or hidden before it came is kept silent from its first document.
    void OnSessionSetUp();
    // A page session is ready: the page's window is looked up, and a page
    // hidden before it came is hidden as soon as it is known.
    void OnSessionReady();
    // The page is gone: its window no longer counts.
    void OnPageLost() { window_id_ = 0; }

private:
    bool Silent() const { return hidden_ || muted_; }
    void Apply();
    void ApplySound(bool silent);
    void KeepNewDocumentsSilent();
    void ApplyWindowState();
    void GiveMemoryBack();

    PageSession& session_;
    std::function<void(bool)> windows_follow_;
    bool hidden_ = false;
    bool muted_ = false;
    bool sound_silenced_ = false;  // what the page was last told
    int window_id_ = 0;            // the page's own Chromium window
    std::string mute_on_new_doc_;  // the silencing script's id while hidden
    int mute_request_ = 0;         // the newest request for that script
    bool mute_requested_ = false;  // its answer is still to come
};

}  // namespace engine
