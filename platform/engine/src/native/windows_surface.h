// The native frame path on Windows: the page's own Chromium top-level
// window made a child of the view, with Chromium's frame clipped away by the
// view. Chromium's window is found among the top-level windows of its
// browser process by the size the engine had it made with.
//
// Not run here (the engine's tests run under Wine, where the X helper does
// this job); the pure parts are unit-tested, the rest is a handful of
// named Win32 calls. What remains to verify on Windows is in the engine's
// README ("Frame paths").
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "native/frame_path.h"
#include "view/browser_view.h"

namespace engine {

class WindowsSurface final : public NativeSurface {
public:
    WindowsSurface(SIZE match, FrameInsets insets, DWORD chromium_pid,
                   std::function<void(SurfaceState)> on_state);
    // Chromium's child window paints its own background there.
    void SetBackground(COLORREF) override {}
    void Place(HWND view, bool visible) override;
    void Release() override;
    void SetFrameless(bool frameless) override { frameless_ = frameless; }

private:
    HWND FindPageWindow() const;
    void Adopt(HWND view);
    void Report(SurfaceState state);

    const SIZE match_;
    const FrameInsets insets_;
    const DWORD chromium_pid_;
    std::function<void(SurfaceState)> on_state_;
    bool frameless_ = false;  // Chromium shows no frame around the page
    HWND page_ = nullptr;     // Chromium's window, owned by Chromium
    ULONGLONG first_try_ = 0;
    bool done_ = false;
    bool retry_queued_ = false;
    std::shared_ptr<WindowsSurface*> alive_;  // for the retries it posts
};

}  // namespace engine
