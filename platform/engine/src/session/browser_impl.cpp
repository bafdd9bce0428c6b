// A browser: its API for the client, its window, its page target and the
// loads the client asks for. Session events are in browser_events.cpp.
#include "session/browser_impl.h"

#include <atomic>

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "session/browser_notice.h"
#include "session/engine_core.h"
#include "session/net_errors.h"
#include "session/page_script.h"
#include "win32/wine.h"
#include "win32/text.h"

namespace engine {

namespace {

constexpr size_t kMaxReportedErrors = 64;
constexpr DWORD kErrorCommitWaitMs = 1500;

std::atomic<int64_t> g_next_frame_number{1};

}  // namespace

BrowserImpl::BrowserImpl(int id, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                         std::wstring url)
    : id_(id), client_(std::move(client)), settings_(settings) {
    pending_url_ = win32::Narrow(url);
    main_frame_ = new FrameImpl(this, g_next_frame_number++, true, std::string());
}

BrowserImpl::~BrowserImpl() = default;

CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    return main_frame_.get();
}

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
    if (!that) return false;
    return that->GetIdentifier() == id_ && dynamic_cast<BrowserImpl*>(that.get()) == this;
}

void BrowserImpl::Reload() {
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self] {
        if (self->attached_)
            Engine::Get().Send("Page.reload", nlohmann::json::object(), self->session_id_);
    });
}

void BrowserImpl::StopLoad() {
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self] {
        if (self->attached_)
            Engine::Get().Send("Page.stopLoading", nlohmann::json::object(), self->session_id_);
    });
}

void BrowserImpl::CloseBrowser(bool force_close) {
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self, force_close] {
        if (self->closing_ || self->closed_) return;
        CefRefPtr<CefLifeSpanHandler> life =
            self->client_ ? self->client_->GetLifeSpanHandler() : nullptr;
        // The client may keep the browser open by answering true, unless forced.
        if (!force_close && life && life->DoClose(self)) return;
        self->closing_ = true;
        if (HWND hwnd = self->hwnd_.load()) {
            ::DestroyWindow(hwnd);
        } else {
            self->FinishClose();
        }
    });
}

void BrowserImpl::SetFocus(bool focus) {
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self, focus] {
        if (focus) {
            if (HWND hwnd = self->hwnd_.load()) ::SetFocus(hwnd);
        }
        if (self->attached_)
            Engine::Get().Send("Emulation.setFocusEmulationEnabled", {{"enabled", focus}},
                               self->session_id_);
    });
}

void BrowserImpl::SendToPage(const std::string& method, nlohmann::json params) {
    if (!attached_) return;
    Engine::Get().Send(method, std::move(params), session_id_);
}

void BrowserImpl::SendToPageWithReply(
    const std::string& method, nlohmann::json params,
    std::function<void(const nlohmann::json&, const nlohmann::json*)> reply) {
    if (!attached_) return;
    Engine::Get().Send(method, std::move(params), session_id_, std::move(reply));
}

void BrowserImpl::OnViewDestroyed() {
    closing_ = true;
    // The view is inside its WM_DESTROY; finish outside of it.
    CefRefPtr<BrowserImpl> self(this);
    PostEngineTask([self] { self->FinishClose(); });
}

bool BrowserImpl::CreateView(const CefWindowInfo& info) {
    view_ = BrowserView::Create(info, this);
    if (!view_) return false;
    if (Engine::Get().Path() == FramePath::kNative) view_->ExpectNativeSurface();
    hwnd_ = view_->GetHWND();
    return true;
}

void BrowserImpl::NotifyCreated() {
    if (!client_) return;
    if (CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler())
        life->OnAfterCreated(this);
}

void BrowserImpl::Attach() {
    if (closing_ || closed_ || !target_id_.empty()) return;
    CefRefPtr<BrowserImpl> self(this);
    Engine::Get().OpenPageTarget(
        id_, [self](const std::string& target, const nlohmann::json* error) {
            if (error || target.empty() || self->closing_ || self->closed_) {
                if (!error && !target.empty())
                    Engine::Get().Send("Target.closeTarget", {{"targetId", target}}, "");
                return;
            }
            self->target_id_ = target;
            Engine::Get().RegisterTarget(self->target_id_, self.get());
            {
                std::lock_guard<std::mutex> lock(self->frames_mutex_);
                self->frames_.clear();
                self->main_frame_->SetChromiumId(self->target_id_);
                self->frames_[self->target_id_] = self->main_frame_;
            }
            Engine::Get().Send("Target.attachToTarget",
                               {{"targetId", self->target_id_}, {"flatten", true}}, "",
                               [self](const nlohmann::json& result, const nlohmann::json* error) {
                                   if (error) return;
                                   self->session_id_ = result.value("sessionId", "");
                                   Engine::Get().RegisterSession(self->session_id_, self.get());
                                   self->SetUpSession();
                               });
        });
}

void BrowserImpl::SetUpSession() {
    Engine& e = Engine::Get();
    const std::string& s = session_id_;
    e.Send("Page.enable", nlohmann::json::object(), s);
    e.Send("Network.enable", nlohmann::json::object(), s);
    e.Send("Runtime.enable", nlohmann::json::object(), s);
    // Every document request of every frame, redirect hops included, waits
    // for OnBeforeBrowse.
    e.Send(
        "Fetch.enable",
        {{"patterns",
          nlohmann::json::array(
              {{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}},
        s);
    e.Send("Runtime.addBinding", {{"name", kTitleBindingName}}, s);
    e.Send("Runtime.addBinding", {{"name", kPopupBindingName}}, s);
    e.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", TitleWatchScript()}}, s);
    e.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", PopupGuardScript()}}, s);
    e.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", BrowserKeyGuardScript()}}, s);
    e.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", SoundGuardScript()}}, s);
    if (settings_.local_storage == STATE_DISABLED)
        e.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", NoLocalStorageScript()}}, s);
    CefRefPtr<BrowserImpl> self(this);
    // Commands of one session run in order: this reply means all are done.
    // The view shows the page once it has painted (firstPaint, load).
    e.Send("Page.setLifecycleEventsEnabled", {{"enabled", true}}, s,
           [self](const nlohmann::json&, const nlohmann::json* error) {
               if (!error) self->OnSessionReady();
           });
}

void BrowserImpl::OnSessionReady() {
    if (closing_ || closed_) return;
    attached_ = true;
    mute_on_new_doc_.clear();
    mute_requested_ = false;
    ++mute_request_;  // answers for the old session do not count
    if (view_) {
        view_->ShowNotice(std::wstring());
        view_->OnPageAttached();
    }
    LearnWindow();
    SetUpNativeWindow();
    std::string url = pending_url_.empty() ? last_url_ : pending_url_;
    pending_url_.clear();
    if (!url.empty()) Navigate(main_frame_, url);
}

void BrowserImpl::OnChromiumLost(bool for_good) {
    CloseDialog();
    attached_ = false;
    window_id_ = 0;
    target_id_.clear();
    session_id_.clear();
    if (view_) {
        view_->OnPageLost();
        if (for_good) view_->ShowNotice(ChromiumUnavailableNotice(win32::RunningUnderWine()));
    }
    if (!for_good) return;
    // Whatever was about to load cannot.
    std::string url = pending_url_;
    pending_url_.clear();
    if (!url.empty()) ReportLoadError(main_frame_, "net::ERR_FAILED", url, std::string());
}

void BrowserImpl::OnSessionDetached() {
    CloseDialog();
    attached_ = false;
    window_id_ = 0;
    Engine::Get().Unregister(this);
    session_id_.clear();
    target_id_.clear();
    if (view_) view_->OnPageLost();
}

void BrowserImpl::OnRendererCrashed(int status) {
    if (!client_) return;
    if (CefRefPtr<CefRequestHandler> handler = client_->GetRequestHandler())
        handler->OnRenderProcessTerminated(this, status);
}

void BrowserImpl::CloseNow() {
    closing_ = true;
    if (HWND hwnd = hwnd_.load()) ::DestroyWindow(hwnd);
    FinishClose();
}

void BrowserImpl::FinishClose() {
    if (closed_) return;
    closed_ = true;
    closing_ = true;
    CloseDialog();
    CefRefPtr<BrowserImpl> keep(this);
    if (!target_id_.empty())
        Engine::Get().Send("Target.closeTarget", {{"targetId", target_id_}}, "");
    attached_ = false;
    Engine::Get().Unregister(this);
    std::map<std::string, CefRefPtr<FrameImpl>> frames;
    {
        std::lock_guard<std::mutex> lock(frames_mutex_);
        frames.swap(frames_);
    }
    for (auto& [id, frame] : frames) frame->Invalidate();
    if (client_) {
        if (CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler())
            life->OnBeforeClose(this);
    }
    // The frames no longer keep the browser alive, nor the browser its client.
    for (auto& [id, frame] : frames) frame->Detach();
    main_frame_->Detach();
    view_.reset();
    client_ = nullptr;
    Engine::Get().RemoveBrowser(this);
}

void BrowserImpl::Load(CefRefPtr<FrameImpl> frame, const FrameImpl::LoadRequest& request) {
    if (closing_ || closed_) return;
    if (request.is_html) {
        SetDocument(frame, request.text);
        return;
    }
    if (!attached_) {
        if (Engine::Get().State() == ChromiumState::kUnavailable) {
            ReportLoadError(frame, "net::ERR_FAILED", request.text, std::string());
        } else if (frame->IsMain()) {
            pending_url_ = request.text;
        }
        return;
    }
    Navigate(frame, request.text);
}

void BrowserImpl::Navigate(CefRefPtr<FrameImpl> frame, const std::string& url) {
    nlohmann::json params = {{"url", url}};
    if (!frame->IsMain()) params["frameId"] = frame->ChromiumId();
    if (frame->IsMain()) last_url_ = url;
    CefRefPtr<BrowserImpl> self(this);
    Engine::Get().Send(
        "Page.navigate", std::move(params), session_id_,
        [self, frame, url](const nlohmann::json& result, const nlohmann::json* error) {
            if (error) {
                LogUtf8("navigation to " + url + " not started: " + error->dump());
                return;
            }
            const std::string text = result.value("errorText", "");
            if (!text.empty())
                self->ReportLoadError(frame, text, url, result.value("loaderId", ""));
        });
}

void BrowserImpl::SetDocument(CefRefPtr<FrameImpl> frame, const std::string& html) {
    if (!attached_) return;
    if (frame->error_commit_expected_at &&
        ::GetTickCount64() - frame->error_commit_expected_at < kErrorCommitWaitMs) {
        // Chromium is about to commit its own error page in this frame,
        // which would replace this text; apply it after that commit.
        const bool first = !frame->has_deferred_html;
        frame->deferred_html = html;
        frame->has_deferred_html = true;
        if (first) {
            CefRefPtr<BrowserImpl> self(this);
            PostEngineTaskDelayed(
                [self, frame] {
                    if (!frame->has_deferred_html) return;
                    frame->error_commit_expected_at = 0;
                    frame->has_deferred_html = false;
                    self->SetDocument(frame, std::move(frame->deferred_html));
                },
                kErrorCommitWaitMs);
        }
        return;
    }
    Engine::Get().Send("Page.setDocumentContent",
                       {{"frameId", frame->ChromiumId()}, {"html", html}}, session_id_,
                       [](const nlohmann::json&, const nlohmann::json* error) {
                           if (error) LogUtf8("LoadString failed: " + error->dump());
                       });
}

void BrowserImpl::ReportLoadError(CefRefPtr<FrameImpl> frame, const std::string& error_text,
                                  const std::string& url, const std::string& key) {
    if (!key.empty()) {
        for (const std::string& k : reported_errors_) {
            if (k == key) return;
        }
        reported_errors_.push_back(key);
        if (reported_errors_.size() > kMaxReportedErrors) reported_errors_.pop_front();
    }
    const int code = NetErrorNumber(error_text);
    if (code != ERR_ABORTED && attached_) frame->error_commit_expected_at = ::GetTickCount64();
    if (!client_) return;
    CefRefPtr<CefLoadHandler> handler = client_->GetLoadHandler();
    if (!handler) return;
    handler->OnLoadError(this, frame, static_cast<cef_errorcode_t>(code),
                         CefString(NetErrorName(error_text)), CefString(url));
}

CefRefPtr<FrameImpl> BrowserImpl::FrameById(const std::string& chromium_id, bool create) {
    std::lock_guard<std::mutex> lock(frames_mutex_);
    if (chromium_id.empty() || chromium_id == target_id_) return main_frame_;
    auto it = frames_.find(chromium_id);
    if (it != frames_.end()) return it->second;
    if (!create) return nullptr;
    CefRefPtr<FrameImpl> frame = new FrameImpl(this, g_next_frame_number++, false, chromium_id);
    frames_[chromium_id] = frame;
    return frame;
}

}  // namespace engine
