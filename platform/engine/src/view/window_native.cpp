// The browser view on the native frame path: the page's own window sits
// inside the view's top-level window and draws there itself; the view keeps
// it in place, visible only while the view can be seen, and takes it out
// again before the view goes. Input still comes to the view (the page's
// window lets the pointer through) and goes to the page over DevTools.
#include "view/window.h"

#include "view/log.h"

namespace engine::view {

void BrowserViewWindow::ExpectNativeSurface() {
    native_expected_ = true;
    UpdateStreaming();
}

void BrowserViewWindow::SetNativeSurface(std::unique_ptr<NativeSurface> surface) {
    if (window_gone_ || !native_expected_) {
        if (surface) surface->Release();
        return;
    }
    surface_ = std::move(surface);
    // The page's window shows the view's background wherever the page has
    // not drawn: when it first shows and where it grows, until Chromium's
    // frame of the new size is there.
    UseBackground(SampleParentLookColour());
    surface_->SetBackground(background_colour_);
    if (frameless_) surface_->SetFrameless(true);
    PlaceSurface();
}

void BrowserViewWindow::SetFrameless(bool frameless) {
    if (frameless == frameless_) return;
    frameless_ = frameless;
    if (!surface_) return;
    surface_->SetFrameless(frameless);
    PlaceSurface();
}

void BrowserViewWindow::OnSurfaceState(SurfaceState state) {
    if (state == SurfaceState::kEmbedded) {
        surface_embedded_ = true;
        ViewLog(L"the page draws into its view itself");
        return;
    }
    // Not for this page: back to painting its screencast.
    ViewLog(L"the page's own window cannot be shown here: painting its screencast");
    DropSurface();
    native_expected_ = false;
    applied_size_ = {-1, -1};
    ApplyViewport();
    UpdateStreaming();
}

void BrowserViewWindow::PlaceSurface() {
    // Chromium's window comes into sight once the page has painted there.
    if (surface_ && !window_gone_) surface_->Place(hwnd_, SurfaceMayShow());
}

void BrowserViewWindow::DropSurface() {
    if (!surface_) return;
    surface_->Release();
    surface_.reset();
    surface_embedded_ = false;
}

bool BrowserViewWindow::SurfaceMayShow() const {
    return visible_ && !hidden_ && first_paint_.Open();
}

bool BrowserViewWindow::SurfaceShown() const {
    return surface_ && surface_embedded_ && !window_gone_ && SurfaceMayShow();
}

}  // namespace engine::view
