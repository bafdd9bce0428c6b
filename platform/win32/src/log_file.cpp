/*
 * Carries debug lines from any thread to a size-capped file through a bounded queue. Callers only
 * trim and queue a line; one writer thread takes everything waiting, masks and cuts each line and
 * hands it to the sink. The queue's mutex guards what the threads share, while the sink is used by
 * the writer thread alone and has no lock. Closing the queue is the stop signal, whether it comes
 * from the owner at the end or from the writer after a failure.
 */
#include "win32/log_file.h"

#include <cstdio>
#include <utility>

#include "win32/log.h"
#include "win32/log_mask.h"
#include "win32/text.h"

namespace win32 {
namespace {

constexpr wchar_t kLogPrefix[] = L"[log] ";
constexpr wchar_t kFileName[] = L"tessarind";

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The file's form of a queued line: masked, cut to the cap, one newline.
std::string FileLine(const std::wstring& line, size_t max_bytes) {
    std::wstring_view text(line);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.remove_suffix(1);
    // Masking comes before the cut because "***" can be longer than the value it replaces, and the
    // cap must hold for the final text.
    std::string out = MaskSecrets(Narrow(text));
    // One byte is kept back for the newline: with a cap of 4096, the text gets at most 4095.
    CutLine(out, max_bytes > 0 ? max_bytes - 1 : 0);
    out.push_back('\n');
    return out;
}

std::wstring DroppedLine(size_t dropped) {
    // The stamp carries the writer's thread and the time of this report, not those of the dropped
    // lines.
    return log_detail::Stamp() + kLogPrefix + std::to_wstring(dropped) +
           L" lines left out: the log's queue was full";
}

// The writer thread's body; nothing it meets leaves it.
void WriteLines(const std::shared_ptr<LogQueue>& queue, LogSink& sink) noexcept {
    try {
        if (!sink.Open()) {
            // Closed before the message, since DebugLine also pushes to the process's queue: the
            // line is then refused there and reaches the debug output only.
            queue->Close();
            DebugLine(kLogPrefix,
                      L"the log file cannot be opened: the client runs on without a log");
            return;
        }
        const size_t max_bytes = queue->limits().max_line_bytes;
        for (;;) {
            LogQueue::Batch batch = queue->Take();
            bool written = true;
            for (const std::wstring& line : batch.lines) {
                written = sink.Write(FileLine(line, max_bytes));
                if (!written) break;
            }
            if (written && batch.dropped > 0)
                written = sink.Write(FileLine(DroppedLine(batch.dropped), max_bytes));
            if (!written) {
                queue->Close();
                DebugLine(kLogPrefix,
                          L"the log file cannot be written: the client runs on without a log");
                return;
            }
            // Checked after the batch is written, so lines queued before Close still reach the
            // sink.
            if (batch.last) return;
        }
    } catch (...) {
        queue->Close();
        DebugLine(kLogPrefix, L"the log's writer failed: the client runs on without a log");
    }
}

// Allocated once and not freed, so a thread still running at process exit does not meet a
// destroyed mutex. Folder() does the same.
std::mutex& FolderMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::wstring& Folder() {
    static std::wstring* folder = new std::wstring;
    return *folder;
}

void SetProcessLogFolder(std::wstring folder) {
    std::lock_guard lock(FolderMutex());
    Folder() = std::move(folder);
}

}  // namespace

bool LogQueue::Push(std::wstring line) noexcept {
    try {
        // One character more than the file's cap, so the file's cut still
        // shows that something went.
        const size_t keep = limits_.max_line_bytes + 1;
        if (line.size() > keep) {
            // With the default cap, 5000 characters are cut to 4097, or to 4096 if the last one
            // kept would be a high surrogate parted from its other half.
            line.resize(IsHighSurrogate(line[keep - 1]) ? keep - 1 : keep);
        }
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            // A line that lands exactly on the character limit still fits.
            if (lines_.size() >= limits_.max_lines || chars_ + line.size() > limits_.max_chars) {
                ++dropped_;
                return false;
            }
            chars_ += line.size();
            lines_.push_back(std::move(line));
        }
        ready_.notify_one();
        return true;
    } catch (...) {
        return false;
    }
}

LogQueue::Batch LogQueue::Take() {
    Batch batch;
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !lines_.empty() || dropped_ > 0; });
    // Swapping keeps the lock short: the writer gets the whole vector and does its disk work
    // unlocked.
    batch.lines.swap(lines_);
    batch.dropped = std::exchange(dropped_, 0);
    // Read under the same lock as the swap; as Push refuses lines once closed, nothing can follow
    // the last batch.
    batch.last = closed_;
    chars_ = 0;
    return batch;
}

void LogQueue::Close() {
    {
        // Set under the lock, or a waiter between its check and its sleep could miss the wake-up.
        // Closing twice is harmless.
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

RotatingFile::RotatingFile(std::wstring folder, std::wstring name, unsigned long long cap_bytes)
    : folder_(std::move(folder)), name_(std::move(name)), cap_(cap_bytes) {}

bool RotatingFile::Open() {
    if (folder_.empty()) return false;
    // Every folder on the way (the client's own folder is made by the
    // settings only when they are first written); those there already
    // refuse quietly.
    for (size_t slash = folder_.find(L'\\'); slash != std::wstring::npos;
         slash = folder_.find(L'\\', slash + 1)) {
        if (slash > 0 && folder_[slash - 1] != L':')
            ::CreateDirectoryW(folder_.substr(0, slash).c_str(), nullptr);
    }
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    return OpenCurrent(OPEN_ALWAYS);
}

bool RotatingFile::OpenCurrent(DWORD disposition) {
    // Append access puts each write at the end of the file; the share flags let others read,
    // rename or delete it meanwhile.
    file_.reset(::CreateFileW(CurrentPath().c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return false;
    LARGE_INTEGER size{};
    // An earlier run's bytes count towards the cap.
    size_ =
        ::GetFileSizeEx(file_.get(), &size) ? static_cast<unsigned long long>(size.QuadPart) : 0;
    return true;
}

bool RotatingFile::Rotate() {
    file_.reset();
    // Should the older file not give way (another program holds it), the
    // current one is begun anew rather than let grow.
    ::MoveFileExW(CurrentPath().c_str(), OlderPath().c_str(), MOVEFILE_REPLACE_EXISTING);
    return OpenCurrent(CREATE_ALWAYS);
}

bool RotatingFile::Write(std::string_view line) {
    if (!file_) return false;
    // Rotates before the write: at 1048500 bytes, a 100-byte line would pass a cap of 1048576. An
    // empty file takes even an oversized line, so it does not replace the older file with nothing.
    if (size_ > 0 && size_ + line.size() > cap_ && !Rotate()) return false;
    DWORD written = 0;
    if (!::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
        return false;
    size_ += written;
    return true;
}

LogWriter::LogWriter(std::shared_ptr<LogQueue> queue, std::unique_ptr<LogSink> sink,
                     unsigned drain_wait_ms)
    : queue_(std::move(queue)), drain_wait_ms_(drain_wait_ms) {
    std::promise<void> finished;
    finished_ = finished.get_future();
    // The thread owns what it uses, so that one left behind at the end
    // (stuck on the disk) still has it.
    std::shared_ptr<LogSink> owned(std::move(sink));
    // Captures no `this`, so a detached thread can outlive the LogWriter. The future is taken
    // before the promise moves in here.
    thread_ = std::thread([queue = queue_, owned, finished = std::move(finished)]() mutable {
        WriteLines(queue, *owned);
        finished.set_value();
    });
}

LogWriter::~LogWriter() {
    queue_->Close();
    if (finished_.wait_for(std::chrono::milliseconds(drain_wait_ms_)) ==
        std::future_status::ready) {
        // Brief, as the future is set once WriteLines has returned.
        thread_.join();
    } else {
        thread_.detach();
    }
}

ProcessLogFile::ProcessLogFile(const std::wstring& folder)
    : writer_(log_detail::ProcessQueue(),
              std::make_unique<RotatingFile>(folder, kFileName, kCapBytes)) {
    if (!folder.empty()) SetProcessLogFolder(folder);
}

// Runs before writer_ is destroyed, so the folder already reads empty while the last lines drain.
// That then closes the process's queue, which cannot be reopened: a second ProcessLogFile would
// receive no new lines.
ProcessLogFile::~ProcessLogFile() { SetProcessLogFolder(std::wstring()); }

std::wstring ProcessLogFolder() {
    std::lock_guard lock(FolderMutex());
    return Folder();
}

namespace log_detail {

const std::shared_ptr<LogQueue>& ProcessQueue() {
    // Never destroyed: threads may still write as the process exits.
    static auto* queue = new std::shared_ptr<LogQueue>(std::make_shared<LogQueue>());
    return *queue;
}

std::wstring Stamp() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                  static_cast<unsigned long>(::GetCurrentThreadId()));
    return text;
}

}  // namespace log_detail
}  // namespace win32
