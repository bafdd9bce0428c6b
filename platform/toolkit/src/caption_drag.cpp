/*
 * Moves a window by its caption with mouse capture and SetWindowPos instead of the system's own
 * move handling, under Wine or when a test asks for it. A caption press stores the grab offset and
 * takes capture, each mouse move repositions the window, and a release or loss of capture ends the
 * drag. Handle returns true with a zero result for a message it consumed; on false the caller goes
 * on with it.
 */
#include "toolkit/caption_drag.h"

#include "win32/wine.h"

namespace toolkit {
namespace {

bool g_own_drag_for_testing = false;

bool UsesOwnDrag() { return g_own_drag_for_testing || win32::RunningUnderWine(); }

}  // namespace

void CaptionDrag::UseOwnDragForTesting(bool own) { g_own_drag_for_testing = own; }

bool CaptionDrag::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (msg) {
        case WM_NCLBUTTONDOWN: {
            // A maximised window keeps the system's behaviour.
            if (wParam != HTCAPTION || !UsesOwnDrag() || ::IsZoomed(hwnd) || ::IsIconic(hwnd))
                return false;
            RECT rc{};
            ::GetWindowRect(hwnd, &rc);
            // The cast to short keeps the sign, since screen coordinates are negative on monitors
            // left of or above the primary one.
            const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // With the window's left edge at 100 and a press at 130 the offset is 30; a pointer at
            // 250 later puts the edge at 220.
            grab_ = POINT{pt.x - rc.left, pt.y - rc.top};
            dragging_ = true;
            ::SetCapture(hwnd);
            *result = 0;
            return true;
        }
        case WM_MOUSEMOVE: {
            if (!dragging_) return false;
            if (!(wParam & MK_LBUTTON)) {
                // The release went somewhere else.
                dragging_ = false;
                if (::GetCapture() == hwnd) ::ReleaseCapture();
                return false;
            }
            // Uses the screen position because the message's coordinates are relative to the
            // client area, which moves with the window.
            POINT pt{};
            ::GetCursorPos(&pt);
            ::SetWindowPos(hwnd, nullptr, pt.x - grab_.x, pt.y - grab_.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            *result = 0;
            return true;
        }
        case WM_LBUTTONUP:
            if (!dragging_) return false;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this handler.
            dragging_ = false;
            if (::GetCapture() == hwnd) ::ReleaseCapture();
            *result = 0;
            return true;
        case WM_CAPTURECHANGED:
            dragging_ = false;
            return false;
        default:
            return false;
    }
}

}  // namespace toolkit
