#include <winsock2.h>
#include <ws2tcpip.h>

#include "native/xembed_link.h"

#include <process.h>

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "base/pumping_wait.h"
#include "chromium/args.h"
#include "chromium/unix_shell.h"
#include "win32/socket.h"
#include "win32/text.h"

namespace engine {

namespace {

constexpr DWORD kStartTimeoutMs = 3000;

// One line from `s` within `timeout_ms` (blocking socket, select first).
bool ReadLineWithin(SOCKET s, std::string* line, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    line->clear();
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        if (!WaitReadable(s, static_cast<DWORD>(deadline - now))) continue;
        char c = 0;
        if (::recv(s, &c, 1, 0) != 1) return false;
        if (c == '\n') return true;
        line->push_back(c);
    }
}

}  // namespace

std::unique_ptr<XEmbedLink> XEmbedLink::Start(const std::wstring& helper_unix_path,
                                              const std::wstring& window_class,
                                              std::function<void(const HelperEvent&)> on_event,
                                              std::wstring* error) {
    if (!win32::EnsureWinsock()) {
        *error = L"Winsock is not available";
        return nullptr;
    }
    int port = 0;
    const win32::UniqueSocket listener = ListenOnLoopback(&port);
    if (!listener) {
        *error = L"cannot open the helper's socket";
        return nullptr;
    }
    const std::wstring script = L"exec " + ShellQuote(helper_unix_path) + L" " +
                                std::to_wstring(port) + L" " + ShellQuote(window_class) +
                                L" >/dev/null 2>&1";
    DWORD code = 0;
    if (!StartUnixShell(script, &code)) {
        *error = L"cannot start the helper (error " + std::to_wstring(code) + L")";
        return nullptr;
    }
    if (!WaitReadable(listener.get(), kStartTimeoutMs)) {
        *error = L"the helper never connected";
        return nullptr;
    }
    std::unique_ptr<XEmbedLink> link(new XEmbedLink());
    link->socket_.reset(::accept(listener.get(), nullptr, nullptr));
    std::string first;
    if (!link->socket_ || !ReadLineWithin(link->socket_.get(), &first, kStartTimeoutMs) ||
        ParseHelperEvent(first).kind != HelperEvent::kReady) {
        *error = L"the helper did not come up (" + win32::Widen(first) + L")";
        return nullptr;
    }
    link->on_event_ = std::move(on_event);
    link->released_event_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    link->alive_ = true;
    struct Entry {
        static unsigned __stdcall Run(void* p) {
            static_cast<XEmbedLink*>(p)->ReadLoop();
            return 0;
        }
    };
    link->reader_.reset(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Entry::Run, link.get(), 0, nullptr)));
    if (!link->reader_) {
        *error = L"cannot start the helper's reader";
        return nullptr;
    }
    return link;
}

XEmbedLink::~XEmbedLink() {
    alive_ = false;
    // Closing the socket ends the helper and the reader's recv.
    socket_.reset();
    if (HANDLE reader = reader_.get()) PumpingWait(&reader, 1, 2000);
}

void XEmbedLink::ReadLoop() noexcept {
    try {
        std::string line, buffer;
        char chunk[1024];
        for (;;) {
            const int got = ::recv(socket_.get(), chunk, sizeof chunk, 0);
            if (got <= 0) break;
            buffer.append(chunk, static_cast<size_t>(got));
            size_t nl;
            while ((nl = buffer.find('\n')) != std::string::npos) {
                OnLine(buffer.substr(0, nl));
                buffer.erase(0, nl + 1);
            }
        }
    } catch (...) {
    }
    if (alive_) Log(L"the X helper went away");
    alive_ = false;
    ::SetEvent(released_event_.get());  // no waiter waits for a dead helper
}

void XEmbedLink::OnLine(const std::string& line) {
    HelperEvent e = ParseHelperEvent(line);
    if (e.kind == HelperEvent::kReleased) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_.insert(e.token);
        }
        ::SetEvent(released_event_.get());
        return;
    }
    if (e.kind == HelperEvent::kUnknown) return;
    auto on_event = on_event_;
    PostEngineTask([on_event, e] { on_event(e); });
}

bool XEmbedLink::Send(const std::string& text) {
    if (!alive_) return false;
    std::string line = text + "\n";
    return ::send(socket_.get(), line.data(), static_cast<int>(line.size()), 0) ==
           static_cast<int>(line.size());
}

bool XEmbedLink::ReleaseAndWait(const std::string& token, DWORD timeout_ms) {
    if (!Send(ReleaseCommand(token))) return false;
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    HANDLE event = released_event_.get();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (released_.erase(token)) return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (!alive_ || now >= deadline) return false;
        PumpingWait(&event, 1, static_cast<DWORD>(deadline - now));
    }
}

}  // namespace engine
