// The log file's writer: the file capped and turned over, the queue that
// never makes a caller wait (a sink held back shows the lines dropped and
// counted), the cut of long lines, the masking on the way to the file, and
// the end that waits only so long.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "win32/log_file.h"

namespace {

namespace fs = std::filesystem;
using win32::LogLimits;
using win32::LogQueue;
using win32::LogWriter;

// What a held-back sink shares with its test: the sink goes to the writer's
// thread, which may outlive the writer.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool opening = false;
    bool released = false;
    bool opens = true;
    bool writes_wait = false;
    std::vector<std::string> lines;

    template <typename Predicate>
    void WaitFor(Predicate predicate) {
        std::unique_lock lock(mutex);
        changed.wait(lock, predicate);
    }
    void Release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Holds the writer in Open (and, if asked, in every Write) until released.
class HeldSink final : public win32::LogSink {
public:
    explicit HeldSink(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}

    bool Open() override {
        std::unique_lock lock(gate_->mutex);
        gate_->opening = true;
        gate_->changed.notify_all();
        gate_->changed.wait(lock, [&] { return gate_->released; });
        return gate_->opens;
    }
    bool Write(std::string_view line) override {
        std::unique_lock lock(gate_->mutex);
        if (gate_->writes_wait) gate_->changed.wait(lock, [&] { return !gate_->writes_wait; });
        gate_->lines.emplace_back(line);
        gate_->changed.notify_all();
        return true;
    }

private:
    std::shared_ptr<Gate> gate_;
};

std::unique_ptr<win32::LogSink> SinkOf(const std::shared_ptr<Gate>& gate) {
    return std::make_unique<HeldSink>(gate);
}

TEST(LogQueueTest, AFullQueueDropsAndCountsWhileTheWriterIsHeldBack) {
    auto gate = std::make_shared<Gate>();
    auto queue = std::make_shared<LogQueue>(LogLimits{8, 1 << 20, 4096});
    {
        LogWriter writer(queue, SinkOf(gate));
        gate->WaitFor([&] { return gate->opening; });

        // The writer takes nothing: eight lines fit, the rest are dropped,
        // and no Push waits for the writer (the test would hang here).
        int taken = 0;
        for (int i = 0; i < 20; ++i) taken += queue->Push(L"line " + std::to_wstring(i)) ? 1 : 0;
        EXPECT_EQ(taken, 8);

        gate->Release();
        gate->WaitFor([&] { return gate->lines.size() == 9; });
        EXPECT_TRUE(queue->Push(L"after"));
    }
    const std::vector<std::string> lines = gate->Lines();
    ASSERT_EQ(lines.size(), 10u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i) + "\n");
    EXPECT_NE(lines[8].find("[log] 12 lines left out: the log's queue was full\n"),
              std::string::npos)
        << lines[8];
    EXPECT_EQ(lines[9], "after\n");
}

TEST(LogQueueTest, TheQueuedTextIsBoundedToo) {
    LogQueue queue(LogLimits{100, 10, 4096});
    EXPECT_TRUE(queue.Push(L"12345"));
    EXPECT_FALSE(queue.Push(L"123456"));
    EXPECT_TRUE(queue.Push(L"12345"));
    const LogQueue::Batch batch = queue.Take();
    EXPECT_EQ(batch.lines.size(), 2u);
    EXPECT_EQ(batch.dropped, 1u);
    EXPECT_FALSE(batch.last);
}

TEST(LogWriterTest, LinesAreMaskedAndCutOnTheWayToTheSink) {
    auto gate = std::make_shared<Gate>();
    gate->released = true;
    auto queue = std::make_shared<LogQueue>(LogLimits{100, 1 << 20, 64});
    {
        LogWriter writer(queue, SinkOf(gate));
        queue->Push(L"[engine] navigation to https://h/game?token=s3cret&x=1\n");
        queue->Push(std::wstring(1000, L'x') + L"\n");
    }
    const std::vector<std::string> lines = gate->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[engine] navigation to https://h/game?token=***&x=***\n");
    EXPECT_EQ(lines[1], std::string(64 - 7, 'x') + " [cut]\n");
    EXPECT_EQ(lines[1].size(), 64u);
}

TEST(LogWriterTest, WithNowhereToWriteTheQueueTakesNoMoreLines) {
    auto gate = std::make_shared<Gate>();
    gate->released = true;
    gate->opens = false;
    auto queue = std::make_shared<LogQueue>();
    { LogWriter writer(queue, SinkOf(gate)); }
    EXPECT_FALSE(queue->Push(L"kept nowhere"));
    EXPECT_TRUE(gate->Lines().empty());
}

TEST(LogWriterTest, TheEndWaitsOnlySoLongForAStuckSink) {
    auto gate = std::make_shared<Gate>();
    gate->released = true;
    gate->writes_wait = true;
    auto queue = std::make_shared<LogQueue>();
    {
        LogWriter writer(queue, SinkOf(gate), 50);
        queue->Push(L"stuck");
        // The writer's destructor returns although its sink never does.
    }
    EXPECT_TRUE(gate->Lines().empty());
    {
        std::lock_guard lock(gate->mutex);
        gate->writes_wait = false;
    }
    gate->changed.notify_all();
    gate->WaitFor([&] { return gate->lines.size() == 1; });
}

// A folder of the test's own under the temporary folder, gone afterwards.
class LogFolder {
public:
    LogFolder() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        root_ =
            fs::path(temp) / (L"tessarind-log-test-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(::GetTickCount64()));
    }
    ~LogFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Two levels that do not exist yet, as %APPDATA%\Tessarind\logs on a
    // first start.
    std::wstring Logs() const { return (root_ / L"Tessarind" / L"logs").wstring() + L"\\"; }

private:
    fs::path root_;
};

std::vector<std::string> FileLines(const std::wstring& path) {
    std::ifstream in{fs::path(path), std::ios::binary};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RotatingFileTest, PastTheCapTheFileTurnsOverAndTwoFilesAreKept) {
    constexpr unsigned long long kCap = 200;
    LogFolder folder;
    auto file = std::make_unique<win32::RotatingFile>(folder.Logs(), L"tessarind", kCap);
    const std::wstring current = file->CurrentPath();
    const std::wstring older = file->OlderPath();
    auto queue = std::make_shared<LogQueue>();
    {
        LogWriter writer(queue, std::move(file));
        // 40 lines of 20 bytes: 4000 bytes through a 200-byte cap.
        for (int i = 0; i < 40; ++i) {
            wchar_t line[32];
            swprintf(line, 32, L"line %02d of the test\n", i);
            ASSERT_TRUE(queue->Push(line));
        }
    }
    ASSERT_TRUE(fs::exists(current));
    ASSERT_TRUE(fs::exists(older));
    EXPECT_LE(fs::file_size(current), kCap);
    EXPECT_LE(fs::file_size(older), kCap);
    EXPECT_GT(fs::file_size(older), kCap - 20);

    // The older file ends where the current one begins, and the current one
    // ends with the last line.
    const std::vector<std::string> old_lines = FileLines(older);
    const std::vector<std::string> new_lines = FileLines(current);
    ASSERT_FALSE(old_lines.empty());
    ASSERT_FALSE(new_lines.empty());
    EXPECT_EQ(new_lines.back(), "line 39 of the test");
    const int first_new = std::stoi(new_lines.front().substr(5, 2));
    const int last_old = std::stoi(old_lines.back().substr(5, 2));
    EXPECT_EQ(last_old + 1, first_new);
    EXPECT_EQ(new_lines.size(), static_cast<size_t>(40 - first_new));
}

TEST(RotatingFileTest, AFileAlreadyPastTheCapTurnsOverAtTheFirstLine) {
    LogFolder folder;
    {
        win32::RotatingFile first(folder.Logs(), L"tessarind", 1000);
        ASSERT_TRUE(first.Open());
        ASSERT_TRUE(first.Write(std::string(150, 'a') + "\n"));
    }

    // The next start with a smaller cap: the old content is moved aside.
    win32::RotatingFile next(folder.Logs(), L"tessarind", 100);
    ASSERT_TRUE(next.Open());
    ASSERT_TRUE(next.Write("new\n"));
    EXPECT_EQ(FileLines(next.CurrentPath()), std::vector<std::string>{"new"});
    EXPECT_EQ(fs::file_size(next.OlderPath()), 151u);
}

}  // namespace
