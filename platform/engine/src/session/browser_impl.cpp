// A browser's API for the client and its life: its window, its page target
// and session, Chromium going away, closing. Session events are routed in
// browser_events.cpp; the work is done by the parts it owns.
#include "session/browser_impl.h"

#include "base/engine_log.h"
#include "session/browser_key_guard.h"
#include "session/browser_notice.h"
#include "session/context_menu_script.h"
#include "session/page_script.h"
#include "session/popup_guard_script.h"
#include "session/popup_widget_script.h"
#include "view/popup_request.h"
#include "win32/wine.h"
#include "win32/text.h"

namespace engine {

// Joins the parts of one browser and drives them through its life. Client commands such as Reload
// and CloseBrowser are posted to the engine thread, holding a reference that keeps the browser
// alive until they run. A page arrives through Attach or AttachTo, then OnTarget, SetUpSession and
// OnSessionReady, which alone marks the session attached; before that, commands for the page are
// dropped. Losing the page goes through OnPageLost and leaves the browser standing, while
// FinishClose ends it for good. Replies come late, so the code checks closing_ and the session's
// state again when they arrive.
BrowserImpl::BrowserImpl(BrowserEngine& engine, int id, CefRefPtr<CefClient> client,
                         const CefBrowserSettings& settings, std::wstring url)
    : engine_(engine),
      id_(id),
      settings_(settings),
      session_(engine, this, std::move(client)),
      frames_(this),
      navigation_(session_, frames_, win32::Narrow(url)),
      hiding_(session_,
              [this](bool hidden) {
                  if (view_) view_->SetHidden(hidden);
                  dialogs_.SetHidden(hidden);
                  // Closed for good: unlike the dialogs and the file chooser, the menu is not told
                  // when the browser is shown again.
                  if (hidden) context_menu_.Close();
                  file_chooser_.SetHidden(hidden);
              }),
      dialogs_(session_, [this] { return native_window_.token(); }),
      context_menu_(session_),
      popups_(session_, frames_, settings_, activation_),
      native_window_(session_, id),
      file_chooser_(session_),
      downloads_(session_),
      fullscreen_(session_,
                  [this](bool frameless) {
                      if (view_) view_->SetFrameless(frameless);
                  }),
      permissions_(session_),
      screenshot_(session_) {
    frames_.MakeMainFrame();
}

BrowserImpl::~BrowserImpl() = default;

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() { return frames_.Main().get(); }

// The cast yields null for another kind of CefBrowser, so an equal identifier alone does not make
// two browsers the same.
bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
    if (!that) return false;
    return that->GetIdentifier() == id_ && dynamic_cast<BrowserImpl*>(that.get()) == this;
}

void BrowserImpl::Reload() {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] {
        // Checked when the task runs, not when the client calls, because the page may come or go
        // in between. Without a page the reload is dropped, not kept for later.
        if (self->session_.attached()) self->session_.Send("Page.reload", nlohmann::json::object());
    });
}

void BrowserImpl::ClearCacheAndReload() {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] {
        if (!self->session_.attached()) return;
        // The reload waits for the cache to be gone: one sent at once could
        // be served from what is being cleared. An ordinary reload: with the
        // cache gone, every resource is fetched anew, and the cache fills
        // again for the next one.
        self->session_.Send(
            "Network.clearBrowserCache", nlohmann::json::object(),
            [self](const nlohmann::json&, const nlohmann::json* error) {
                // A failure is only logged: the client asked for a reload and still gets one.
                if (error != nullptr)
                    Log(L"the cache could not be cleared; the page reloads from it");
                // The page may have been lost while the cache was being cleared.
                if (self->session_.attached())
                    self->session_.Send("Page.reload", nlohmann::json::object());
            });
    });
}

void BrowserImpl::CaptureScreenshot(CefRefPtr<CefScreenshotCallback> callback) {
    if (!callback) return;
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self, callback] { self->screenshot_.Capture(callback); });
}

void BrowserImpl::StopLoad() {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] {
        if (self->session_.attached())
            self->session_.Send("Page.stopLoading", nlohmann::json::object());
    });
}

void BrowserImpl::CloseBrowser(bool force_close) {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self, force_close] {
        // A second close is ignored while the first is under way. When DoClose keeps the browser
        // open, closing_ stays false, so a later call asks the client again.
        if (self->closing_ || self->session_.closed()) return;
        CefRefPtr<CefClient> client = self->session_.client();
        CefRefPtr<CefLifeSpanHandler> life = client ? client->GetLifeSpanHandler() : nullptr;
        // The client may keep the browser open by answering true, unless forced.
        if (!force_close && life && life->DoClose(self)) return;
        self->closing_ = true;
        // Destroying the window leads to OnViewDestroyed, which posts FinishClose. Without a
        // window nothing would call it, so it runs directly.
        if (HWND hwnd = self->hwnd_.load()) {
            ::DestroyWindow(hwnd);
        } else {
            self->FinishClose();
        }
    });
}

void BrowserImpl::SetFocus(bool focus) {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self, focus] {
        // Only gaining focus moves the window focus; losing it just tells the page, through the
        // emulation command below.
        if (focus) {
            if (HWND hwnd = self->hwnd_.load()) ::SetFocus(hwnd);
        }
        if (self->session_.attached())
            self->session_.Send("Emulation.setFocusEmulationEnabled", {{"enabled", focus}});
    });
}

void BrowserImpl::WasHidden(bool hidden) {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self, hidden] {
        if (!self->session_.closed()) self->hiding_.SetHidden(hidden);
    });
}

void BrowserImpl::ExitFullscreen(bool) {
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] {
        if (!self->session_.closed()) self->fullscreen_.Exit();
    });
}

bool BrowserImpl::HasFrame(const std::string& frame_id) {
    if (frame_id.empty() || session_.closed()) return false;
    // In DevTools a page's main frame has the same id as its target, so the target id counts even
    // if the table has no entry under it.
    return frame_id == session_.target_id() || frames_.ById(frame_id, false) != nullptr;
}

void BrowserImpl::OnDownloadWillBegin(const nlohmann::json& params) {
    if (!session_.closed()) downloads_.OnWillBegin(params);
}

bool BrowserImpl::OnDownloadProgress(const nlohmann::json& params) {
    return !session_.closed() && downloads_.OnProgress(params);
}

void BrowserImpl::SetAudioMuted(bool mute) {
    // The flag changes at once, on the caller's thread; the page's sound follows when the posted
    // task runs.
    audio_muted_ = mute;
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self, mute] {
        if (!self->session_.closed()) self->hiding_.SetMuted(mute);
    });
}

void BrowserImpl::SendToPage(const std::string& method, nlohmann::json params) {
    if (session_.attached()) session_.Send(method, std::move(params));
}

void BrowserImpl::SendToPageWithReply(const std::string& method, nlohmann::json params,
                                      ReplyFn reply) {
    // With no attached page the command is dropped and `reply` is never run, so a caller must not
    // wait on it.
    if (session_.attached()) session_.Send(method, std::move(params), std::move(reply));
}

void BrowserImpl::OnViewDestroyed() {
    // Set here and not in the task: until FinishClose runs, it already stops Attach,
    // OnSessionReady and Load.
    closing_ = true;
    // The view is inside its WM_DESTROY; finish outside of it.
    CefRefPtr<BrowserImpl> self(this);
    engine_.Post([self] { self->FinishClose(); });
}

// popups_ was given this same activation_ at construction, so the input time noted here is what it
// sees.
void BrowserImpl::OnPlayerActivation() { activation_.OnInput(engine_.Now()); }

bool BrowserImpl::UseView(std::unique_ptr<BrowserView> view) {
    if (!view) return false;
    view_ = std::move(view);
    if (engine_.Path() == FramePath::kNative) {
        // On the native path both the view and native_window_ are told to expect a surface before
        // the window handle is published in hwnd_.
        view_->ExpectNativeSurface();
        native_window_.OnViewExpectsSurface();
    }
    hwnd_ = view_->GetHWND();
    return true;
}

void BrowserImpl::NotifyCreated() {
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    if (CefRefPtr<CefLifeSpanHandler> life = client->GetLifeSpanHandler())
        life->OnAfterCreated(this);
}

void BrowserImpl::Attach() {
    // A browser has one target at a time; a second Attach does nothing while a target is set.
    if (closing_ || session_.closed() || !session_.target_id().empty()) return;
    CefRefPtr<BrowserImpl> self(this);
    engine_.OpenPageTarget(id_, [self](const std::string& target, const nlohmann::json* error) {
        // The browser may have closed while the target was being opened. The new target then
        // belongs to nobody and must be closed here, or its window would stay.
        if (error || target.empty() || self->closing_ || self->session_.closed()) {
            // A page window nobody shows.
            if (!error && !target.empty())
                self->session_.SendToBrowser("Target.closeTarget", {{"targetId", target}});
            return;
        }
        self->OnTarget(target);
    });
}

bool BrowserImpl::AttachTo(const std::string& target) {
    if (closing_ || session_.closed() || !session_.target_id().empty()) return false;
    OnTarget(target);
    // True means only that the target was taken on; attaching to it is answered later and can
    // still fail.
    return true;
}

void BrowserImpl::OnTarget(const std::string& target) {
    session_.SetTarget(target);
    // Registered before attaching, so a crash of the target is routed here even if no session
    // comes of it.
    engine_.RegisterTarget(target, this);
    frames_.ResetForTarget(target);
    CefRefPtr<BrowserImpl> self(this);
    // With `flatten`, the page's messages share the browser connection and are told apart by
    // session id, which is why the id from the reply must be registered.
    session_.SendToBrowser("Target.attachToTarget", {{"targetId", target}, {"flatten", true}},
                           [self](const nlohmann::json& result, const nlohmann::json* error) {
                               if (error) return;
                               self->session_.SetSession(result.value("sessionId", ""));
                               // The route must exist before SetUpSession: enabling the domains
                               // starts events that would otherwise find no browser.
                               self->engine_.RegisterSession(self->session_.session_id(),
                                                             self.get());
                               self->SetUpSession();
                           });
}

// Sends the whole set-up without waiting between commands. The session is not yet attached, so
// this uses session_.Send directly; SendToPage would drop everything.
void BrowserImpl::SetUpSession() {
    // Shared by all browsers, so the start phase is logged once per process, not once per page.
    static bool first_page = true;
    if (first_page) LogStartPhase(L"first page target attached");
    first_page = false;
    const PageSession& s = session_;
    // A domain's events come only once it is enabled; OnSessionEvent depends on these three.
    s.Send("Page.enable", nlohmann::json::object());
    s.Send("Network.enable", nlohmann::json::object());
    s.Send("Runtime.enable", nlohmann::json::object());
    // Every document request of every frame, redirect hops included, waits
    // for OnBeforeBrowse.
    s.Send("Fetch.enable", {{"patterns", nlohmann::json::array({{{"urlPattern", "*"},
                                                                 {"resourceType", "Document"},
                                                                 {"requestStage", "Request"}}})}});
    // Bound without a context name, so scripts in the page's own world can call them.
    // OnBindingCalled tells the two apart by name.
    s.Send("Runtime.addBinding", {{"name", kTitleBindingName}});
    s.Send("Runtime.addBinding", {{"name", kPopupBindingName}});
    // Only the context-menu guard's own world has its binding.
    s.Send("Runtime.addBinding",
           {{"name", kContextMenuBindingName}, {"executionContextName", kContextMenuWorldName}});
    // The world name must match the binding's executionContextName above, or the guard would not
    // find its binding.
    s.Send("Page.addScriptToEvaluateOnNewDocument",
           {{"source", ContextMenuGuardScript()}, {"worldName", kContextMenuWorldName}});
    // Without a world name this runs in the page's own world, as do the title, popup and sound
    // scripts. Each runs before the document's own scripts.
    s.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", ContextMenuWatchScript()}});
    s.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", TitleWatchScript()}});
    s.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", PopupGuardScript()}});
    // In a world of its own: the page can neither reach it nor stop it.
    s.Send("Page.addScriptToEvaluateOnNewDocument",
           {{"source", BrowserKeyGuardScript()}, {"worldName", kBrowserKeyGuardWorld}});
    s.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", SoundGuardScript()}});
    // The popup widgets' script and binding live in a world of their own,
    // out of the page's reach.
    s.Send("Runtime.addBinding", {{"name", view::kPopupWidgetBinding},
                                  {"executionContextName", view::kPopupWidgetWorld}});
    s.Send("Page.addScriptToEvaluateOnNewDocument",
           {{"source", PopupWidgetScript()}, {"worldName", view::kPopupWidgetWorld}});
    // Only an explicit STATE_DISABLED takes local storage away; the default setting leaves it.
    if (settings_.local_storage == STATE_DISABLED)
        s.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", NoLocalStorageScript()}});
    file_chooser_.SetUp();
    fullscreen_.SetUp();
    permissions_.SetUp();
    CefRefPtr<BrowserImpl> self(this);
    // Commands of one session run in order: this reply means all are done.
    // The view shows the page once it has painted (firstPaint, load).
    s.Send("Page.setLifecycleEventsEnabled", {{"enabled", true}},
           [self](const nlohmann::json&, const nlohmann::json* error) {
               if (!error) self->OnSessionReady();
           });
    // Sent after the lifecycle command, so OnSessionReady does not wait for it, but ahead of the
    // first address, so it applies before that page loads.
    hiding_.OnSessionSetUp();
    // Its first address right behind: the page loads while the set-up is
    // answered.
    navigation_.OnSessionSetUp();
}

void BrowserImpl::OnSessionReady() {
    if (closing_ || session_.closed()) return;
    // Comes before the parts are told, since commands such as SendToPage pass only while the
    // session is attached.
    session_.SetAttached(true);
    if (view_) {
        view_->ShowNotice(std::wstring());
        view_->OnPageAttached();
    }
    hiding_.OnSessionReady();
    native_window_.OnSessionReady(view_.get());
    navigation_.OnSessionReady();
}

// The common end of a page, whether Chromium died or just the session went. It touches neither
// closing_ nor the client, so the browser lives on without a page.
void BrowserImpl::OnPageLost() {
    dialogs_.Close();
    context_menu_.Close();
    file_chooser_.Close();
    fullscreen_.OnPageLost();
    screenshot_.OnPageLost();
    session_.Lose();
    hiding_.OnPageLost();
}

void BrowserImpl::OnChromiumLost(bool for_good) {
    OnPageLost();
    if (view_) {
        view_->OnPageLost();
        // Only a final loss shows the notice and gives up pending loads; after a passing one the
        // browser waits for Chromium to come back.
        if (for_good) view_->ShowNotice(ChromiumUnavailableNotice(win32::RunningUnderWine()));
    }
    // Whatever was about to load cannot.
    if (for_good) navigation_.OnChromiumGone();
}

void BrowserImpl::OnSessionDetached() {
    OnPageLost();
    // Ends the routes made by RegisterTarget and RegisterSession, so late events of the old page
    // no longer reach this browser.
    engine_.Unregister(this);
    if (view_) view_->OnPageLost();
}

void BrowserImpl::OnRendererCrashed(int status) {
    CefRefPtr<CefClient> client = session_.client();
    if (!client) return;
    if (CefRefPtr<CefRequestHandler> handler = client->GetRequestHandler())
        handler->OnRenderProcessTerminated(this, status);
}

// Closes without asking DoClose. Destroying the window also posts a FinishClose through
// OnViewDestroyed; that one finds the session closed and returns. DestroyWindow works only on the
// thread that made the window, so call this there.
void BrowserImpl::CloseNow() {
    closing_ = true;
    if (HWND hwnd = hwnd_.load()) ::DestroyWindow(hwnd);
    FinishClose();
}

void BrowserImpl::FinishClose() {
    if (session_.closed()) return;
    // Marked first, so a call that comes back in from the callbacks below stops at the check
    // above.
    session_.MarkClosed();
    closing_ = true;
    dialogs_.Close();
    context_menu_.Close();
    file_chooser_.Close();
    // The frames and the engine let go of their references further down; without this one the
    // browser could be deleted in the middle of the method.
    CefRefPtr<BrowserImpl> keep(this);
    if (!session_.target_id().empty())
        session_.SendToBrowser("Target.closeTarget", {{"targetId", session_.target_id()}});
    session_.SetAttached(false);
    engine_.Unregister(this);
    // Taken out of the table but held here, so the frames are already invalid when OnBeforeClose
    // runs and yet still exist to be detached after it.
    FrameTable::Frames frames = frames_.TakeAll();
    for (auto& [id, frame] : frames) frame->Invalidate();
    if (CefRefPtr<CefClient> client = session_.client()) {
        if (CefRefPtr<CefLifeSpanHandler> life = client->GetLifeSpanHandler())
            life->OnBeforeClose(this);
    }
    // The frames no longer keep the browser alive, nor the browser its client.
    for (auto& [id, frame] : frames) frame->Detach();
    frames_.Main()->Detach();
    // Kept until OnBeforeClose has returned, as is the client dropped next.
    view_.reset();
    session_.DropClient();
    // Last, because the engine gives up its hold on the browser here; `keep` carries it to the end
    // of the method.
    engine_.RemoveBrowser(this);
}

void BrowserImpl::Load(CefRefPtr<FrameImpl> frame, const FrameImpl::LoadRequest& request) {
    // An unattached session is no reason to refuse: navigation_ takes the request even before the
    // page is there.
    if (closing_ || session_.closed()) return;
    navigation_.Load(frame, request);
}

}  // namespace engine
