#include "native/xembed_host.h"

#include "native/xembed_link.h"
#include "native/xembed_surface.h"

namespace engine {

namespace {

constexpr int kMaxLosses = 3;

}  // namespace

XEmbedHost::XEmbedHost() = default;

XEmbedHost::~XEmbedHost() = default;

bool XEmbedHost::Start(const std::wstring& helper_unix_path, const std::wstring& window_class,
                       std::function<void()> on_lost, std::wstring* error) {
    if (link_ && link_->Alive()) return true;
    // Each loss costs the pages a new Chromium: a helper that keeps going
    // away is not started again, and the pages are screencast.
    if (losses_ >= kMaxLosses) {
        *error = L"it went away " + std::to_wstring(losses_) + L" times";
        link_.reset();
        return false;
    }
    on_lost_ = std::move(on_lost);
    const int number = ++link_number_;
    XEmbedCallbacks callbacks;
    callbacks.on_event = [this](const HelperEvent& e) { OnHelperEvent(e); };
    callbacks.on_lost = [this, number] { OnHelperLost(number); };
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

void XEmbedHost::OnHelperLost(int link_number) {
    if (link_number != link_number_) return;
    ++losses_;
    for (const auto& [token, surface] : surfaces_) surface->OnHelperLost();
    // A copy: the engine starts the helper again from inside the call.
    if (std::function<void()> on_lost = on_lost_) on_lost();
}

}  // namespace engine
