// Under Wine: Unix programs started through /bin/bash, and the loopback
// socket they connect back to. The handles Wine returns for a Unix process
// mean nothing (no wait, no exit code, no kill), so a connection from the
// program is how the client learns that it runs and when it has ended.
// Any local program can connect to that port too: the program proves it is
// the one started by the first line it sends (chromium/link_lines.h).
#pragma once

#include <winsock2.h>

#include <optional>
#include <string>

#include "win32/unique_handle.h"

namespace engine {

// A socket listening on 127.0.0.1 at a port the system picks, written to
// `*port`; empty when it cannot be opened.
win32::UniqueSocket ListenOnLoopback(int* port);

// Runs `script` with `/bin/bash -c`, with `secret` in its environment as
// kLinkSecretVariable (the rest of the environment is the client's). False,
// with the system's error code in `*error_code`, when bash cannot be started.
bool StartUnixShell(const std::wstring& script, const std::string& secret, DWORD* error_code);

// Whether `s` becomes readable (for a listener: has a connection to accept)
// within `timeout_ms`.
bool WaitReadable(SOCKET s, DWORD timeout_ms);

// The connection whose first line was HelloLine(secret), and the bytes that
// came after that line.
struct HelloConnection {
    win32::UniqueSocket socket;
    std::string rest;
};
// Takes connections on `listener` until one says HelloLine(secret) first,
// within `timeout_ms` and unless `stop` (may be null) is set. Any other is
// closed as soon as it shows itself another: a wrong or overlong first
// line, an end before it, or silence for a second and a half. Connections
// are read side by side (at most eight at once, the oldest closed for a
// newer one), so none holds the right one up. Each is logged as a
// connection to `what`, without what it said.
std::optional<HelloConnection> AcceptHello(SOCKET listener, const std::string& secret,
                                           DWORD timeout_ms, HANDLE stop, const wchar_t* what);

}  // namespace engine
