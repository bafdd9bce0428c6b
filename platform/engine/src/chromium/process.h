// One running Chromium whose life is bound to this process: under Wine by
// a loopback sentinel connection, on Windows by a job object that kills on
// close. Destroying the object ends Chromium.
#pragma once

#include <windows.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chromium/args.h"
#include "chromium/link_lines.h"
#include "win32/unique_handle.h"

namespace engine {

class ChromiumProcess {
public:
    ChromiumProcess() = default;
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;
    ~ChromiumProcess();

    // Starts `executable` with `args`. `profile_windows` is the profile
    // folder as a Windows path (DevToolsActivePort is read from there).
    // `stop` set meanwhile abandons the launch.
    // `as_root`: Chromium would run as root under Wine.
    bool Launch(const std::wstring& executable, const std::vector<std::wstring>& args,
                const std::wstring& profile_windows, bool as_root, HANDLE stop,
                std::wstring* error);
    // Chromium's DevTools address, once the launch shell names it (under
    // Wine) or DevToolsActivePort holds it; nothing when Chromium exits,
    // `stop` is set or `timeout_ms` passes.
    std::optional<DevToolsEndpoint> WaitForEndpoint(HANDLE stop, DWORD timeout_ms);
    // Ends Chromium now (closing the sentinel or the job). Any thread.
    void Terminate();
    // The browser process's id on Windows (0 under Wine, where the process
    // is a Linux one and Wine knows no id for it).
    DWORD ProcessId();

private:
    bool LaunchUnderWine(const std::wstring& executable, const std::vector<std::wstring>& args,
                         bool as_root, HANDLE stop, std::wstring* error);
    bool LaunchOnWindows(const std::wstring& executable, const std::vector<std::wstring>& args,
                         std::wstring* error);

    bool HasSentinel();
    // The endpoint when the launch shell's lines name it, waiting up to
    // `wait_ms` for what it sends; `*closed` once the connection has closed
    // (Chromium exited).
    std::optional<DevToolsEndpoint> ReadSentinel(DWORD wait_ms, bool* closed);

    std::wstring port_file_;
    std::mutex mutex_;  // the handles below: Terminate may come from another thread
    win32::UniqueSocket listener_;
    win32::UniqueSocket sentinel_;
    std::string sentinel_bytes_;  // what came after the shell's hello, not yet read
    LineSplitter sentinel_lines_;
    win32::UniqueKernelHandle job_;
    win32::UniqueKernelHandle process_;
};

}  // namespace engine
