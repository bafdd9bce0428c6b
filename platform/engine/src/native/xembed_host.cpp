/*
 * Keeps the link to the X helper and routes the helper's events to page surfaces by token. Start
 * gives each link a number, and OnHelperLost uses it to ignore reports about a link already
 * replaced. Cover stores a callback that runs when the matching "covered" event arrives. The
 * surface map holds plain pointers it does not own, so a surface has to unregister before it is
 * destroyed.
 */
#include "native/xembed_host.h"

#include "base/engine_thread.h"
#include "native/xembed_link.h"
#include "native/xembed_surface.h"

namespace engine {

namespace {

// Losses add up over the host's whole life; a successful start does not reset the count.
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

// The link clears its alive flag before closing, so a deliberate stop of a running helper is not
// reported as a loss.
void XEmbedHost::Stop() { link_.reset(); }

void XEmbedHost::Register(const std::string& token, XEmbedSurface* surface) {
    surfaces_[token] = surface;
}

// The pointer is compared too, so a late call from an old surface cannot remove a newer one
// registered under the same token.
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
            // The displaced callback is posted rather than discarded, so its caller is not left
            // waiting.
            PostEngineTask(std::move(covers_waiting_.begin()->second));
            covers_waiting_.erase(covers_waiting_.begin());
        }
        // A multimap keeps equal keys in insertion order, which is what lets OnHelperEvent take
        // the first entry as the oldest.
        covers_waiting_.emplace(token, std::move(done));
    }
    link->Send(CoverCommand(token, covered));
}

void XEmbedHost::OnHelperEvent(const HelperEvent& e) {
    if (e.kind == HelperEvent::kCovered) {
        // The oldest cover of that window waiting is the one done.
        auto it = covers_waiting_.lower_bound(e.token);
        // lower_bound stops at the next larger token when this one has no entry, and that other
        // window's callback must not run.
        if (it != covers_waiting_.end() && it->first != e.token) it = covers_waiting_.end();
        if (it == covers_waiting_.end()) return;
        // Moved out and erased before the call, because done may call Cover again and change the
        // map.
        std::function<void()> done = std::move(it->second);
        covers_waiting_.erase(it);
        done();
        return;
    }
    if (XEmbedSurface* surface = Find(e.token)) surface->OnHelperEvent(e);
}

void XEmbedHost::OnHelperLost(int link_number) {
    // The report is a posted task, so Start may have made a newer link before it runs; counting it
    // then would blame the wrong helper.
    if (link_number != link_number_) return;
    ++losses_;
    // This walks the live map, so a surface that erased its own entry from inside the call would
    // invalidate the loop's iterator.
    for (const auto& [token, surface] : surfaces_) surface->OnHelperLost();
    // A copy: the engine starts the helper again from inside the call.
    if (std::function<void()> on_lost = on_lost_) on_lost();
}

}  // namespace engine
