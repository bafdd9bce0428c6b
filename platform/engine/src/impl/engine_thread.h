// The engine's UI thread: owns every browser window and all DevTools
// traffic. Work reaches it only through its task queue.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "win32/unique_handle.h"

namespace engine {

class EngineThread {
public:
    using Task = std::function<void()>;

    EngineThread();
    ~EngineThread();

    // Starts the thread; returns once it can take tasks.
    void Start();
    // Queues `task`. Dropped once the thread has been asked to stop.
    void Post(Task task);
    // Runs `task` on the thread after `delay_ms` (engine thread only).
    void PostDelayed(Task task, DWORD delay_ms);
    // Asks the loop to end after the tasks queued so far.
    void RequestStop();
    // Waits (pumping sent messages) for the thread to end; false on timeout.
    bool Join(DWORD timeout_ms);
    bool IsCurrent() const { return ::GetCurrentThreadId() == thread_id_; }
    bool Running() const { return running_; }

private:
    void Main() noexcept;
    void RunDueTasks();
    DWORD MillisToNextDelayed() const;

    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool stop_requested_ = false;
    std::multimap<ULONGLONG, Task> delayed_;  // engine thread only
    win32::UniqueKernelHandle wake_;          // auto-reset: a task arrived
    win32::UniqueKernelHandle thread_;
    DWORD thread_id_ = 0;
    bool running_ = false;
};

}  // namespace engine
