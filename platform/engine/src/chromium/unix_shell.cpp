#include "chromium/unix_shell.h"

#include <ws2tcpip.h>

#include "chromium/args.h"

namespace engine {

win32::UniqueSocket ListenOnLoopback(int* port) {
    win32::UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int len = sizeof addr;
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) ||
        ::listen(listener.get(), 1) ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len)) {
        return {};
    }
    *port = ntohs(addr.sin_port);
    return listener;
}

bool StartUnixShell(const std::wstring& script, DWORD* error_code) {
    std::wstring line = L"/bin/bash -c " + WindowsQuote(script);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Wine runs a Unix program given by its Unix path.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi)) {
        *error_code = ::GetLastError();
        return false;
    }
    const win32::UniqueKernelHandle thread(pi.hThread), process(pi.hProcess);
    return true;
}

bool WaitReadable(SOCKET s, DWORD timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{static_cast<long>(timeout_ms / 1000),
                 static_cast<long>((timeout_ms % 1000) * 1000)};
    return ::select(0, &readable, nullptr, nullptr, &wait) == 1;
}

}  // namespace engine
