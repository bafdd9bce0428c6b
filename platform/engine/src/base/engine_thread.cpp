/*
 * Runs one worker thread with a message loop and two queues: tasks to run at once, and tasks
 * sorted by due tick. Post fills the queues under the mutex and sets an event; Loop wakes on that
 * event, on a window message or on the next due tick, and runs the tasks with the mutex released.
 * Start must come before any Post that is to succeed. Close stops the intake and lets the loop
 * finish, and Join then waits for the thread to end.
 */
#include "base/engine_thread.h"

#include <process.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "base/engine_log.h"
#include "base/pumping_wait.h"
#include "win32/unique_handle.h"

namespace engine {
namespace {

constexpr DWORD kStartWaitMs = 5000;

// One failing task must not take the others of its batch with it.
void RunGuarded(EngineTask& task) noexcept {
    try {
        task();
    } catch (const std::exception& e) {
        LogUtf8(std::string("engine task failed: ") + e.what());
    } catch (...) {
        Log(L"engine task failed");
    }
}

class EngineThread {
public:
    EngineThread() : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    bool Start(std::wstring* error);
    bool Post(EngineTask task, bool delayed, DWORD delay_ms);
    void Close(EngineTask last);
    bool Join(DWORD timeout_ms);
    // False for every caller before the start, since 0 is never a real thread id.
    bool IsCurrent() const { return ::GetCurrentThreadId() == thread_id_.load(); }

private:
    // What the new thread is given. It owns them: a starter whose wait timed
    // out has returned, and its stack is gone.
    struct Startup {
        EngineThread* self;
        std::shared_ptr<win32::UniqueKernelHandle> ready;  // manual-reset: it takes tasks
    };
    static unsigned __stdcall Entry(void* arg) noexcept;
    void Loop() noexcept;
    void RunDueTasks();
    DWORD MillisToNextDelayed();

    std::mutex mutex_;
    bool accepting_ = false;  // started, and not closed
    bool closed_ = false;
    std::deque<EngineTask> tasks_;
    std::multimap<ULONGLONG, EngineTask> delayed_;  // by due tick
    win32::UniqueKernelHandle wake_;                // auto-reset: a task arrived
    win32::UniqueKernelHandle thread_;              // the starter's thread only
    std::atomic<DWORD> thread_id_{0};
};

bool EngineThread::Start(std::wstring* error) {
    if (thread_) return true;
    auto ready =
        std::make_shared<win32::UniqueKernelHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The constructor cannot report that wake_ was not created, so that failure surfaces here.
    if (!wake_ || !*ready) {
        *error = L"no event (error " + std::to_wstring(::GetLastError()) + L")";
        return false;
    }
    // Stays owned here until the thread exists, so a failed _beginthreadex frees it.
    auto startup = std::make_unique<Startup>(Startup{this, ready});
    unsigned id = 0;
    const uintptr_t handle = _beginthreadex(nullptr, 0, &Entry, startup.get(), 0, &id);
    if (!handle) {
        *error = L"_beginthreadex failed (errno " + std::to_wstring(errno) + L")";
        return false;
    }
    startup.release();  // the thread's now
    thread_.reset(reinterpret_cast<HANDLE>(handle));
    // Both sides store the same id: Entry does so in case a task asks IsCurrent before this line
    // has run, and this store covers the starter if the thread is slow.
    thread_id_ = id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // From here Post succeeds, even if the thread has not reached its loop; the queue holds
        // the tasks. A Close that came earlier keeps the intake shut.
        accepting_ = !closed_;
    }
    HANDLE wait = ready->get();
    if (PumpingWait(&wait, 1, kStartWaitMs) != 0)
        Log(L"the engine thread is slow to start; its tasks wait for it");
    return true;
}

unsigned __stdcall EngineThread::Entry(void* arg) noexcept {
    std::unique_ptr<Startup> startup(static_cast<Startup*>(arg));
    EngineThread* self = startup->self;
    self->thread_id_ = ::GetCurrentThreadId();
    // Creates the thread's message queue before the starter goes on.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ::SetEvent(startup->ready->get());
    // Gives up the thread's share of the ready event now, not when the loop ends.
    startup.reset();
    self->Loop();
    return 0;
}

// The event is set after the lock is released, so the woken thread does not run straight into a
// held mutex. Several posts may merge into one wake-up, which is enough because Loop takes the
// whole queue at once.
bool EngineThread::Post(EngineTask task, bool delayed, DWORD delay_ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!accepting_) return false;
        if (delayed) {
            // Posted at tick 1000 with a delay of 50, a task gets the key 1050. Tasks with equal
            // keys keep their posting order.
            delayed_.emplace(::GetTickCount64() + delay_ms, std::move(task));
        } else {
            tasks_.push_back(std::move(task));
        }
    }
    ::SetEvent(wake_.get());
    return true;
}

void EngineThread::Close(EngineTask last) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Queued under the same lock that ends the intake, so no other task can be queued behind
        // it. Before the start, or after an earlier Close, `last` is dropped.
        if (last && accepting_) tasks_.push_back(std::move(last));
        accepting_ = false;
        closed_ = true;
    }
    if (wake_) ::SetEvent(wake_.get());
}

bool EngineThread::Join(DWORD timeout_ms) {
    // With no thread ever started there is nothing to wait for. The handle is kept after a
    // timeout, so Join may be called again.
    if (!thread_) return true;
    HANDLE h = thread_.get();
    return PumpingWait(&h, 1, timeout_ms) == 0;
}

// Gives the loop its wait time: INFINITE with no delayed task, 0 for one overdue, else the
// difference; due 1050 at tick 1000 gives 50.
DWORD EngineThread::MillisToNextDelayed() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delayed_.empty()) return INFINITE;
    const ULONGLONG now = ::GetTickCount64();
    const ULONGLONG due = delayed_.begin()->first;
    return due <= now ? 0 : static_cast<DWORD>(due - now);
}

void EngineThread::RunDueTasks() {
    // Read once for the round: tasks that come due at a later tick wait for the next pass, so
    // delayed tasks that post themselves again do not keep window messages waiting.
    const ULONGLONG now = ::GetTickCount64();
    for (;;) {
        EngineTask task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (delayed_.empty() || delayed_.begin()->first > now) return;
            // Taken out of the map before it runs, with the lock gone by then, so the task may
            // itself post without deadlocking.
            task = std::move(delayed_.begin()->second);
            delayed_.erase(delayed_.begin());
        }
        RunGuarded(task);
    }
}

void EngineThread::Loop() noexcept {
    for (;;) {
        // The function is noexcept, so an exception that left it would end the process; here it is
        // logged and the loop goes on.
        try {
            std::deque<EngineTask> batch;
            bool closed = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Tasks posted by this batch land in the emptied queue and run on the next pass,
                // after the messages have had their turn.
                batch.swap(tasks_);
                // Read under the same lock as the swap: once this is true, Post refuses new tasks
                // and the batch already holds Close's last one.
                closed = closed_;
            }
            for (EngineTask& task : batch) RunGuarded(task);
            RunDueTasks();
            MSG msg;
            // WM_QUIT is dispatched like any other message and does not end the loop; only Close
            // does.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            if (closed) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (tasks_.empty()) break;
                continue;
            }
            // A post made since the swap has left the event signalled, so the wait returns at once
            // and no task is missed.
            HANDLE wake = wake_.get();
            ::MsgWaitForMultipleObjectsEx(1, &wake, MillisToNextDelayed(), QS_ALLINPUT,
                                          MWMO_INPUTAVAILABLE);
        } catch (const std::exception& e) {
            LogUtf8(std::string("engine thread task failed: ") + e.what());
        } catch (...) {
            Log(L"engine thread task failed");
        }
    }
    // Tasks left behind belong to nobody now.
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.clear();
    // Delayed tasks not yet due at the end are destroyed without running.
    delayed_.clear();
}

// Lives for the whole process: threads that outlive a bounded shutdown may
// still post to it.
EngineThread& TheEngineThread() {
    static EngineThread* thread = new EngineThread();
    return *thread;
}

}  // namespace

bool PostEngineTask(EngineTask task) { return TheEngineThread().Post(std::move(task), false, 0); }

bool PostEngineTaskDelayed(EngineTask task, DWORD delay_ms) {
    return TheEngineThread().Post(std::move(task), true, delay_ms);
}

bool OnEngineThread() { return TheEngineThread().IsCurrent(); }

bool StartEngineThread(std::wstring* error) { return TheEngineThread().Start(error); }

void CloseEngineThread(EngineTask last) { TheEngineThread().Close(std::move(last)); }

bool JoinEngineThread(DWORD timeout_ms) { return TheEngineThread().Join(timeout_ms); }

}  // namespace engine
