// WM_ENTER_GAME carries a pointer that is only meaningful inside this process
// and only while the sending call lasts. The sender registers the text for the
// duration of its SendMessageW, and the receiver accepts a message only when
// its lParam is text registered that way: a posted copy, or one sent by
// another process with an arbitrary lParam, is no game entry.
#pragma once

#include <windows.h>

namespace browser {

// Registers `url` as being delivered for the lifetime of this object.
class GameEntrySend {
public:
    explicit GameEntrySend(const wchar_t* url);
    ~GameEntrySend();
    GameEntrySend(const GameEntrySend&) = delete;
    GameEntrySend& operator=(const GameEntrySend&) = delete;

private:
    const wchar_t* url_;
};

// Whether a WM_ENTER_GAME with this lParam, being handled now, comes from a
// send of this process's browser client.
bool IsGameEntryBeingSent(LPARAM lParam);

}  // namespace browser
