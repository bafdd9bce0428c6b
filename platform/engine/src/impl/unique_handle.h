// One owner per handle: a small unique-handle template with one alias per kind.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <utility>

namespace engine {

template <class T, T Invalid, class Closer>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    T get() const { return h_; }
    explicit operator bool() const { return h_ != Invalid; }
    T release() { return std::exchange(h_, Invalid); }
    void reset(T h = Invalid) {
        T old = std::exchange(h_, h);
        if (old != Invalid) Closer{}(old);
    }

private:
    T h_ = Invalid;
};

struct CloseHandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
struct WinHttpCloser {
    void operator()(HINTERNET h) const { ::WinHttpCloseHandle(h); }
};
// Sockets are UINT_PTR (SOCKET) values; winsock2.h stays in the one file
// that uses them, since it must come before windows.h.
struct SocketCloser {
    void operator()(UINT_PTR s) const;  // closesocket, in chromium_process.cpp
};

using UniqueHandleNull = UniqueHandle<HANDLE, nullptr, CloseHandleCloser>;
using UniqueInternet = UniqueHandle<HINTERNET, nullptr, WinHttpCloser>;
using UniqueSocket = UniqueHandle<UINT_PTR, ~UINT_PTR(0), SocketCloser>;

// A file handle: INVALID_HANDLE_VALUE is its empty value.
struct UniqueFile {
    UniqueFile() = default;
    explicit UniqueFile(HANDLE h) : h_(h) {}
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;
    ~UniqueFile() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace engine
