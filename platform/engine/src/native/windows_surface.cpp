/*
 * Finds a page's Chromium window by class, process and size, makes it a child of the view and
 * keeps it placed so that Chromium's frame lies outside the view. Place drives all of this: until
 * the window turns up it posts itself again, and once it is adopted further calls only move, show
 * or hide it. Progress is reported through the on_state callback. After a timed-out search or
 * Release, done_ turns later Place calls into no-ops.
 */
#include "native/windows_surface.h"

#include "base/engine_log.h"
#include "base/engine_thread.h"

namespace engine {

namespace {

// Chromium makes the window as the target is created; past this the page
// is painted from its screencast instead.
constexpr ULONGLONG kFindTimeoutMs = 4000;
constexpr DWORD kFindRetryMs = 50;

struct FindState {
    SIZE wanted;
    DWORD pid;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. EnumWindows visits top-level windows
// only, so a page window already adopted by a view is not offered again.
BOOL CALLBACK ConsiderWindow(HWND hwnd, LPARAM param) {
    auto* state = reinterpret_cast<FindState*>(param);
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (IsPageWindowCandidate(cls, {r.right - r.left, r.bottom - r.top}, pid, state->wanted,
                              state->pid)) {
        state->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

WindowsSurface::WindowsSurface(SIZE match, FrameInsets insets, DWORD chromium_pid,
                               std::function<void(SurfaceState)> on_state)
    : match_(match),
      insets_(insets),
      chromium_pid_(chromium_pid),
      on_state_(std::move(on_state)),
      alive_(std::make_shared<WindowsSurface*>(this)) {}

HWND WindowsSurface::FindPageWindow() const {
    FindState state{match_, chromium_pid_, nullptr};
    ::EnumWindows(&ConsiderWindow, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

// The style changes first because Win32 expects WS_CHILD to be set and WS_POPUP cleared before
// SetParent gives the window a parent.
void WindowsSurface::Adopt(HWND view) {
    ::SetWindowLongPtrW(page_, GWL_STYLE, ChildStyleFrom(::GetWindowLongPtrW(page_, GWL_STYLE)));
    ::SetParent(page_, view);
}

void WindowsSurface::Place(HWND view, bool visible) {
    if (done_) return;
    if (!page_ || !::IsWindow(page_)) {
        page_ = FindPageWindow();
        if (!page_) {
            const ULONGLONG now = ::GetTickCount64();
            // The time limit runs from the first failed search, not from construction.
            if (!first_try_) first_try_ = now;
            if (now - first_try_ > kFindTimeoutMs) {
                Log(L"the page's own window was not found: painting its screencast");
                done_ = true;
                Report(SurfaceState::kFailed);
                return;
            }
            // Chromium may not have made it yet: look again shortly.
            if (!retry_queued_) {
                // Keeps one retry pending at most, however often Place is called while the window
                // is missing.
                retry_queued_ = true;
                // The task holds only a weak reference, so a retry that outlives the surface finds
                // nothing to lock and does nothing.
                std::weak_ptr<WindowsSurface*> alive = alive_;
                PostEngineTaskDelayed(
                    [alive, view, visible] {
                        if (auto self = alive.lock()) {
                            (*self)->retry_queued_ = false;
                            (*self)->Place(view, visible);
                        }
                    },
                    kFindRetryMs);
            }
            return;
        }
        Adopt(view);
        Report(SurfaceState::kEmbedded);
        // The callback may have called Release, which clears page_; there is then nothing left to
        // place.
        if (done_) return;
    }
    RECT client{};
    ::GetClientRect(view, &client);
    // SWP_FRAMECHANGED below makes Windows apply the style that Adopt set; without it the old
    // frame metrics could remain in use.
    const RECT r =
        ChildWindowRect({client.right, client.bottom}, frameless_ ? FrameInsets{} : insets_);
    ::SetWindowPos(page_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | SWP_FRAMECHANGED | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void WindowsSurface::Release() {
    if (done_) return;
    done_ = true;
    // Back to a hidden top-level: the view's window may go, Chromium's stays
    // until its target is closed.
    if (page_ && ::IsWindow(page_)) {
        ::ShowWindow(page_, SW_HIDE);
        ::SetParent(page_, nullptr);
    }
    page_ = nullptr;
}

void WindowsSurface::Report(SurfaceState state) {
    // Calling a local copy keeps the function object alive for the whole call, even if on_state_
    // goes meanwhile.
    auto on_state = on_state_;
    if (on_state) on_state(state);
}

}  // namespace engine
