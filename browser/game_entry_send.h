// WM_ENTER_GAME carries a pointer that is only meaningful inside this process
// and only while the sending call lasts. The sender registers the text for the
// duration of its SendMessageW, and the receiver accepts a message only when
// its lParam is text registered that way: a posted copy, or one sent by
// another process with an arbitrary lParam, is no game entry.
#pragma once

#include <windows.h>

namespace browser {

// Registers `url` as being delivered by `sender` (the browser client that
// saw the navigation) for the lifetime of this object.
class GameEntrySend {
public:
    GameEntrySend(const wchar_t* url, const void* sender);
    ~GameEntrySend();
    GameEntrySend(const GameEntrySend&) = delete;
    GameEntrySend& operator=(const GameEntrySend&) = delete;

private:
    const wchar_t* url_;
};

// The client sending the WM_ENTER_GAME being handled now with this lParam,
// or null when the message does not come from a send of this process's
// browser client.
const void* GameEntrySender(LPARAM lParam);

}  // namespace browser
