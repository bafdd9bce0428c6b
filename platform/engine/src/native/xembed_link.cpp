/*
 * Launches the X helper through a Unix shell and exchanges text lines with it over a loopback
 * socket. Start listens, launches, checks the hello, waits for "ready" and only then runs the
 * reader thread. That thread puts released tokens into a mutex-guarded set for ReleaseAndWait and
 * posts other usable events to the engine thread. The reader and the destructor both clear alive_,
 * and a loss is reported only if the reader does so first. winsock2.h leads because windows.h
 * could otherwise bring in the conflicting older winsock.h.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "native/xembed_link.h"

#include <process.h>

#include <vector>

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "base/pumping_wait.h"
#include "chromium/args.h"
#include "chromium/link_secret.h"
#include "chromium/unix_shell.h"
#include "win32/socket.h"
#include "win32/text.h"

namespace engine {

namespace {

// Applied twice, to the hello and then to the "ready" line, so the two waits together can take
// about six seconds.
constexpr DWORD kStartTimeoutMs = 3000;
constexpr size_t kSecretBytes = 16;

}  // namespace

std::unique_ptr<XEmbedLink> XEmbedLink::Start(const std::wstring& helper_unix_path,
                                              const std::wstring& window_class,
                                              XEmbedCallbacks callbacks, std::wstring* error) {
    if (!win32::EnsureWinsock()) {
        *error = L"Winsock is not available";
        return nullptr;
    }
    // The secret is handed to StartUnixShell separately and is not part of the command line built
    // below. The hello is checked against it, so another local process that finds the port is not
    // taken for the helper.
    const std::string secret = RandomHex(kSecretBytes);
    if (secret.empty()) {
        *error = L"no random numbers for the helper's secret";
        return nullptr;
    }
    int port = 0;
    // Listening starts before the launch, so the port is already open when the helper connects.
    const win32::UniqueSocket listener = ListenOnLoopback(&port);
    if (!listener) {
        *error = L"cannot open the helper's socket";
        return nullptr;
    }
    // exec replaces the shell with the helper, so no shell process lingers. Both strings are
    // quoted because a path may contain spaces or shell characters.
    const std::wstring script = L"exec " + ShellQuote(helper_unix_path) + L" " +
                                std::to_wstring(port) + L" " + ShellQuote(window_class) +
                                L" >/dev/null 2>&1";
    DWORD code = 0;
    if (!StartUnixShell(script, secret, &code)) {
        *error = L"cannot start the helper (error " + std::to_wstring(code) + L")";
        return nullptr;
    }
    std::optional<HelloConnection> hello =
        AcceptHello(listener.get(), secret, kStartTimeoutMs, nullptr, L"the X helper");
    if (!hello) {
        *error = L"the helper never connected";
        return nullptr;
    }
    std::unique_ptr<XEmbedLink> link(new XEmbedLink());
    link->socket_ = std::move(hello->socket);
    link->callbacks_ = std::move(callbacks);
    // Bytes that arrived together with the hello are passed on, since "ready" may already be among
    // them and would otherwise be lost.
    if (!link->AwaitReady(std::move(hello->rest), error)) return nullptr;
    // An auto-reset event, created before the reader starts because the reader signals it.
    link->released_event_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Set before the thread starts: a reader that ends at once must find it true to report the
    // loss, and setting it later could mark a dead link as alive.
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
        link->alive_ = false;
        *error = L"cannot start the helper's reader";
        return nullptr;
    }
    return link;
}

bool XEmbedLink::AwaitReady(std::string rest, std::wstring* error) {
    // After its hello the helper says whether it could open the display;
    // it says nothing more until it is asked.
    std::vector<std::string> lines;
    auto collect = [&lines](const std::string& line) { lines.push_back(line); };
    // This is the same line splitter the reader uses later, so an unfinished line carries over to
    // it.
    lines_.Feed(rest, collect);
    // One fixed deadline for the whole wait, so bytes trickling in without completing a line
    // cannot prolong it.
    const ULONGLONG deadline = ::GetTickCount64() + kStartTimeoutMs;
    while (lines.empty()) {
        const ULONGLONG now = ::GetTickCount64();
        char chunk[512];
        if (now >= deadline || !WaitReadable(socket_.get(), static_cast<DWORD>(deadline - now)))
            break;
        const int got = ::recv(socket_.get(), chunk, sizeof chunk, 0);
        if (got <= 0) break;
        lines_.Feed(std::string_view(chunk, static_cast<size_t>(got)), collect);
    }
    if (lines.empty() || ParseHelperEvent(lines.front()).kind != HelperEvent::kReady) {
        *error = L"the helper did not come up (" +
                 win32::Widen(lines.empty() ? std::string() : lines.front().substr(0, 80)) + L")";
        return false;
    }
    return true;
}

XEmbedLink::~XEmbedLink() {
    // Cleared before the socket closes, so the reader sees a deliberate end and posts no loss.
    alive_ = false;
    // Closing the socket ends the helper and the reader's recv.
    socket_.reset();
    if (HANDLE reader = reader_.get()) PumpingWait(&reader, 1, 2000);
}

void XEmbedLink::ReadLoop() noexcept {
    // An exception leaving a thread's function would end the process; here it ends the reading and
    // counts as a loss.
    try {
        char chunk[1024];
        for (;;) {
            const int got = ::recv(socket_.get(), chunk, sizeof chunk, 0);
            if (got <= 0) break;
            Feed(std::string_view(chunk, static_cast<size_t>(got)));
        }
    } catch (...) {
    }
    // The exchange tests and clears in one step, so the loss is posted at most once and not at all
    // once the destructor has begun.
    if (alive_.exchange(false)) {
        Log(L"the X helper went away");
        if (callbacks_.on_lost) PostEngineTask(callbacks_.on_lost);
    }
    ::SetEvent(released_event_.get());  // no waiter waits for a dead helper
}

void XEmbedLink::Feed(std::string_view bytes) {
    if (lines_.Feed(bytes, [this](const std::string& line) { OnLine(line); }))
        Log(L"dropped an overlong line from the X helper");
}

void XEmbedLink::OnLine(const std::string& line) {
    HelperEvent e = ParseHelperEvent(line);
    if (e.kind == HelperEvent::kReleased) {
        {
            // The token goes in before the event is set, so a woken waiter finds it, and the lock
            // is dropped first so that the waiter does not stall on the mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            released_.insert(e.token);
        }
        ::SetEvent(released_event_.get());
        return;
    }
    if (e.kind == HelperEvent::kDropped) {
        Log(L"the X helper dropped an overlong line from the engine");
        return;
    }
    if (e.kind == HelperEvent::kUnknown || !callbacks_.on_event) return;
    // The task carries its own copy of the callback because it may run after this link is
    // destroyed.
    auto on_event = callbacks_.on_event;
    PostEngineTask([on_event, e] { on_event(e); });
}

bool XEmbedLink::Send(const std::string& text) {
    if (!alive_) return false;
    // A newline inside the text would reach the helper as two commands, so such text is refused
    // just like an overlong one.
    if (text.size() > kMaxLinkLineBytes || text.find('\n') != std::string::npos) {
        Log(L"not sent to the X helper: a line longer than it takes");
        return false;
    }
    std::string line = text + "\n";
    // True means the socket took the whole line, not that the helper has acted on it; a partial
    // send counts as failure.
    return ::send(socket_.get(), line.data(), static_cast<int>(line.size()), 0) ==
           static_cast<int>(line.size());
}

// The set is checked before each wait, and the event stays signalled until a wait consumes it, so
// an answer arriving between the two is not missed. A wake-up for another token just loops, with
// the time left shrinking towards the fixed deadline.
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
        // Checked after the set, so an answer already received counts even when the time is up or
        // the helper has gone.
        if (!alive_ || now >= deadline) return false;
        PumpingWait(&event, 1, static_cast<DWORD>(deadline - now));
    }
}

}  // namespace engine
