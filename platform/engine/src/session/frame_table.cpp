/*
 * Maps Chromium's frame ids to the client's frame objects and hands out their numbers.
 * MakeMainFrame has to come first, then ResetForTarget files the main frame under each new page
 * target; ById adds sub-frames as they turn up.
 */
#include "session/frame_table.h"

#include <atomic>

#include "session/browser_impl.h"

namespace engine {

namespace {

// Frame numbers are the client's identifiers: unique across browsers.
std::atomic<int64_t> g_next_frame_number{1};

}  // namespace

void FrameTable::MakeMainFrame() {
    CefRefPtr<FrameImpl> main = new FrameImpl(browser_, g_next_frame_number++, true, std::string());
    std::lock_guard<std::mutex> lock(mutex_);
    main_ = main;
}

CefRefPtr<FrameImpl> FrameTable::Main() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return main_;
}

void FrameTable::ResetForTarget(const std::string& target_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    main_id_ = target_id;
    // Needs main_ to be set. The same object is filed under the new id, so the client's reference
    // and its number stay good.
    main_->SetChromiumId(target_id);
    frames_[target_id] = main_;
}

CefRefPtr<FrameImpl> FrameTable::ById(const std::string& chromium_id, bool create) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chromium_id.empty() || chromium_id == main_id_) return main_;
    auto it = frames_.find(chromium_id);
    if (it != frames_.end()) return it->second;
    if (!create) return nullptr;
    CefRefPtr<FrameImpl> frame = new FrameImpl(browser_, g_next_frame_number++, false, chromium_id);
    frames_[chromium_id] = frame;
    return frame;
}

void FrameTable::Remove(const std::string& chromium_id) {
    // Keeps the frame alive past the erase, so that it can be invalidated and detached after the
    // table's lock is released.
    CefRefPtr<FrameImpl> frame;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = frames_.find(chromium_id);
        if (it == frames_.end() || it->second == main_) return;
        frame = it->second;
        frames_.erase(it);
    }
    frame->Invalidate();
    frame->Detach();
}

FrameTable::Frames FrameTable::TakeAll() {
    Frames frames;
    std::lock_guard<std::mutex> lock(mutex_);
    // main_ is left set, so Main() still answers after the table is emptied.
    frames.swap(frames_);
    return frames;
}

}  // namespace engine
