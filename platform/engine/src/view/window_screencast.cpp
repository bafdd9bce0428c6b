// The browser view on the screencast path: the page's viewport kept equal
// to the view's size (a burst of resizes coalesced), the screencast started
// and stopped as the view can be seen or not, and each frame handed to the
// decoders and acknowledged. On the native path the viewport and the
// screencast wait until the page's own window fails.
#include "view/window.h"

#include <algorithm>

#include "view/log.h"
#include "view/page_scale.h"
#include "win32/dpi.h"

namespace engine::view {

SIZE BrowserViewWindow::ClientSize() const {
    RECT rc{};
    ::GetClientRect(hwnd_, &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

void BrowserViewWindow::OnSize() {
    SIZE size = ClientSize();
    if (size.cx == applied_size_.cx && size.cy == applied_size_.cy && PageDpi() == applied_dpi_)
        return;
    ::InvalidateRect(hwnd_, nullptr, FALSE);
    if (!attached_) {
        ApplyViewport();  // only remembers the size; nothing to coalesce
        return;
    }
    // The first resize of a burst goes out at once, later ones once the
    // burst quietens (a window dragged by its border resizes per pixel).
    if (resize_timer_running_) {
        resize_dirty_ = true;
        return;
    }
    ApplyViewport();
    resize_timer_running_ = true;
    ::SetTimer(hwnd_, kResizeTimer, kResizeQuietMs, nullptr);
}

void BrowserViewWindow::OnDpiChanged() {
    // The same size at another scale is another viewport: a size change of
    // its own, coalesced with the resize that usually comes with it.
    OnSize();
}

void BrowserViewWindow::OnTimer(UINT_PTR id) {
    if (id == kVisibilityTimer) {
        CheckVisibility();
        return;
    }
    if (id != kResizeTimer) return;
    if (resize_dirty_) {
        resize_dirty_ = false;
        ApplyViewport();
        ::SetTimer(hwnd_, kResizeTimer, kResizeQuietMs, nullptr);
        return;
    }
    ::KillTimer(hwnd_, kResizeTimer);
    resize_timer_running_ = false;
}

void BrowserViewWindow::ApplyViewport() {
    SIZE size = ClientSize();
    if (size.cx <= 0 || size.cy <= 0) return;  // nothing to show; keep the last size
    applied_size_ = size;
    applied_dpi_ = PageDpi();
    // The page renders at the monitor's scale: its viewport in CSS pixels,
    // its frames in device pixels, painted 1:1.
    const PageMetrics metrics = PageMetricsFor(size, applied_dpi_);
    frame_size_ = metrics.frame;
    // A page in its own window lays itself out at that window's size.
    if (!attached_ || native_expected_) return;
    Send("Emulation.setDeviceMetricsOverride", {{"width", metrics.css.cx},
                                                {"height", metrics.css.cy},
                                                {"deviceScaleFactor", metrics.device_scale_factor},
                                                {"mobile", false}});
    // Frames are scaled down to the size the screencast was started with,
    // and a running screencast keeps its first size: restart it.
    if (streaming_) {
        Send("Page.stopScreencast", nlohmann::json::object());
        StartScreencast();
    }
}

void BrowserViewWindow::CheckVisibility() {
    // IsWindowVisible is false when any ancestor is hidden (the boss key
    // hides the top-level window); a minimised top-level shows nothing.
    HWND root = ::GetAncestor(hwnd_, GA_ROOT);
    SIZE size = ClientSize();
    bool visible =
        ::IsWindowVisible(hwnd_) && !(root && ::IsIconic(root)) && size.cx > 0 && size.cy > 0;
    if (visible == visible_) return;
    visible_ = visible;
    // Hidden with the game (the boss key, minimised): the list goes too.
    if (!visible && popups_) popups_->CloseAll();
    UpdateStreaming();
    PlaceSurface();
}

void BrowserViewWindow::UpdateStreaming() {
    bool want = attached_ && !hidden_ && visible_ && !window_gone_ && !native_expected_;
    if (want == streaming_) return;
    if (want) {
        SIZE size = ClientSize();
        if (size.cx != applied_size_.cx || size.cy != applied_size_.cy)
            ApplyViewport();  // resized while nobody could see it
        streaming_ = true;
        StartScreencast();
    } else {
        streaming_ = false;
        if (attached_) Send("Page.stopScreencast", nlohmann::json::object());
    }
}

void BrowserViewWindow::StartScreencast() {
    SIZE size = frame_size_.cx > 0 ? frame_size_ : ClientSize();
    nlohmann::json params = {{"format", "jpeg"},
                             {"quality", frame_settings_.jpeg_quality},
                             {"maxWidth", std::max<LONG>(size.cx, 1)},
                             {"maxHeight", std::max<LONG>(size.cy, 1)},
                             {"everyNthFrame", 1}};
    if (frame_settings_.max_frames_in_flight > 0)
        params["maxFramesInFlight"] = frame_settings_.max_frames_in_flight;
    if (frame_settings_.send_last_frame) params["sendLastFrame"] = true;
    Send("Page.startScreencast", std::move(params));
}

void BrowserViewWindow::OnPageAttached() {
    if (window_gone_) return;
    attached_ = true;
    streaming_ = false;
    unacked_.clear();  // acknowledgements belong to the session that sent them
    cursor_.Reset();
    applied_size_ = {-1, -1};
    CheckVisibility();
    ApplyViewport();
    LendBackgroundToPage();
    if (::GetFocus() == hwnd_) OnFocusChanged(true);
    UpdateStreaming();
}

void BrowserViewWindow::OnPageLost() {
    if (popups_) popups_->CloseAll();
    DropSurface();
    attached_ = false;
    unacked_.clear();
    streaming_ = false;
    cursor_.Reset();
}

void BrowserViewWindow::OnPageEvent(const std::string& method, const nlohmann::json& params) {
    if (window_gone_) return;
    if (popups_) popups_->OnPageEvent(method, params);
    if (method == "Page.screencastFrame") {
        OnScreencastFrame(params);
    } else if (first_paint_.OnPageEvent(method, params)) {
        static bool first_view = true;
        if (first_view) win32::StartPhaseLine(kViewLogPrefix, L"first page painted");
        first_view = false;
        OnFirstPaint();
    }
}

void BrowserViewWindow::OnFirstPaint() {
    TakeBackgroundFromPage();
    // A frame that came after the page's document committed shows it and
    // is painted now. When every frame so far is of the blank page, a
    // restarted screencast sends a fresh one at once; a static page might
    // send none of its own for a long while.
    if (first_page_frame_ == 0 && streaming_) {
        Send("Page.stopScreencast", nlohmann::json::object());
        StartScreencast();
    }
    PlaceSurface();
    ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void BrowserViewWindow::OnScreencastFrame(const nlohmann::json& params) {
    // Chromium keeps only a few frames unacknowledged and drops the
    // captures beyond them, so a frame is acknowledged as soon as it
    // arrives (unless the settings ask for pacing by paint); the pipeline
    // decodes and paints only the newest, so its backlog stays bounded.
    nlohmann::json session = params.value("sessionId", nlohmann::json());
    auto data = params.find("data");
    if (data == params.end() || !data->is_string() || !pipeline_) {
        Acknowledge(session);
        return;
    }
    double capture_time = 0;
    if (auto meta = params.find("metadata"); meta != params.end() && meta->is_object())
        capture_time = meta->value("timestamp", 0.0);
    if (!frame_settings_.ack_after_paint) Acknowledge(session);
    uint64_t seq = pipeline_->Submit(data->get<std::string>(), capture_time);
    if (first_page_frame_ == 0 && first_paint_.Committed()) first_page_frame_ = seq;
    if (frame_settings_.ack_after_paint) {
        unacked_.emplace_back(seq, std::move(session));
        while (unacked_.size() > kMaxUnacked) {
            Acknowledge(unacked_.front().second);
            unacked_.pop_front();
        }
    }
}

void BrowserViewWindow::AcknowledgeFinishedFrames() {
    if (unacked_.empty() || !pipeline_) return;
    uint64_t finished = pipeline_->LastFinished();
    while (!unacked_.empty() && unacked_.front().first <= finished) {
        Acknowledge(unacked_.front().second);
        unacked_.pop_front();
    }
}

void BrowserViewWindow::Acknowledge(const nlohmann::json& session_id) {
    if (!session_id.is_null() && attached_)
        Send("Page.screencastFrameAck", {{"sessionId", session_id}});
}

}  // namespace engine::view
