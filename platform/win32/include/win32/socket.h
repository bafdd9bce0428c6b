// Winsock for the process. Sockets themselves are owned by UniqueSocket
// (unique_handle.h); winsock2.h must come before windows.h, so a file that
// calls socket functions includes it first.
#pragma once

namespace win32 {

// Starts Winsock (2.2) once for the process; false when it cannot be.
bool EnsureWinsock();

}  // namespace win32
