// The engine's UI thread: it owns every browser window and all DevTools
// traffic, and work reaches it only as tasks posted here. There is one per
// process, started by CefInitialize and ended by CefShutdown.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace engine {

using EngineTask = std::function<void()>;

// The one way to run work on the engine thread, from any thread, the engine
// thread included: `task` is queued, never run inline. Returns false, and
// drops the task, before the thread has started or once shutdown has begun,
// so nothing posted late runs against an engine that is going away.
bool PostEngineTask(EngineTask task);
// The same, run once `delay_ms` have passed (or dropped with the thread).
bool PostEngineTaskDelayed(EngineTask task, DWORD delay_ms);
// True on the engine thread.
bool OnEngineThread();

// Its start and end, for the engine's Initialize and Shutdown only.
//
// Starts the thread and waits, pumping sent messages, until it takes tasks
// (at most 5 s; a thread that is slow to come still gets its tasks). False,
// with the reason in `error`, when no thread could be made. Once started it
// stays so.
bool StartEngineThread(std::wstring* error);
// Begins the end: `last` (if any) is queued as the last task; every task
// posted after it is dropped, and the thread's loop ends once the tasks
// queued before have run.
void CloseEngineThread(EngineTask last = {});
// Waits, pumping sent messages, for the thread to end; false on timeout.
bool JoinEngineThread(DWORD timeout_ms);

}  // namespace engine
