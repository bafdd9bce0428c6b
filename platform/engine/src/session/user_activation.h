// The player's activation of one page: a real click or key the page's view
// received and handed to that page, as browsers count it (transient
// activation). A new window or tab the page asks for reaches the client as
// the player's own (OnBeforePopup's user_gesture) only within its lifetime,
// and only once per click or key. Everything here is what the engine itself
// saw; nothing a page script says counts. Engine thread only.
#pragma once

#include <windows.h>

namespace engine {

class UserActivation {
public:
    // How long a click or key lets its page open one window, as in browsers.
    static constexpr ULONGLONG kLifetimeMs = 5000;

    // The view handed a press of a button or a key to the page at `now`.
    void OnInput(ULONGLONG now) {
        last_ = now;
        seen_ = true;
        spent_ = false;
    }
    // Whether a request at `now` is the player's: true for the first within
    // the lifetime of the newest input, false for every other.
    bool Consume(ULONGLONG now) {
        if (!IsActive(now)) return false;
        spent_ = true;
        return true;
    }
    bool IsActive(ULONGLONG now) const {
        return seen_ && !spent_ && now >= last_ && now - last_ <= kLifetimeMs;
    }
    // When the newest input came; zero before any.
    ULONGLONG last() const { return seen_ ? last_ : 0; }

private:
    ULONGLONG last_ = 0;
    bool seen_ = false;
    bool spent_ = false;
};

}  // namespace engine
