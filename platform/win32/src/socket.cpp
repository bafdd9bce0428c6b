#include <winsock2.h>

#include "win32/unique_handle.h"

namespace win32 {

void SocketTraits::Close(Type s) { ::closesocket(s); }

}  // namespace win32
