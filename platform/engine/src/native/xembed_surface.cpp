#include "native/xembed_surface.h"

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "native/xembed_host.h"
#include "native/xembed_link.h"

namespace engine {

namespace {

// The page's window is there by the time its session is (it is made with
// the target); past this the page is painted from its screencast instead.
constexpr DWORD kEmbedTimeoutMs = 4000;
// Wine destroys the top-level's X window right after the view is gone.
constexpr DWORD kReleaseWaitMs = 500;
// A page's window goes with its Chromium or its page, and the session goes
// with them: the view hears of that and drops the surface, which keeps it
// on its own window when the session comes back. Only a window gone while
// its session stays makes the page fall back to its screencast.
constexpr DWORD kGoneGraceMs = 1000;

}  // namespace

XEmbedSurface::XEmbedSurface(XEmbedHost& host, std::string token, SIZE match, FrameInsets insets,
                             std::function<void(SurfaceState)> on_state)
    : host_(host),
      token_(std::move(token)),
      match_(match),
      insets_(insets),
      on_state_(std::move(on_state)) {
    host_.Register(token_, this);
}

XEmbedSurface::~XEmbedSurface() { host_.Unregister(token_, this); }

void XEmbedSurface::Place(HWND view, bool visible) {
    if (done_) return;
    XEmbedLink* link = host_.Link();
    if (!link || !link->Alive()) {
        Report(SurfaceState::kFailed);
        return;
    }
    HWND root = ::GetAncestor(view, GA_ROOT);
    // Wine keeps the top-level's X window id in this property; a top-level
    // that was never shown has none yet, and the next change places it.
    const auto parent = reinterpret_cast<UINT_PTR>(::GetPropW(root, L"__wine_x11_whole_window"));
    if (!parent) return;
    RECT client{}, top{};
    ::GetClientRect(view, &client);
    ::MapWindowPoints(view, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ::GetWindowRect(root, &top);
    EmbedPlacement p;
    p.parent = static_cast<unsigned long>(parent);
    p.rect = EmbedRect(client, top);
    p.insets = frameless_ ? FrameInsets{} : insets_;
    if (!asked_) {
        asked_ = true;
        last_ = p;
        visible_ = visible;
        link->Send(EmbedCommand(token_, match_, p, visible, background_));
        XEmbedHost* host = &host_;
        const std::string token = token_;
        PostEngineTaskDelayed(
            [host, token] {
                if (XEmbedSurface* s = host->Find(token)) s->OnEmbedTimeout();
            },
            kEmbedTimeoutMs);
        return;
    }
    if (!(p == last_)) {
        last_ = p;
        link->Send(PlaceCommand(token_, p));
    }
    if (visible != visible_) {
        visible_ = visible;
        link->Send(ShowCommand(token_, visible));
    }
}

void XEmbedSurface::Release() {
    if (done_) return;
    done_ = true;
    XEmbedLink* link = host_.Link();
    if (!asked_ || !link) return;
    if (!link->ReleaseAndWait(token_, kReleaseWaitMs))
        LogUtf8("the X helper did not release " + token_ + " in time");
}

void XEmbedSurface::OnHelperEvent(const HelperEvent& e) {
    if (done_) return;
    if (e.kind == HelperEvent::kEmbedded) {
        embedded_ = true;
        Report(SurfaceState::kEmbedded);
    } else if (e.kind == HelperEvent::kFailed) {
        LogUtf8("page window " + token_ + ": " + e.detail);
        Release();
        Report(SurfaceState::kFailed);
    } else if (e.kind == HelperEvent::kGone) {
        XEmbedHost* host = &host_;
        const std::string token = token_;
        PostEngineTaskDelayed(
            [host, token] {
                if (XEmbedSurface* s = host->Find(token)) s->OnWindowGone();
            },
            kGoneGraceMs);
    }
}

void XEmbedSurface::OnWindowGone() {
    if (done_) return;
    LogUtf8("page window " + token_ + ": gone");
    Release();
    Report(SurfaceState::kFailed);
}

void XEmbedSurface::OnHelperLost() { done_ = true; }

void XEmbedSurface::OnEmbedTimeout() {
    if (embedded_ || done_) return;
    LogUtf8("page window " + token_ + " did not show up");
    Release();
    Report(SurfaceState::kFailed);
}

void XEmbedSurface::Report(SurfaceState state) {
    // The view may drop this surface from inside the call: nothing of this
    // object is touched after it.
    auto on_state = on_state_;
    if (on_state) on_state(state);
}

}  // namespace engine
