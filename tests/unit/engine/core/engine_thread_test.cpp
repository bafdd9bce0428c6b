// The engine thread through the one way to post to it. A process has one
// engine thread, started once and closed once, so its whole life is one
// test (CTest runs each test in a process of its own).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/engine_thread.h"
#include "win32/unique_handle.h"

namespace {

using engine::CloseEngineThread;
using engine::JoinEngineThread;
using engine::OnEngineThread;
using engine::PostEngineTask;
using engine::PostEngineTaskDelayed;
using engine::StartEngineThread;

// A bound on waiting for the thread, so a broken thread fails the test
// instead of hanging it; never a measure of speed.
constexpr DWORD kPatienceMs = 10000;

class Signal {
public:
    Signal() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void Set() { ::SetEvent(event_.get()); }
    bool Wait() { return ::WaitForSingleObject(event_.get(), kPatienceMs) == WAIT_OBJECT_0; }

private:
    win32::UniqueKernelHandle event_;
};

// What the tasks saw, in the order they ran.
class Journal {
public:
    void Add(std::string entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

TEST(EngineThreadTest, RunsWhatIsPostedInOrderOnItsOwnThreadAndNothingOutsideItsLife) {
    Journal journal;

    // Before the start nothing is taken.
    EXPECT_FALSE(PostEngineTask([&] { journal.Add("before start"); }));
    EXPECT_FALSE(PostEngineTaskDelayed([&] { journal.Add("before start, delayed"); }, 0));
    EXPECT_FALSE(OnEngineThread());

    std::wstring error;
    ASSERT_TRUE(StartEngineThread(&error)) << std::string(error.begin(), error.end());
    EXPECT_TRUE(StartEngineThread(&error)) << "a second start is the same thread";
    EXPECT_FALSE(OnEngineThread()) << "the starter is not the engine thread";

    // Tasks run on the engine thread, in the order posted; one posted from a
    // task is queued behind the others, never run inside its poster; one that
    // throws does not stop those after it.
    const DWORD main_thread = ::GetCurrentThreadId();
    std::atomic<DWORD> engine_thread{0};
    Signal all_posted, first_batch_done;
    // Holds the thread until the main thread has posted the rest.
    ASSERT_TRUE(PostEngineTask([&] { all_posted.Wait(); }));
    ASSERT_TRUE(PostEngineTask([&] {
        engine_thread = ::GetCurrentThreadId();
        journal.Add(OnEngineThread() ? "1 on the engine thread" : "1 elsewhere");
        PostEngineTask([&] { journal.Add("posted by 1"); });
        journal.Add("1 done");
    }));
    ASSERT_TRUE(PostEngineTask([&] {
        journal.Add("2 throws");
        throw std::runtime_error("a failing task");
    }));
    ASSERT_TRUE(PostEngineTask([&] { journal.Add("3"); }));
    ASSERT_TRUE(PostEngineTask([&] { PostEngineTask([&] { first_batch_done.Set(); }); }));
    all_posted.Set();
    ASSERT_TRUE(first_batch_done.Wait());
    EXPECT_NE(engine_thread.load(), 0u);
    EXPECT_NE(engine_thread.load(), main_thread);
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"1 on the engine thread", "1 done",
                                                           "2 throws", "3", "posted by 1"}));

    // A delayed task runs on the engine thread, never before its delay.
    constexpr DWORD kDelayMs = 120;
    Signal delayed_ran;
    std::atomic<ULONGLONG> ran_after{0};
    std::atomic<bool> delayed_on_engine_thread{false};
    const ULONGLONG posted_at = ::GetTickCount64();
    ASSERT_TRUE(PostEngineTaskDelayed(
        [&] {
            ran_after = ::GetTickCount64() - posted_at;
            delayed_on_engine_thread = OnEngineThread();
            delayed_ran.Set();
        },
        kDelayMs));
    ASSERT_TRUE(delayed_ran.Wait());
    EXPECT_GE(ran_after.load(), kDelayMs);
    EXPECT_TRUE(delayed_on_engine_thread.load());

    // Closing: what was queued before runs, then the last task; whatever is
    // posted after it, from any thread, is dropped; then the thread ends.
    Journal ending;
    Signal release;
    ASSERT_TRUE(PostEngineTask([&] {
        release.Wait();  // holds the queue so the close comes behind this
        ending.Add("queued before the close");
    }));
    CloseEngineThread([&] {
        ending.Add("last");
        ending.Add(PostEngineTask([&] { ending.Add("posted by the last"); })
                       ? "the last could post"
                       : "the last could not post");
    });
    EXPECT_FALSE(PostEngineTask([&] { ending.Add("posted after the close"); }));
    EXPECT_FALSE(PostEngineTaskDelayed([&] { ending.Add("delayed after the close"); }, 0));
    release.Set();
    ASSERT_TRUE(JoinEngineThread(kPatienceMs));
    EXPECT_EQ(ending.Entries(), (std::vector<std::string>{"queued before the close", "last",
                                                          "the last could not post"}));
    EXPECT_FALSE(StartEngineThread(&error) && PostEngineTask([] {}))
        << "a closed engine thread takes no more tasks";
}

}  // namespace
