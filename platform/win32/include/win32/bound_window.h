// A window procedure bound to a C++ object: the object is taken from the
// creation parameter at WM_NCCREATE (CreateWindowExW's last argument), kept
// in GWLP_USERDATA, and let go after WM_NCDESTROY, so no message of a
// window reaches an object after the window's last one. No exception leaves
// the procedure: one that escapes the object's handler is logged and the
// message answered with 0.
#pragma once

#include <windows.h>

#include <exception>
#include <string_view>

#include "win32/log.h"

namespace win32 {

// Lets go of the window's object before WM_NCDESTROY, for an object that
// may be deleted while its window still gets messages.
inline void UnbindWindow(HWND hwnd) { ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); }

// `Owner::HandleWindowMessage(HWND, UINT, WPARAM, LPARAM)` gets every message
// of the window from WM_NCCREATE on; before that, and once unbound, the
// system's default handling does. `Owner::kLogPrefix` names the layer in the
// debug output.
template <class Owner>
LRESULT CALLBACK BoundWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    Owner* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (self) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Owner*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result = 0;
    try {
        result = self->HandleWindowMessage(hwnd, msg, wp, lp);
    } catch (const std::exception& e) {
        DebugLineUtf8(Owner::kLogPrefix, std::string("exception in a window procedure (message ") +
                                             std::to_string(msg) + "): " + e.what());
    } catch (...) {
        DebugLine(Owner::kLogPrefix, L"unknown exception in a window procedure (message " +
                                         std::to_wstring(msg) + L")");
    }
    if (msg == WM_NCDESTROY) UnbindWindow(hwnd);
    return result;
}

}  // namespace win32
