// Under Wine: Unix programs started through /bin/bash, and the loopback
// socket they connect back to. The handles Wine returns for a Unix process
// mean nothing (no wait, no exit code, no kill), so a connection from the
// program is how the client learns that it runs and when it has ended.
#pragma once

#include <winsock2.h>

#include <string>

#include "win32/unique_handle.h"

namespace engine {

// A socket listening on 127.0.0.1 at a port the system picks, written to
// `*port`; empty when it cannot be opened.
win32::UniqueSocket ListenOnLoopback(int* port);

// Runs `script` with `/bin/bash -c`. False, with the system's error code in
// `*error_code`, when bash cannot be started.
bool StartUnixShell(const std::wstring& script, DWORD* error_code);

// Whether `s` becomes readable (for a listener: has a connection to accept)
// within `timeout_ms`.
bool WaitReadable(SOCKET s, DWORD timeout_ms);

}  // namespace engine
