// Moving a window by its caption band.
//
// Under Wine with a window manager, the system's caption move is handed to
// the window manager, which moves the frame on its own and tells the window
// only when the move is over: windows that follow their owner (the login
// page host) are left behind for the whole drag, and a quick click on the
// caption can start a move that sticks to the pointer. There the toolkit
// moves the window itself, one mouse move at a time, so every step is an
// ordinary move its followers see. Elsewhere the system's move does that
// already (and snaps), and is left alone.
#pragma once

#include <windows.h>

namespace toolkit {

class CaptionDrag {
public:
    // Takes the messages of a drag: the press on the caption, the moves and
    // the release. True when `msg` was the drag's (then `result` is the
    // window procedure's answer).
    bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool Dragging() const { return dragging_; }

    // For tests: drags on any platform.
    static void UseOwnDragForTesting(bool own);

private:
    bool dragging_ = false;
    POINT grab_{};  // the pointer's offset from the window's top-left corner
};

}  // namespace toolkit
