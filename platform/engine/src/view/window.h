// The browser's own child window: paints the page's screencast frames,
// keeps the page's viewport equal to its own size and forwards the
// player's input to the page. Lives on the engine's UI thread.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "view/browser_view.h"
#include "view/cursor.h"
#include "view/first_paint.h"
#include "view/frames.h"
#include "view/input.h"
#include "view/log.h"
#include "view/popup_widgets.h"
#include "win32/bound_window.h"
#include "win32/unique_handle.h"

namespace engine::view {

class BrowserViewWindow final : public BrowserView {
public:
    static constexpr wchar_t kClassName[] = L"TessarindBrowserView";
    // Timers of the window (tests fire them by hand).
    static constexpr UINT_PTR kResizeTimer = 1;
    static constexpr UINT_PTR kVisibilityTimer = 2;
    // Rapid resizes are applied at most this often.
    static constexpr UINT kResizeQuietMs = 50;
    // How often the window checks whether anyone can see it.
    static constexpr UINT kVisibilityCheckMs = 250;
    // Frames waiting for an acknowledgement, at most (a safety bound:
    // Chromium itself keeps only a few in flight).
    static constexpr size_t kMaxUnacked = 8;
    // The background before the parent's look is known: dark, as the
    // windows a page loads in are; never white.
    static constexpr COLORREF kPlainBackground = RGB(0, 0, 0);

    explicit BrowserViewWindow(ViewCommands* commands);
    ~BrowserViewWindow() override;

    // Creates the window; false when it cannot be made.
    bool CreateWindowFor(const CefWindowInfo& info);

    HWND GetHWND() const override { return hwnd_; }
    void OnPageAttached() override;
    void OnPageEvent(const std::string& method, const nlohmann::json& params) override;
    void OnPageLost() override;
    void ShowNotice(const std::wstring& text) override;
    void SetHidden(bool hidden) override;
    void ExpectNativeSurface() override;
    void SetNativeSurface(std::unique_ptr<NativeSurface> surface) override;
    void OnSurfaceState(SurfaceState state) override;
    void SetFrameless(bool frameless) override;

    // For tests: the frame currently on screen (null before the first).
    const FrameImage* ShownFrame() const { return shown_.get(); }
    COLORREF BackgroundColour() const { return background_colour_; }
    bool IsStreaming() const { return streaming_; }
    bool HasNativeSurface() const { return surface_ != nullptr; }
    PopupWidgets* Popups() const { return popups_.get(); }

private:
    // The window procedure is win32::BoundWindowProc: this object from
    // WM_NCCREATE until OnDestroy lets go of the window.
    template <class Owner>
    friend LRESULT CALLBACK win32::BoundWindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static constexpr std::wstring_view kLogPrefix = kViewLogPrefix;
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

    // Painting.
    void OnPaint();
    void OnFrameReady();
    void DrawContent(HDC dc);
    void DrawFrame(HDC dc, const RECT& client);
    void DrawNotice(HDC dc, const RECT& client);
    void OnFirstPaint();

    // The view's background (window_background.cpp): its parent's look
    // where no page frame covers it, and that look's colour.
    void DrawParentLook(HDC dc, const RECT& client);
    void ComposeParentLook(HDC dc, const RECT& client);  // straight into `dc`
    COLORREF SampleParentLookColour();
    // The plain background from now on (a colour the parent's look showed).
    void UseBackground(COLORREF colour);
    // The view's background is the page's default one until the page has
    // painted (a page with no background of its own shows it then).
    void LendBackgroundToPage();
    void TakeBackgroundFromPage();

    // Viewport and screencast.
    void OnSize();
    // The window's top-level window moved to a monitor of another scale.
    void OnDpiChanged();
    void OnTimer(UINT_PTR id);
    void ApplyViewport();
    void CheckVisibility();
    void UpdateStreaming();
    void StartScreencast();
    void OnScreencastFrame(const nlohmann::json& params);
    void AcknowledgeFinishedFrames();
    void Acknowledge(const nlohmann::json& session_id);
    SIZE ClientSize() const;

    // Input (window_input.cpp).
    void OnMouseButtonOrMove(UINT msg, WPARAM wp, LPARAM lp);
    void OnMouseWheel(UINT msg, WPARAM wp, LPARAM lp);
    void OnMouseLeave();
    // The DPI the page is rendered at, which maps the view's device pixels
    // to the page's CSS pixels.
    UINT PageDpi() const;
    void OnKey(UINT msg, WPARAM wp, LPARAM lp);
    void NoteActivation();
    void OnChar(WPARAM wp);
    void OnFocusChanged(bool focused);
    bool OnSetCursor(LPARAM lp);
    void QueryCursor(POINT pt);
    void SendCursorQuery(POINT pt);
    void OnCursorReply(const nlohmann::json& result, const nlohmann::json* error);

    // Native surface (window_native.cpp).
    void PlaceSurface();
    void DropSurface();
    // Whether the page's own window is to be in sight: the view can be
    // seen and the page has painted there.
    bool SurfaceMayShow() const;
    // The page's own window is in place and shown: it draws the view's
    // whole client area itself.
    bool SurfaceShown() const;

    void OnDestroy();
    void Send(const std::string& method, nlohmann::json params);

    ViewCommands* commands_;
    HWND hwnd_ = nullptr;
    bool window_gone_ = false;
    bool in_destructor_ = false;
    // Guards reply callbacks that may outlive this object.
    std::shared_ptr<BrowserViewWindow*> alive_;

    // Session and screencast state.
    bool attached_ = false;
    FirstPaintGate first_paint_;
    bool hidden_ = false;  // asked by the owner
    bool visible_ = true;  // the window can be seen on screen
    bool streaming_ = false;
    SIZE applied_size_{-1, -1};
    // The DPI the page's metrics were last set at, and the size of the
    // frames they bring (device pixels).
    UINT applied_dpi_ = 0;
    SIZE frame_size_{0, 0};
    bool resize_timer_running_ = false;
    bool resize_dirty_ = false;

    // The native frame path: the page draws into the view itself.
    bool native_expected_ = false;
    std::unique_ptr<NativeSurface> surface_;
    bool surface_embedded_ = false;
    bool frameless_ = false;

    // Painting. The plain background is what shows where the parent draws
    // nothing; once the parent's look has been sampled, its colour.
    std::wstring notice_;
    COLORREF background_colour_ = kPlainBackground;
    win32::UniqueBrush background_;
    win32::UniqueBrush notice_background_;
    std::unique_ptr<FramePipeline> pipeline_;
    std::unique_ptr<FrameImage> shown_;
    // The first frame that arrived once the page's own document had
    // committed (frames come in capture order): it and every later one may
    // show; earlier ones are of the blank page. 0 while none has come.
    uint64_t first_page_frame_ = 0;
    FramePathSettings frame_settings_;
    std::deque<std::pair<uint64_t, nlohmann::json>> unacked_;  // frame number, session id

    // The page's drop-down lists, shown by the engine.
    std::unique_ptr<PopupWidgets> popups_;
    // A key the list took: its character and its release are the list's
    // too, even once the key has closed it.
    UINT list_key_ = 0;
    bool list_char_ = false;

    // Input.
    ClickCounter clicks_;
    CharAssembler chars_;
    CursorTracker cursor_;
    bool tracking_leave_ = false;
    POINT last_move_{-100000, -100000};
    int last_move_buttons_ = -1;
};

}  // namespace engine::view
