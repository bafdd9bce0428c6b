/*
 * Runs queued tasks, delayed tasks and window messages on one thread. Other threads hand work over
 * through Post, which fills a queue under the mutex and sets an event; the loop in Main takes the
 * whole queue at once, runs it unlocked, then runs what is due, empties the message queue and
 * sleeps until the event, a message or the next due time. RequestStop lets the tasks already
 * queued finish, while delayed tasks not yet due are dropped.
 */
#include "impl/engine_thread.h"

#include <process.h>

#include "impl/engine_log.h"
#include "impl/pumping_wait.h"

namespace engine {

EngineThread::EngineThread() : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

EngineThread::~EngineThread() = default;

void EngineThread::Start() {
    if (running_) return;
    win32::UniqueKernelHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    struct StartArgs {
        EngineThread* self;
        HANDLE ready;
    } args{this, ready.get()};
    unsigned id = 0;
    struct Entry {
        static unsigned __stdcall Run(void* p) {
            auto* a = static_cast<StartArgs*>(p);
            // Copied out before the event is set, because `args` lives on the stack of Start,
            // which may return right after.
            EngineThread* self = a->self;
            // Creates the thread's message queue before anyone posts to it.
            MSG msg;
            ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
            ::SetEvent(a->ready);
            self->Main();
            return 0;
        }
    };
    thread_.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Entry::Run, &args, 0, &id)));
    thread_id_ = id;
    running_ = true;
    HANDLE h = ready.get();
    PumpingWait(&h, 1, 5000);
}

void EngineThread::Post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_requested_) return;
        tasks_.push_back(std::move(task));
    }
    ::SetEvent(wake_.get());
}

void EngineThread::PostDelayed(Task task, DWORD delay_ms) {
    // Takes no lock, as only the engine thread touches this map. Tasks with equal due times keep
    // the order they were added in.
    delayed_.emplace(::GetTickCount64() + delay_ms, std::move(task));
    ::SetEvent(wake_.get());
}

void EngineThread::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_requested_ = true;
    }
    ::SetEvent(wake_.get());
}

bool EngineThread::Join(DWORD timeout_ms) {
    // A thread that was never started counts as ended.
    if (!thread_) return true;
    HANDLE h = thread_.get();
    return PumpingWait(&h, 1, timeout_ms) == 0;
}

DWORD EngineThread::MillisToNextDelayed() const {
    if (delayed_.empty()) return INFINITE;
    ULONGLONG now = ::GetTickCount64();
    ULONGLONG due = delayed_.begin()->first;
    // Due at 5300 with the clock at 5000 gives 300; a time already past gives 0, so the wait
    // returns at once.
    return due <= now ? 0 : static_cast<DWORD>(due - now);
}

namespace {

// One failing task must not take the others of its batch with it.
void RunGuarded(EngineThread::Task& task) noexcept {
    try {
        task();
    } catch (const std::exception& e) {
        LogUtf8(std::string("engine task failed: ") + e.what());
    } catch (...) {
        Log(L"engine task failed");
    }
}

}  // namespace

void EngineThread::RunDueTasks() {
    const ULONGLONG now = ::GetTickCount64();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
        Task task = std::move(delayed_.begin()->second);
        // Removed before it runs, since the task may call PostDelayed and change the map.
        delayed_.erase(delayed_.begin());
        RunGuarded(task);
    }
}

void EngineThread::Main() noexcept {
    for (;;) {
        try {
            std::deque<Task> batch;
            bool stop = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Swapped out so that tasks run without the lock and can call Post themselves;
                // what they post waits for the next round.
                batch.swap(tasks_);
                stop = stop_requested_;
            }
            for (Task& task : batch) RunGuarded(task);
            RunDueTasks();
            MSG msg;
            // WM_QUIT gets no special treatment here: only the stop flag ends the loop.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            if (stop) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (tasks_.empty()) break;
                continue;
            }
            // The event stays set if a Post came while tasks were running, so the wait then
            // returns at once and no task is overlooked.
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
    delayed_.clear();
}

}  // namespace engine
