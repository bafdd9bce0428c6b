/*
 * Closes sockets and starts Winsock 2.2 once per process, on the first EnsureWinsock call, whose
 * result, good or bad, is kept.
 */
#include <winsock2.h>

#include "win32/socket.h"
#include "win32/unique_handle.h"

namespace win32 {

void SocketTraits::Close(Type s) { ::closesocket(s); }

bool EnsureWinsock() {
    static const bool ok = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

}  // namespace win32
