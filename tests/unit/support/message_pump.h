// The unit tests' message pump: a test waits for what it expects to see,
// never for a fixed time.
#pragma once

#include <windows.h>

#include <functional>

namespace test_support {

// How long a wait lasts at most before the test looks anyway (and fails):
// a guard against a hang, with room for a busy machine, not a measure.
inline constexpr DWORD kWaitLimitMs = 5000;

// Delivers this thread's messages, then waits for more and delivers them,
// until `done` holds or `limit_ms` has passed; messages sent from other
// threads are delivered meanwhile. Returns whether `done` held. What is
// queued is delivered at least once, even when `done` holds already (unless
// `limit_ms` passes while it is delivered).
bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms = kWaitLimitMs);

// Delivers what is queued for this thread now: posted messages, the ones
// they post in turn, messages sent from other threads, timers already due.
// Returns once nothing is left, without waiting for anything to come; for
// a test that checks something has not happened (yet).
void PumpPending();

// Both leave a WM_QUIT in the queue, for the test to see or drop, while
// delivering everything else.

}  // namespace test_support
