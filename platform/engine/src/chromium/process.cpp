/*
 * Starts Chromium in one of two ways and finds out where its DevTools listen. Launch settles the
 * path of the port file, then holds on to something that tells of Chromium's life: a socket to the
 * launch shell under Wine, a job and a process handle on Windows. WaitForEndpoint comes after
 * Launch and polls the port file, giving up early when that socket or process shows the end. The
 * mutex guards the handles, since Terminate may drop them from another thread while a wait is
 * running.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "chromium/process.h"

#include "base/engine_log.h"
#include "chromium/host_system.h"
#include "chromium/link_secret.h"
#include "chromium/unix_shell.h"
#include "win32/wine.h"
#include "win32/socket.h"

namespace engine {

namespace {

// The shell connects within moments; Chromium's start is waited for after.
constexpr DWORD kSentinelTimeoutMs = 10000;
// RandomHex turns these into 32 digits, so the greeting is 6 + 32 = 38 bytes, well under the line
// limit.
constexpr size_t kSecretBytes = 16;

std::wstring JoinWindowsCommandLine(const std::wstring& program,
                                    const std::vector<std::wstring>& args) {
    std::wstring line = WindowsQuote(program);
    for (const std::wstring& a : args) line += L" " + WindowsQuote(a);
    return line;
}

}  // namespace

ChromiumProcess::~ChromiumProcess() { Terminate(); }

bool ChromiumProcess::Launch(const std::wstring& executable, const std::vector<std::wstring>& args,
                             const std::wstring& profile_windows, bool as_root, HANDLE stop,
                             std::wstring* error) {
    // Set without the lock, so Launch has to return before WaitForEndpoint reads it. "C:\p" and
    // "C:\p\" both give "C:\p\DevToolsActivePort".
    port_file_ = profile_windows;
    if (!port_file_.empty() && port_file_.back() != L'\\') port_file_ += L'\\';
    port_file_ += L"DevToolsActivePort";
    // A file left by an earlier run would name a dead port.
    ::DeleteFileW(port_file_.c_str());
    return win32::RunningUnderWine() ? LaunchUnderWine(executable, args, as_root, stop, error)
                                     : LaunchOnWindows(executable, args, error);
}

bool ChromiumProcess::LaunchUnderWine(const std::wstring& executable,
                                      const std::vector<std::wstring>& args, bool as_root,
                                      HANDLE stop, std::wstring* error) {
    if (!win32::EnsureWinsock()) {
        *error = L"Winsock is not available";
        return false;
    }
    const std::string secret = RandomHex(kSecretBytes);
    if (secret.empty()) {
        *error = L"no random numbers for the sentinel's secret";
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    int port = 0;
    listener_ = ListenOnLoopback(&port);
    if (!listener_) {
        *error = L"cannot open the sentinel socket";
        return false;
    }
    // The wait below can last ten seconds, so it runs on a copy of the handle with the lock
    // released; otherwise Terminate and ProcessId would block until it ended.
    const SOCKET listener = listener_.get();
    lock.unlock();
    DWORD code = 0;
    if (!StartUnixShell(BuildSentinelScript(executable, args, port, as_root), secret, &code)) {
        *error = L"cannot start /bin/bash (error " + std::to_wstring(code) + L")";
        return false;
    }
    // The shell connects once Chromium is started; hold the connection for
    // Chromium's whole life. Whoever else connects first is turned away.
    std::optional<HelloConnection> shell =
        AcceptHello(listener, secret, kSentinelTimeoutMs, stop, L"Chromium's launch shell");
    lock.lock();
    // Nobody else is to be taken from here on.
    listener_.reset();
    if (!shell) {
        *error = L"the launch shell never connected back";
        return false;
    }
    sentinel_ = std::move(shell->socket);
    return true;
}

bool ChromiumProcess::LaunchOnWindows(const std::wstring& executable,
                                      const std::vector<std::wstring>& args, std::wstring* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    job_.reset(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job_ || !::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                            sizeof limits)) {
        *error = L"cannot create the job object";
        return false;
    }
    // CreateProcessW may write to the command line it is given, so it needs this local, writable
    // string.
    std::wstring line = JoinWindowsCommandLine(executable, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Suspended until the step that puts it into the job: a child process started before that
    // would be outside the job and could outlive it.
    if (!::CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        *error =
            L"cannot start " + executable + L" (error " + std::to_wstring(::GetLastError()) + L")";
        return false;
    }
    win32::UniqueKernelHandle thread(pi.hThread);
    process_.reset(pi.hProcess);
    ::AssignProcessToJobObject(job_.get(), process_.get());
    ::ResumeThread(thread.get());
    return true;
}

// Looks about every 20 ms, with the stop event serving as the sleep so that setting it cuts the
// wait short. The file is read before the deadline is checked, so even a timeout of 0 gets one
// look.
std::optional<DevToolsEndpoint> ChromiumProcess::WaitForEndpoint(HANDLE stop, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        if (auto text = ReadSmallFile(port_file_, 4096)) {
            // The file is written in one go but may be caught half written.
            if (text->find('\n') != std::string::npos) {
                if (auto ep = ParseDevToolsActivePort(*text)) return ep;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
        }
        // Called after the block above has released mutex_, which SentinelClosed locks itself and
        // which is not recursive.
        if (SentinelClosed()) return {};  // Chromium exited before it was ready
        if (::GetTickCount64() >= deadline) return {};
        if (::WaitForSingleObject(stop, 20) == WAIT_OBJECT_0) return {};
    }
}

bool ChromiumProcess::SentinelClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sentinel_) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sentinel_.get(), &readable);
    timeval now{0, 0};
    if (::select(0, &readable, nullptr, nullptr, &now) != 1) return false;
    char byte;
    // Readable means data or an end. Peeking tells them apart, 0 for an orderly close and a
    // negative value for an error, and leaves any data in place for a later read.
    return ::recv(sentinel_.get(), &byte, 1, MSG_PEEK) <= 0;
}

DWORD ChromiumProcess::ProcessId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return process_ ? ::GetProcessId(process_.get()) : 0;
}

void ChromiumProcess::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    sentinel_.reset();
    listener_.reset();
    job_.reset();
    process_.reset();
}

}  // namespace engine
