// The client's log file: every debug line (log.h) also goes, stamped with
// the local time and its thread, to a file the player can send. Lines are
// handed to a queue and written by a thread of the log's own, so no caller
// (the UI, the engine's threads) ever waits for the disk: the queue is
// bounded, and lines that find it full are dropped and counted. The file is
// capped: past the cap it becomes the one older file and a new one begins.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "win32/unique_handle.h"

namespace win32 {

struct LogLimits {
    size_t max_lines = 4096;
    // Characters queued, all lines together.
    size_t max_chars = 1 << 20;
    // One line in the file, in bytes (UTF-8); longer ones are cut.
    size_t max_line_bytes = 4096;
};

// The lines waiting for the writer. Push never waits for anything but the
// queue's lock, held only to move a line in or the lines out.
class LogQueue {
public:
    explicit LogQueue(LogLimits limits = {}) : limits_(limits) {}
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // Queues `line`; false when it was dropped (the queue full, or closed).
    bool Push(std::wstring line) noexcept;

    struct Batch {
        std::vector<std::wstring> lines;
        // Lines dropped after these, because the queue was full.
        size_t dropped = 0;
        // Closed and nothing more to come.
        bool last = false;
    };
    // Waits until a line is queued or the queue is closed, and takes
    // everything queued.
    Batch Take();

    // No more lines are taken; what is queued can still be taken.
    void Close();

    const LogLimits& limits() const { return limits_; }

private:
    const LogLimits limits_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::wstring> lines_;
    size_t chars_ = 0;
    size_t dropped_ = 0;
    bool closed_ = false;
};

// Where the writer puts the lines: the rotating file, or a test's fake.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Called once, on the writer's thread, before any line; false when
    // there is nowhere to write (the writer then says so and ends).
    virtual bool Open() = 0;
    // One finished line (UTF-8, newline included); false when the sink
    // cannot write any more.
    virtual bool Write(std::string_view line) = 0;
};

// `name`.log in `folder` (ending in a backslash, made with its parent if
// missing), moved to `name`.1.log (replacing the one there) when a line
// would take it past `cap_bytes`: at most about twice the cap on disk.
class RotatingFile final : public LogSink {
public:
    RotatingFile(std::wstring folder, std::wstring name, unsigned long long cap_bytes);

    bool Open() override;
    bool Write(std::string_view line) override;

    std::wstring CurrentPath() const { return folder_ + name_ + L".log"; }
    std::wstring OlderPath() const { return folder_ + name_ + L".1.log"; }

private:
    bool OpenCurrent(DWORD disposition);
    bool Rotate();

    const std::wstring folder_;
    const std::wstring name_;
    const unsigned long long cap_;
    UniqueFile file_;
    unsigned long long size_ = 0;
};

// The writer: a thread that takes the queue's lines, masks what must never
// be written (log_mask.h), cuts them to the line cap and hands them to the
// sink. Ending it closes the queue and lets the thread write what is queued,
// waiting at most `drain_wait_ms`; a thread stuck on the disk past that is
// left to end by itself (it shares nothing that goes with this object).
class LogWriter {
public:
    LogWriter(std::shared_ptr<LogQueue> queue, std::unique_ptr<LogSink> sink,
              unsigned drain_wait_ms = 2000);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

private:
    std::shared_ptr<LogQueue> queue_;
    unsigned drain_wait_ms_;
    std::future<void> finished_;
    std::thread thread_;
};

// The process's log file. While one of these lives, the process's debug
// lines (and those queued since the process started) go to
// `folder`tessarind.log. Made once, by the client's start.
class ProcessLogFile {
public:
    static constexpr unsigned long long kCapBytes = 1024 * 1024;

    explicit ProcessLogFile(const std::wstring& folder);
    ~ProcessLogFile();
    ProcessLogFile(const ProcessLogFile&) = delete;
    ProcessLogFile& operator=(const ProcessLogFile&) = delete;

private:
    LogWriter writer_;
};

// The folder of the process's log file, with its trailing backslash; empty
// while there is none.
std::wstring ProcessLogFolder();

namespace log_detail {
// The queue every debug line of the process goes to (log.cpp's sink); it
// takes lines from the start of the process, so a log file begun later
// holds the start-up lines too.
const std::shared_ptr<LogQueue>& ProcessQueue();
// "2026-12-21 21:30:05.123 [1234] " for this moment and this thread.
std::wstring Stamp();
}  // namespace log_detail

}  // namespace win32
