// One Chromium and the DevTools connection to it. A worker thread launches
// Chromium, waits for its DevTools port, opens the browser WebSocket and
// then only reads: every message is parsed there and handed to the engine
// thread. Commands are sent from the engine thread under a lock.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium/process.h"
#include "win32/unique_handle.h"

namespace engine {

struct LinkConfig {
    std::wstring executable;
    std::vector<std::wstring> args;
    std::wstring profile_windows;  // DevToolsActivePort is read from there
    bool as_root = false;          // Chromium runs as root (Linux side)
};

// Run on the engine thread (the link posts them there).
struct LinkCallbacks {
    std::function<void()> on_ready;
    std::function<void(nlohmann::json&&)> on_message;
    // Chromium could not be started, or it went away. Called once.
    std::function<void(const std::wstring& why)> on_lost;
};

class ChromiumLink : public std::enable_shared_from_this<ChromiumLink> {
public:
    static std::shared_ptr<ChromiumLink> Start(LinkConfig config, LinkCallbacks callbacks);
    ~ChromiumLink();

    // Sends one text message; false when the connection is not open.
    bool Send(const std::string& text);
    // Ends the link: waits up to `grace_ms` for Chromium to close the
    // connection by itself (after Browser.close), then ends Chromium and the
    // reader. Pumps sent messages while it waits.
    void Stop(DWORD grace_ms);

    // Chromium's browser process id on Windows (0 under Wine).
    DWORD ChromiumProcessId() { return process_.ProcessId(); }

    // Milliseconds from Start to an open DevTools connection (0 until then).
    ULONGLONG ReadyAfterMs() const { return ready_after_ms_; }

private:
    ChromiumLink(LinkConfig config, LinkCallbacks callbacks);
    void ThreadMain() noexcept;
    bool Connect(const DevToolsEndpoint& ep, std::wstring* error);
    void ReadLoop();
    void PostLost(const std::wstring& why);

    LinkConfig config_;
    LinkCallbacks callbacks_;
    ChromiumProcess process_;
    win32::UniqueKernelHandle stop_event_;
    win32::UniqueKernelHandle thread_;
    win32::UniqueInternet session_, connection_, socket_;
    std::mutex send_mutex_;
    std::atomic<bool> open_{false};
    std::atomic<bool> stopping_{false};
    // Bytes handed to the engine thread and not yet handled: the reader
    // waits while too many are queued, so a flooding page slows Chromium
    // down instead of growing the queue.
    std::shared_ptr<std::atomic<long long>> queued_bytes_;
    ULONGLONG started_at_ = 0;
    std::atomic<ULONGLONG> ready_after_ms_{0};
};

}  // namespace engine
