// When a view's page has first painted a document of its own.
//
// Each browser starts on about:blank, which Chromium paints white, and its
// first real document may take a while to come. Until that document has
// painted (or loaded, for one with nothing to paint), the view shows what
// lies beneath it instead of any of Chromium's pixels.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace engine::view {

class FirstPaintGate {
public:
    // Every event of the page's session; true exactly once, for the event
    // that opens the gate.
    bool OnPageEvent(const std::string& method, const nlohmann::json& params);
    bool Open() const { return open_; }
    // The page's own main document has committed: a frame captured from
    // now on shows it, not the blank page.
    bool Committed() const { return !main_frame_.empty(); }

private:
    bool open_ = false;
    std::string main_frame_;  // the main frame, once a document of its own committed
};

}  // namespace engine::view
