/*
 * A background thread starts Chromium, waits for its DevTools address, opens a WebSocket to it and
 * reads until the connection ends. Start creates the link and that thread; each parsed message,
 * the ready signal and the loss of the connection go out as tasks posted with PostEngineTask. Send
 * writes to the same socket from the caller's thread, while open_ says whether it can be used.
 * Stop raises stopping_ and the stop event, waits for the reader and ends the process; from then
 * on a lost connection is no longer reported.
 */
#include "chromium/link.h"

#include <process.h>

#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "base/pumping_wait.h"
#include "win32/text.h"

namespace engine {

namespace {

constexpr DWORD kEndpointTimeoutMs = 20000;
constexpr size_t kMaxMessageBytes = 64u << 20;
// Tested before a message is added, so it can be passed by one message: with exactly 32 MiB
// queued, a 64 MiB message still goes in and makes 96 MiB.
constexpr long long kMaxQueuedBytes = 32ll << 20;
constexpr DWORD kReceiveBufferBytes = 256u << 10;

std::optional<std::string> HttpGet(HINTERNET connection, const std::wstring& path) {
    win32::UniqueInternet request(::WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr,
                                                       WINHTTP_NO_REFERER,
                                                       WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) return std::nullopt;
    if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(request.get(), nullptr))
        return std::nullopt;
    std::string body;
    for (;;) {
        char buf[4096];
        DWORD got = 0;
        if (!::WinHttpReadData(request.get(), buf, sizeof buf, &got) || got == 0) break;
        body.append(buf, got);
        // Tested after appending, so a body can end up to 4096 bytes above 1 MiB.
        if (body.size() > (1u << 20)) break;
    }
    return body;
}

// The path of a ws:// URL ("ws://127.0.0.1:1234/devtools/browser/x").
std::string PathOfWsUrl(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    size_t slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? std::string() : url.substr(slash);
}

}  // namespace

// The stop event is manual-reset, so once set it ends every later wait too. The byte count is
// shared because queued tasks may outlive the link.
ChromiumLink::ChromiumLink(LinkConfig config, LinkCallbacks callbacks)
    : config_(std::move(config)),
      callbacks_(std::move(callbacks)),
      stop_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      queued_bytes_(std::make_shared<std::atomic<long long>>(0)) {}

ChromiumLink::~ChromiumLink() = default;

// Returns before Chromium is launched; success or failure comes later through the callbacks. Null
// means only that the thread could not be created.
std::shared_ptr<ChromiumLink> ChromiumLink::Start(LinkConfig config, LinkCallbacks callbacks) {
    std::shared_ptr<ChromiumLink> link(new ChromiumLink(std::move(config), std::move(callbacks)));
    link->started_at_ = ::GetTickCount64();
    // The thread holds the link alive until it ends, even if the engine
    // gives up on it.
    auto* keep = new std::shared_ptr<ChromiumLink>(link);
    unsigned id = 0;
    struct Entry {
        static unsigned __stdcall Run(void* p) {
            std::unique_ptr<std::shared_ptr<ChromiumLink>> self(
                static_cast<std::shared_ptr<ChromiumLink>*>(p));
            (*self)->ThreadMain();
            return 0;
        }
    };
    HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Entry::Run, keep, 0, &id));
    if (!h) {
        // No thread took over this reference, so it is freed here.
        delete keep;
        return nullptr;
    }
    link->thread_.reset(h);
    return link;
}

// Each failed step reports through PostLost and ends the thread. A stop during the launch or the
// wait takes the same way out, but PostLost then stays silent.
void ChromiumLink::ThreadMain() noexcept {
    try {
        std::wstring error;
        if (!process_.Launch(config_.executable, config_.args, config_.profile_windows,
                             config_.as_root, stop_event_.get(), &error)) {
            PostLost(L"Chromium did not start: " + error);
            return;
        }
        std::optional<DevToolsEndpoint> ep =
            process_.WaitForEndpoint(stop_event_.get(), kEndpointTimeoutMs);
        if (!ep) {
            PostLost(L"Chromium did not open its DevTools port");
            return;
        }
        if (!Connect(*ep, &error)) {
            PostLost(L"cannot connect to Chromium: " + error);
            return;
        }
        ready_after_ms_ = ::GetTickCount64() - started_at_;
        Log(L"Chromium ready after " + std::to_wstring(ready_after_ms_.load()) + L" ms");
        // Posted before the first read, so it is queued ahead of every message.
        PostEngineTask(callbacks_.on_ready);
        ReadLoop();
        PostLost(L"the DevTools connection closed");
    } catch (...) {
        PostLost(L"the DevTools reader failed");
    }
}

// Runs on the reader thread with blocking calls. `error` is filled only when it returns false.
bool ChromiumLink::Connect(const DevToolsEndpoint& ep, std::wstring* error) {
    session_.reset(::WinHttpOpen(L"TessarindEngine/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) {
        *error = L"WinHttpOpen failed";
        return false;
    }
    // No receive timeout: a quiet page sends nothing for a long time.
    ::WinHttpSetTimeouts(session_.get(), 0, 5000, 5000, 0);
    connection_.reset(
        ::WinHttpConnect(session_.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(ep.port), 0));
    if (!connection_) {
        *error = L"WinHttpConnect failed";
        return false;
    }
    std::string path = ep.browser_path;
    if (path.empty()) {
        auto body = HttpGet(connection_.get(), L"/json/version");
        if (body) {
            // Parsing without exceptions: bad JSON gives a discarded value, which is not an
            // object, and the path stays empty.
            auto info = nlohmann::json::parse(*body, nullptr, false);
            if (info.is_object() && info.contains("webSocketDebuggerUrl"))
                path = PathOfWsUrl(info["webSocketDebuggerUrl"].get<std::string>());
        }
        if (path.empty()) {
            *error = L"no browser WebSocket address";
            return false;
        }
    }
    std::wstring wpath = win32::Widen(path);
    // A WebSocket starts as a plain GET; the upgrade option has to be set before the request is
    // sent.
    win32::UniqueInternet request(::WinHttpOpenRequest(connection_.get(), L"GET", wpath.c_str(),
                                                       nullptr, WINHTTP_NO_REFERER,
                                                       WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request ||
        !::WinHttpSetOption(request.get(), WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0) ||
        !::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(request.get(), nullptr)) {
        *error = L"WebSocket upgrade request failed (" + std::to_wstring(::GetLastError()) + L")";
        return false;
    }
    socket_.reset(::WinHttpWebSocketCompleteUpgrade(request.get(), 0));
    if (!socket_) {
        *error = L"WebSocket upgrade failed (" + std::to_wstring(::GetLastError()) + L")";
        return false;
    }
    // Last, because Send tests open_ before it uses socket_.
    open_ = true;
    return true;
}

void ChromiumLink::ReadLoop() {
    std::vector<char> buffer(kReceiveBufferBytes);
    std::string message;
    bool oversized = false;
    for (;;) {
        DWORD got = 0;
        WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
        DWORD err = ::WinHttpWebSocketReceive(socket_.get(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()), &got, &type);
        if (err == ERROR_WINHTTP_TIMEOUT && !stopping_) continue;
        if (err != NO_ERROR) {
            // 12152 after Browser.close: Chromium went away, the normal end.
            if (!stopping_) Log(L"DevTools receive ended (" + std::to_wstring(err) + L")");
            break;
        }
        if (type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) break;
        // An oversized message is still read to its end, so the next one starts at its true
        // beginning. In full 256 KiB pieces, 256 fit exactly and the 257th sets the flag, which
        // also keeps out smaller pieces after it.
        if (message.size() + got > kMaxMessageBytes) {
            oversized = true;
        } else if (!oversized) {
            message.append(buffer.data(), got);
        }
        if (type == WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE ||
            type == WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE)
            continue;
        if (oversized) {
            Log(L"dropped an oversized DevTools message");
        } else {
            nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
            if (!parsed.is_discarded()) {
                const long long size = static_cast<long long>(message.size());
                // Holds back reading while the engine thread is behind, which bounds the memory
                // waiting in tasks. The stop event cuts the wait short.
                while (queued_bytes_->load() > kMaxQueuedBytes && !stopping_) {
                    ::WaitForSingleObject(stop_event_.get(), 5);
                }
                queued_bytes_->fetch_add(size);
                // The task captures copies and not `this`, so it can run after the link is gone.
                auto queued = queued_bytes_;
                auto on_message = callbacks_.on_message;
                PostEngineTask([queued, size, on_message, m = std::move(parsed)]() mutable {
                    queued->fetch_sub(size);
                    on_message(std::move(m));
                });
            }
        }
        message.clear();
        oversized = false;
    }
    open_ = false;
}

void ChromiumLink::PostLost(const std::wstring& why) {
    open_ = false;
    // A connection that ends during Stop was meant to end, so the owner is not told.
    if (stopping_) return;
    Log(why);
    auto on_lost = callbacks_.on_lost;
    PostEngineTask([on_lost, why] { on_lost(why); });
}

bool ChromiumLink::Send(const std::string& text) {
    if (!open_) return false;
    // One send at a time: callers on different threads must not overlap on the socket.
    std::lock_guard<std::mutex> lock(send_mutex_);
    DWORD err =
        ::WinHttpWebSocketSend(socket_.get(), WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE,
                               const_cast<char*>(text.data()), static_cast<DWORD>(text.size()));
    return err == NO_ERROR;
}

void ChromiumLink::Stop(DWORD grace_ms) {
    // Set before the event, so a reader woken by it already sees the stop and reports no loss.
    stopping_ = true;
    ::SetEvent(stop_event_.get());
    HANDLE thread = thread_.get();
    if (thread && PumpingWait(&thread, 1, grace_ms) == 0) {
        // The reader's end proves only that the connection is gone, so the process is ended here
        // as well.
        process_.Terminate();
        return;
    }
    // Ending Chromium drops the connection, which ends the reader.
    process_.Terminate();
    // Giving up is possible because the thread holds its own reference to the link, whose members
    // stay valid until it returns. Stop thus waits at most about `grace_ms` plus one second for
    // the reader.
    if (thread && PumpingWait(&thread, 1, 1000) != 0) {
        Log(L"the DevTools reader did not end; leaving it");
    }
}

}  // namespace engine
