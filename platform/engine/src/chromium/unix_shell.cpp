/*
 * Starts a bash script under Wine and picks out the connection it makes back from whatever else
 * connects to the port. The listener is opened first, so that its port is known and early
 * connections can queue; the script then gets the secret through its environment, and AcceptHello
 * reads first lines until one carries it. All of that waiting happens on the calling thread: one
 * select call watches the listener and the pending connections together, in short slices so that
 * the deadline, the stop event and the silence limit are looked at between them.
 */
#include "chromium/unix_shell.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <vector>

#include "base/engine_log.h"
#include "chromium/args.h"
#include "chromium/link_lines.h"
#include "win32/text.h"

namespace engine {

namespace {

constexpr size_t kMaxWaiting = 8;
// Counted from the accept, not from the last byte, so a client that sends its line a byte at a
// time gains no time by it.
constexpr ULONGLONG kFirstLineMs = 1500;
// Refusals logged per wait; a flood of connections gets one line more.
constexpr int kMaxRefusalLines = 8;

// The client's environment with `name=value` added (or replacing one of that
// name), as CreateProcessW takes it.
std::wstring EnvironmentWith(const std::wstring& name, const std::wstring& value) {
    // Builds a block of `name=value` strings, each ended by a null, with one more null after the
    // last: a client with only X=2, given A and 1, yields X=2, null, A=1, null, null.
    std::wstring block;
    const std::wstring prefix = name + L"=";
    if (wchar_t* env = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            // The prefix includes the equals sign, so setting FOO drops an old FOO or foo but
            // keeps FOOBAR.
            if (_wcsnicmp(p, prefix.c_str(), prefix.size()) == 0) continue;
            block.append(p);
            block.push_back(L'\0');
        }
        ::FreeEnvironmentStringsW(env);
    }
    block += prefix + value;
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

struct Waiting {
    win32::UniqueSocket socket;
    std::string received;
    ULONGLONG since = 0;
};

// Counts refusals and logs the first eight; the destructor reports the remainder. With 11 refusals
// that is eight single lines and then "refused 3 more connections". The text behind `what_` is not
// copied and must outlive the object.
class Refusals {
public:
    explicit Refusals(const wchar_t* what) : what_(what) {}
    ~Refusals() {
        if (count_ > kMaxRefusalLines)
            Log(L"refused " + std::to_wstring(count_ - kMaxRefusalLines) +
                L" more connections to " + what_);
    }
    void Note(const wchar_t* why) {
        if (++count_ <= kMaxRefusalLines)
            Log(std::wstring(L"refused a connection to ") + what_ + L": " + why);
    }

private:
    const wchar_t* what_;
    int count_ = 0;
};

// Reads what `w` has sent; true once it is settled: `*hello` when its first
// line was the right one, else `*why` says why it is not.
bool ReadFirstLine(Waiting& w, const std::string& secret, bool* hello, const wchar_t** why) {
    // Makes one recv call, on a socket that select has reported readable, so it does not wait for
    // more. False means the line is still incomplete and `w` keeps its bytes for the next call.
    char chunk[1024];
    const int got = ::recv(w.socket.get(), chunk, sizeof chunk, 0);
    if (got <= 0) {
        *why = L"it closed before its first line";
        return true;
    }
    w.received.append(chunk, static_cast<size_t>(got));
    const size_t nl = w.received.find('\n');
    if (nl == std::string::npos) {
        if (w.received.size() <= kMaxLinkLineBytes) return false;
        *why = L"an overlong first line";
        return true;
    }
    *hello = nl <= kMaxLinkLineBytes && IsHello(std::string_view(w.received).substr(0, nl), secret);
    if (!*hello) *why = nl > kMaxLinkLineBytes ? L"an overlong first line" : L"a wrong first line";
    return true;
}

}  // namespace

win32::UniqueSocket ListenOnLoopback(int* port) {
    win32::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below then overwrites `addr` with the port it
    // chose.
    addr.sin_port = 0;
    int len = sizeof addr;
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
        ::listen(listener.get(), SOMAXCONN) ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len)) {
        // `*port` is left untouched here, and the local owner closes a socket that was opened but
        // could not be bound.
        return {};
    }
    *port = ntohs(addr.sin_port);
    return listener;
}

bool StartUnixShell(const std::wstring& script, const std::string& secret, DWORD* error_code) {
    // A local, non-const string, because CreateProcessW may write into the command line buffer it
    // is given.
    std::wstring line = L"/bin/bash -c " + WindowsQuote(script);
    std::wstring environment = EnvironmentWith(kLinkSecretVariable, win32::Widen(secret));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Wine runs a Unix program given by its Unix path, with the environment
    // given here as its Unix environment (measured: a pipe as its standard
    // input does not reach it).
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), nullptr, &si, &pi)) {
        *error_code = ::GetLastError();
        return false;
    }
    // Taken over only to be closed on return; closing these handles does not end the program.
    const win32::UniqueKernelHandle thread(pi.hThread), process(pi.hProcess);
    return true;
}

bool WaitReadable(SOCKET s, DWORD timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. An error from select
    // counts as not readable.
    timeval wait{static_cast<long>(timeout_ms / 1000),
                 static_cast<long>((timeout_ms % 1000) * 1000)};
    return ::select(0, &readable, nullptr, nullptr, &wait) == 1;
}

std::optional<HelloConnection> AcceptHello(SOCKET listener, const std::string& secret,
                                           DWORD timeout_ms, HANDLE stop, const wchar_t* what) {
    // An empty secret would prove nothing about who connects, so no connection is accepted with
    // it.
    if (secret.empty()) return std::nullopt;
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    std::vector<Waiting> waiting;
    Refusals refusals(what);
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return std::nullopt;
        if (stop && ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return std::nullopt;
        // Silent connections are dropped before the sets are built, so select never sees a closed
        // socket.
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (now - it->since < kFirstLineMs) {
                ++it;
                continue;
            }
            refusals.Note(L"it said nothing");
            it = waiting.erase(it);
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        for (const Waiting& w : waiting) FD_SET(w.socket.get(), &readable);
        // At most 100 ms per round, which is how late a stop event or an expired connection may be
        // noticed.
        const ULONGLONG wait_ms = std::min<ULONGLONG>(deadline - now, 100);
        timeval wait{0, static_cast<long>(wait_ms * 1000)};
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        for (auto it = waiting.begin(); it != waiting.end();) {
            bool hello = false;
            const wchar_t* why = nullptr;
            if (!FD_ISSET(it->socket.get(), &readable) ||
                !ReadFirstLine(*it, secret, &hello, &why)) {
                ++it;
                continue;
            }
            if (hello) {
                HelloConnection found;
                // Bytes after the newline may have arrived in the same chunk and can't be read
                // from the socket again. With a newline at index 5, `rest` starts at index 6.
                found.rest = it->received.substr(it->received.find('\n') + 1);
                found.socket = std::move(it->socket);
                // Logs one refusal for each other pending connection; they are closed when
                // `waiting` goes out of scope.
                for (size_t n = waiting.size() - 1; n > 0; --n)
                    refusals.Note(L"it had not said who it is when the child did");
                return found;
            }
            refusals.Note(why);
            it = waiting.erase(it);
        }
        // Accepted only after the pending ones were read, so a right first line already here wins
        // before a newcomer can push its connection out.
        if (FD_ISSET(listener, &readable)) {
            win32::UniqueSocket accepted(::accept(listener, nullptr, nullptr));
            if (!accepted) continue;
            if (waiting.size() == kMaxWaiting) {
                refusals.Note(L"too many connections at once");
                // New entries go to the back and erasing keeps the order, so the front is the
                // oldest.
                waiting.erase(waiting.begin());
            }
            waiting.push_back(Waiting{std::move(accepted), std::string(), ::GetTickCount64()});
        }
    }
}

}  // namespace engine
