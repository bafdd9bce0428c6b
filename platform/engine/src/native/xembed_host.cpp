#include "native/xembed_host.h"

#include "native/xembed_link.h"
#include "native/xembed_surface.h"

namespace engine {

XEmbedHost::XEmbedHost() = default;

XEmbedHost::~XEmbedHost() = default;

bool XEmbedHost::Start(const std::wstring& helper_unix_path, const std::wstring& window_class,
                       std::wstring* error) {
    if (link_ && link_->Alive()) return true;
    XEmbedCallbacks callbacks;
    callbacks.on_event = [this](const HelperEvent& e) { OnHelperEvent(e); };
    link_ = XEmbedLink::Start(helper_unix_path, window_class, std::move(callbacks), error);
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

void XEmbedHost::OnHelperEvent(const HelperEvent& e) {
    if (XEmbedSurface* surface = Find(e.token)) surface->OnHelperEvent(e);
}

}  // namespace engine
