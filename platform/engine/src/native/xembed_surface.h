// The engine side of a view's native surface under Wine: one page's own
// Chromium window, placed inside the view's top-level X window by the X
// helper. Engine thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "native/frame_path.h"
#include "view/browser_view.h"

namespace engine {

class XEmbedHost;

class XEmbedSurface final : public NativeSurface {
public:
    // The page's window is the one Chromium made `match` in size, `token`
    // between engine and helper; Chromium's frame around the page measures
    // `insets`. `on_state` is told once the page is shown or cannot be; it
    // may delete this surface. `host` outlives the surface.
    XEmbedSurface(XEmbedHost& host, std::string token, SIZE match, FrameInsets insets,
                  std::function<void(SurfaceState)> on_state);
    ~XEmbedSurface() override;

    void SetBackground(COLORREF colour) override { background_ = colour; }
    void Place(HWND view, bool visible) override;
    void Release() override;
    void SetFrameless(bool frameless) override { frameless_ = frameless; }

    // From the helper, through the engine.
    void OnHelperEvent(const HelperEvent& e);
    void OnEmbedTimeout();
    // The helper went away, and the page's window with it: nothing is left
    // to release (the engine starts a new Chromium for the page).
    void OnHelperLost();

private:
    void OnWindowGone();
    void Report(SurfaceState state);

    XEmbedHost& host_;
    const std::string token_;
    const SIZE match_;
    const FrameInsets insets_;
    std::function<void(SurfaceState)> on_state_;
    bool asked_ = false;  // the embed command went out
    bool embedded_ = false;
    bool done_ = false;  // failed or released
    bool visible_ = false;
    bool frameless_ = false;  // Chromium shows no frame around the page
    COLORREF background_ = RGB(0, 0, 0);
    EmbedPlacement last_;
};

}  // namespace engine
