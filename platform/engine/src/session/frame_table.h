// The frames of one browser as the client sees them: the main frame, which
// lives as long as the browser, and the sub-frames by Chromium's frame id.
// The engine thread changes the table; the main thread reads the main
// frame (CefBrowser::GetMainFrame), hence the lock.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "session/frame_impl.h"

namespace engine {

class BrowserImpl;

class FrameTable {
public:
    using Frames = std::map<std::string, CefRefPtr<FrameImpl>>;

    // `browser` owns the table; its frames load through it and keep it
    // alive until it closes.
    explicit FrameTable(BrowserImpl* browser) : browser_(browser) {}
    FrameTable(const FrameTable&) = delete;
    FrameTable& operator=(const FrameTable&) = delete;

    // Makes the main frame, once the browser is whole: the frame takes a
    // reference to it.
    void MakeMainFrame();

    // Any thread.
    CefRefPtr<FrameImpl> Main() const;

    // Engine thread.
    // A new page target: the main frame takes its id, sub-frames of the
    // page before are forgotten.
    void ResetForTarget(const std::string& target_id);
    // The frame of `chromium_id`; empty names the main frame. An unknown id
    // makes a new sub-frame when `create`, else null.
    CefRefPtr<FrameImpl> ById(const std::string& chromium_id, bool create);
    // A sub-frame Chromium removed: it is no longer valid and no longer
    // keeps the browser. The main frame stays.
    void Remove(const std::string& chromium_id);
    // The browser closes: every frame it knows, the table left empty.
    Frames TakeAll();

private:
    BrowserImpl* const browser_;
    mutable std::mutex mutex_;
    CefRefPtr<FrameImpl> main_;
    std::string main_id_;  // the page target whose main frame it is
    Frames frames_;        // by Chromium frame id, the main frame's included
};

}  // namespace engine
