// How long to wait before each new try of something that keeps failing:
// doubling from a first delay up to a cap, so a service that comes back is
// found again within the cap and one that stays away costs little.
#pragma once

#include <windows.h>

class RetryBackoff {
public:
    constexpr RetryBackoff(UINT first_ms, UINT cap_ms) : first_ms_(first_ms), cap_ms_(cap_ms) {}

    // The delay before the next try; each call doubles the next one.
    UINT NextDelayMs() {
        UINT delay = first_ms_;
        for (int i = 0; i < tries_ && delay < cap_ms_; ++i) delay *= 2;
        if (delay > cap_ms_) delay = cap_ms_;
        if (delay < cap_ms_) ++tries_;
        return delay;
    }
    void Reset() { tries_ = 0; }

private:
    UINT first_ms_;
    UINT cap_ms_;
    int tries_ = 0;
};
