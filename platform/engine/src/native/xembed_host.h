// The native frame path's X helper as the engine keeps it: the link to the
// helper, started again when it went away (a few times at most), and the
// page windows it places, each known by its token. Engine thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "native/frame_path.h"

namespace engine {

class XEmbedLink;
class XEmbedSurface;

class XEmbedHost {
public:
    XEmbedHost();
    ~XEmbedHost();
    XEmbedHost(const XEmbedHost&) = delete;
    XEmbedHost& operator=(const XEmbedHost&) = delete;

    // Starts `helper_unix_path` for Chromium windows of `window_class`
    // unless the helper runs already. False, with the reason in `error`,
    // when it cannot, or when it has gone away too often to be trusted
    // again. `on_lost` hears when this start of it goes away: the X server
    // has then destroyed its windows, and the pages' windows inside them.
    bool Start(const std::wstring& helper_unix_path, const std::wstring& window_class,
               std::function<void()> on_lost, std::wstring* error);
    // Ends the helper (it takes nothing back: the windows are going).
    void Stop();
    // The helper's link, null before the first start; it may have died.
    XEmbedLink* Link() const { return link_.get(); }

    // The surface a helper event names by its token goes to this one.
    void Register(const std::string& token, XEmbedSurface* surface);
    void Unregister(const std::string& token, XEmbedSurface* surface);
    XEmbedSurface* Find(const std::string& token) const;

    // Covers page window `token` with a still copy of itself, or uncovers
    // it; `done` runs on the engine thread once the helper has done it, or
    // at once (posted) when there is no helper to ask.
    void Cover(const std::string& token, bool covered, std::function<void()> done);

private:
    void OnHelperEvent(const HelperEvent& e);
    void OnHelperLost(int link_number);

    std::unique_ptr<XEmbedLink> link_;
    int link_number_ = 0;  // of the newest start: a lost report of an older one is stale
    int losses_ = 0;       // starts that went away
    std::function<void()> on_lost_;
    std::map<std::string, XEmbedSurface*> surfaces_;
    // At most this many covers wait for the helper's word (a page has one
    // dialog at a time; the oldest beyond it is told at once).
    static constexpr size_t kMaxCoversWaiting = 64;
    std::multimap<std::string, std::function<void()>> covers_waiting_;
};

}  // namespace engine
