// The X helper of the native frame path (xembed/xembed.c), started as a
// Unix program under Wine and spoken to over a loopback connection: the
// helper connects back to a port the engine listens on, so it ends as soon
// as the client does (the connection closes), kill -9 included. It proves
// itself by the secret it was started with (chromium/link_lines.h); lines
// either way are capped.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "chromium/link_lines.h"
#include "native/frame_path.h"
#include "win32/unique_handle.h"

namespace engine {

struct XEmbedCallbacks {
    // Events other than answers to ReleaseAndWait, on the engine thread.
    std::function<void(const HelperEvent&)> on_event;
    // The helper went away while the link was in use (not when the link is
    // ended), on the engine thread.
    std::function<void()> on_lost;
};

class XEmbedLink {
public:
    // Starts `helper_unix_path` for Chromium windows of `window_class` and
    // waits (briefly) for it to report ready. Null when the helper cannot
    // run (no X display, missing file, ...).
    static std::unique_ptr<XEmbedLink> Start(const std::wstring& helper_unix_path,
                                             const std::wstring& window_class,
                                             XEmbedCallbacks callbacks, std::wstring* error);
    ~XEmbedLink();
    XEmbedLink(const XEmbedLink&) = delete;
    XEmbedLink& operator=(const XEmbedLink&) = delete;

    // Sends one command line; false once the helper is gone, or for a line
    // longer than the helper takes (not sent).
    bool Send(const std::string& line);
    // Asks the helper to take the page's window back out of the client's
    // window and waits for it to be done in the X server, pumping sent
    // messages, at most `timeout_ms`: the client's X window may be
    // destroyed right after, and the page's window must not go with it.
    bool ReleaseAndWait(const std::string& token, DWORD timeout_ms);
    bool Alive() const { return alive_; }

private:
    XEmbedLink() = default;
    bool AwaitReady(std::string rest, std::wstring* error);
    void ReadLoop() noexcept;
    void OnLine(const std::string& line);
    void Feed(std::string_view bytes);

    win32::UniqueSocket socket_;
    win32::UniqueKernelHandle reader_;
    win32::UniqueKernelHandle released_event_;  // auto-reset: a "released" answer came
    XEmbedCallbacks callbacks_;
    LineSplitter lines_;  // the reader's (before it starts, Start's)
    std::mutex mutex_;
    std::set<std::string> released_;  // answers not yet taken
    std::atomic<bool> alive_{false};
};

}  // namespace engine
