#include "native/xembed_host.h"

#include "base/engine_thread.h"
#include "native/xembed_link.h"
#include "native/xembed_surface.h"

namespace engine {

XEmbedHost::XEmbedHost() = default;

XEmbedHost::~XEmbedHost() = default;

bool XEmbedHost::Start(const std::wstring& helper_unix_path, const std::wstring& window_class,
                       std::wstring* error) {
    if (link_ && link_->Alive()) return true;
    link_ = XEmbedLink::Start(
        helper_unix_path, window_class, [this](const HelperEvent& e) { OnHelperEvent(e); }, error);
    return link_ != nullptr;
}

void XEmbedHost::Stop() { link_.reset(); }

void XEmbedHost::Register(const std::string& token, XEmbedSurface* surface) {
    surfaces_[token] = surface;
}

void XEmbedHost::Unregister(const std::string& token, XEmbedSurface* surface) {
    auto it = surfaces_.find(token);
    if (it != surfaces_.end() && it->second == surface) surfaces_.erase(it);
}

XEmbedSurface* XEmbedHost::Find(const std::string& token) const {
    auto it = surfaces_.find(token);
    return it == surfaces_.end() ? nullptr : it->second;
}

void XEmbedHost::Cover(const std::string& token, bool covered, std::function<void()> done) {
    XEmbedLink* link = Link();
    if (!link || !link->Alive()) {
        if (done) PostEngineTask(std::move(done));
        return;
    }
    if (done) {
        if (covers_waiting_.size() >= kMaxCoversWaiting) {
            PostEngineTask(std::move(covers_waiting_.begin()->second));
            covers_waiting_.erase(covers_waiting_.begin());
        }
        covers_waiting_.emplace(token, std::move(done));
    }
    link->Send(CoverCommand(token, covered));
}

void XEmbedHost::OnHelperEvent(const HelperEvent& e) {
    if (e.kind == HelperEvent::kCovered) {
        // The oldest cover of that window waiting is the one done.
        auto it = covers_waiting_.lower_bound(e.token);
        if (it != covers_waiting_.end() && it->first != e.token) it = covers_waiting_.end();
        if (it == covers_waiting_.end()) return;
        std::function<void()> done = std::move(it->second);
        covers_waiting_.erase(it);
        done();
        return;
    }
    if (XEmbedSurface* surface = Find(e.token)) surface->OnHelperEvent(e);
}

}  // namespace engine
