/*
 * Waits on handles in rounds, waking to let sent messages in and then waiting again for the time
 * that remains.
 */
#include "base/pumping_wait.h"

namespace engine {

int PumpingWait(const HANDLE* handles, DWORD count, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        // Recomputed each round, so messages cannot stretch the wait: with 5000 ms asked and 1200
        // gone, 3800 are left.
        const DWORD left = timeout_ms == INFINITE ? INFINITE
                           : now >= deadline      ? 0
                                                  : static_cast<DWORD>(deadline - now);
        // Only sent messages wake it, not posted ones.
        DWORD r = ::MsgWaitForMultipleObjectsEx(count, handles, left, QS_SENDMESSAGE, 0);
        if (r < WAIT_OBJECT_0 + count) return static_cast<int>(r - WAIT_OBJECT_0);
        if (r == WAIT_OBJECT_0 + count) {
            // Delivers the sent messages only; posted ones stay queued.
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        if (r == WAIT_TIMEOUT || left == 0) return -1;
        return -1;  // WAIT_FAILED: bad handle; do not spin.
    }
}

}  // namespace engine
