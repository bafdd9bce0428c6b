#include "message_pump.h"

#include <algorithm>

namespace test_support {
namespace {

// Between two looks at the condition when no message comes: it may be made
// true by another thread without a message to this one.
constexpr DWORD kLookAgainMs = 10;

// Takes a WM_QUIT out of the queue while the rest is delivered (it comes
// before timers and painting, so left in place it would hold them back)
// and posts it again when the pump is done.
class HeldQuit {
public:
    HeldQuit() = default;
    ~HeldQuit() {
        if (held_) ::PostQuitMessage(code_);
    }
    HeldQuit(const HeldQuit&) = delete;
    HeldQuit& operator=(const HeldQuit&) = delete;

    void Hold(const MSG& quit) {
        held_ = true;
        code_ = static_cast<int>(quit.wParam);
    }

private:
    bool held_ = false;
    int code_ = 0;
};

// Stops at `deadline` too: messages that keep bringing more (windows
// answering each other's moves) would otherwise keep the queue from running
// dry, and a test would hang instead of failing.
void DeliverQueued(HeldQuit& quit, ULONGLONG deadline = ~0ULL) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit.Hold(msg);
        } else {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (::GetTickCount64() >= deadline) return;
    }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + limit_ms;
    HeldQuit quit;
    for (;;) {
        DeliverQueued(quit, deadline);
        if (done()) return true;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kLookAgainMs));
        ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void PumpPending() {
    HeldQuit quit;
    DeliverQueued(quit);
}

}  // namespace test_support
