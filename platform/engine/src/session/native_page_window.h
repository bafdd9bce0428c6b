// A browser's page on the native frame path: its own Chromium window, made
// at a size that names it (PageWindowSize), is measured for Chromium's frame
// around the page and handed to the view as its surface. When it cannot be
// measured the view paints the page's screencast instead. Engine thread
// only.
#pragma once

#include <string>

#include "session/page_session.h"
#include "view/browser_view.h"

namespace engine {

class NativePageWindow {
public:
    NativePageWindow(PageSession& session, int browser_id)
        : session_(session), browser_id_(browser_id) {}
    NativePageWindow(const NativePageWindow&) = delete;
    NativePageWindow& operator=(const NativePageWindow&) = delete;

    // A page session is ready: on the native path its window becomes
    // `view`'s surface. `view` lives until the browser has closed.
    void OnSessionReady(BrowserView* view);
    // The name of the page's own window between the engine and the X
    // helper; empty off the native path.
    const std::string& token() const { return token_; }
    // The view was made for the native path and waits for a page window.
    void OnViewExpectsSurface() { view_expects_surface_ = true; }

private:
    PageSession& session_;
    const int browser_id_;
    int sessions_ = 0;  // page windows asked for so far
    std::string token_;
    bool view_expects_surface_ = false;
};

}  // namespace engine
