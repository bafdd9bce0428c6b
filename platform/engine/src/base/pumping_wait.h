// Waiting without deadlock: the other thread may be inside a SendMessage to
// one of this thread's windows, so every wait keeps delivering sent messages.
#pragma once

#include <windows.h>

namespace engine {

// Waits for any of `handles` (none: just sleeps) for at most `timeout_ms`
// (INFINITE: for as long as it takes), delivering messages sent to this
// thread meanwhile. Returns the index of the signalled handle, or -1 on
// timeout. Every wait of a thread that owns windows goes through here.
int PumpingWait(const HANDLE* handles, DWORD count, DWORD timeout_ms);

}  // namespace engine
