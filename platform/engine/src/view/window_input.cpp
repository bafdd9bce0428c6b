// Input of the browser view: mouse, wheel, keys, text, focus and cursor.
#include <windowsx.h>

#include "view/page_scale.h"
#include "view/window.h"
#include "win32/dpi.h"

namespace engine::view {

void BrowserViewWindow::OnMouseButtonOrMove(UINT msg, WPARAM wp, LPARAM lp) {
    MouseMessage m = ClassifyMouseMessage(msg, wp);
    if (m.action == MouseAction::kNone) return;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    WPARAM keys = GET_KEYSTATE_WPARAM(wp);
    int buttons = ButtonsMask(keys);
    int modifiers = MouseModifiers(keys, ModifiersFromKeyState());
    int clicks = 0;
    const bool list_open = popups_ && popups_->IsOpen();
    switch (m.action) {
        case MouseAction::kPress:
            // A click beside an open list closes it and goes no further,
            // as with any drop-down.
            if (list_open) {
                popups_->Close();
                return;
            }
            // Focus follows clicks; the capture keeps a drag going outside.
            if (::GetFocus() != hwnd_) ::SetFocus(hwnd_);
            ::SetCapture(hwnd_);
            clicks = clicks_.OnPress(m.button, pt, static_cast<DWORD>(::GetMessageTime()));
            break;
        case MouseAction::kRelease:
            clicks = clicks_.ForRelease(m.button);
            if (buttons == 0 && ::GetCapture() == hwnd_) ::ReleaseCapture();
            break;
        case MouseAction::kMove:
            // Windows repeats WM_MOUSEMOVE without movement (after clicks,
            // when windows change): the page needs only real moves.
            if (pt.x == last_move_.x && pt.y == last_move_.y && buttons == last_move_buttons_)
                return;
            last_move_ = pt;
            last_move_buttons_ = buttons;
            if (!tracking_leave_) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
                tracking_leave_ = ::TrackMouseEvent(&track) != FALSE;
            }
            QueryCursor(pt);
            break;
        case MouseAction::kNone:
            return;
    }
    Send("Input.dispatchMouseEvent",
         MouseEventParams(m, ToCssPoint(pt, PageDpi()), buttons, modifiers, clicks));
    if (IsActivationInput(msg, wp, lp, modifiers)) NoteActivation();
    if (list_open && m.action == MouseAction::kRelease && buttons == 0) popups_->OnMouseReleased();
}

UINT BrowserViewWindow::PageDpi() const {
    // The page is at the monitor's scale on every path: a page in a window
    // of Chromium's own on Windows because Chromium follows the monitor
    // itself, under Wine and headless because the engine starts Chromium at
    // the display's scale.
    return win32::DpiForWindow(hwnd_);
}

void BrowserViewWindow::OnMouseWheel(UINT msg, WPARAM wp, LPARAM lp) {
    // Wheel messages carry screen coordinates.
    if (popups_ && popups_->IsOpen()) {
        if (msg == WM_MOUSEWHEEL) popups_->OnWheel(GET_WHEEL_DELTA_WPARAM(wp));
        return;
    }
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ::ScreenToClient(hwnd_, &pt);
    Send("Input.dispatchMouseEvent",
         WheelEventParams(msg, wp, ToCssPoint(pt, PageDpi()), ModifiersFromKeyState()));
}

void BrowserViewWindow::OnMouseLeave() {
    tracking_leave_ = false;
    last_move_ = {-100000, -100000};
    last_move_buttons_ = -1;
    Send("Input.dispatchMouseEvent", MouseLeaveParams(ModifiersFromKeyState()));
}

void BrowserViewWindow::OnKey(UINT msg, WPARAM wp, LPARAM lp) {
    const int modifiers = ModifiersFromKeyState();
    const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    if (down) list_char_ = false;
    if (popups_ && popups_->IsOpen()) {
        // The list's, not the page's: the player sees it, not the element.
        if (down) {
            popups_->OnKeyDown(static_cast<UINT>(wp), modifiers);
            list_key_ = static_cast<UINT>(wp);
            list_char_ = true;
        } else if (list_key_ == static_cast<UINT>(wp)) {
            list_key_ = 0;
        }
        return;
    }
    if (!down && list_key_ == static_cast<UINT>(wp)) {
        list_key_ = 0;
        return;
    }
    bool caps_lock = (::GetKeyState(VK_CAPITAL) & 1) != 0;
    if (!IsReservedBrowserKey(static_cast<UINT>(wp), modifiers)) {
        if (auto params = KeyEventParams(msg, wp, lp, modifiers, caps_lock)) {
            Send("Input.dispatchKeyEvent", std::move(*params));
            if (IsActivationInput(msg, wp, lp, modifiers)) NoteActivation();
        }
    }
    // The page has it first; the window the browser sits in then sees its
    // shortcuts as if it had the focus itself.
    const bool for_host = msg == WM_KEYDOWN && IsShortcutForHost(static_cast<UINT>(wp), modifiers);
    const bool window_menu =
        msg == WM_SYSKEYDOWN && IsWindowMenuKey(static_cast<UINT>(wp), modifiers);
    if (for_host || window_menu) {
        if (HWND root = ::GetAncestor(hwnd_, GA_ROOT); root && root != hwnd_)
            ::PostMessageW(root, msg, wp, lp);
    }
}

void BrowserViewWindow::NoteActivation() {
    // Only what reached a page counts: nothing was sent without one.
    if (attached_ && commands_) commands_->OnPlayerActivation();
}

void BrowserViewWindow::OnChar(WPARAM wp) {
    // Input methods deliver their result as WM_CHAR too (DefWindowProc turns
    // WM_IME_CHAR into it), one UTF-16 unit per message.
    if (popups_ && popups_->IsOpen()) {
        popups_->OnChar(static_cast<wchar_t>(wp));
        return;
    }
    if (list_char_) {
        list_char_ = false;
        return;
    }
    if (auto text = chars_.OnChar(static_cast<wchar_t>(wp)))
        Send("Input.dispatchKeyEvent", CharEventParams(*text, ModifiersFromKeyState()));
}

void BrowserViewWindow::OnFocusChanged(bool focused) {
    // The player went elsewhere: a list open now is left unanswered.
    if (!focused && popups_) popups_->Close();
    // The page believes it has focus exactly while this window has it.
    Send("Emulation.setFocusEmulationEnabled", {{"enabled", focused}});
}

bool BrowserViewWindow::OnSetCursor(LPARAM lp) {
    if (LOWORD(lp) != HTCLIENT) return false;
    ::SetCursor(cursor_.Current());
    return true;
}

void BrowserViewWindow::QueryCursor(POINT pt) {
    if (!attached_ || !commands_) return;
    if (auto query = cursor_.OnMove(pt, ::GetTickCount())) SendCursorQuery(*query);
}

void BrowserViewWindow::SendCursorQuery(POINT pt) {
    std::weak_ptr<BrowserViewWindow*> alive = alive_;
    commands_->SendToPageWithReply(
        "Runtime.evaluate",
        {{"expression", CursorQueryExpression(ToCssPoint(pt, PageDpi()))},
         {"returnByValue", true},
         {"silent", true}},
        [alive](const nlohmann::json& result, const nlohmann::json* error) {
            if (auto self = alive.lock()) (*self)->OnCursorReply(result, error);
        });
}

void BrowserViewWindow::OnCursorReply(const nlohmann::json& result, const nlohmann::json* error) {
    if (window_gone_) return;
    std::string css;
    if (!error && result.is_object()) {
        auto value = result.find("result");
        if (value != result.end() && value->is_object()) {
            auto v = value->find("value");
            if (v != value->end() && v->is_string()) css = v->get<std::string>();
        }
    }
    auto next = cursor_.OnReply(css, ::GetTickCount());
    POINT pointer{};
    RECT client{};
    if (::GetCursorPos(&pointer) && ::ScreenToClient(hwnd_, &pointer) &&
        ::GetClientRect(hwnd_, &client) && ::PtInRect(&client, pointer) &&
        ::WindowFromPoint([&] {
            POINT screen = pointer;
            ::ClientToScreen(hwnd_, &screen);
            return screen;
        }()) == hwnd_)
        ::SetCursor(cursor_.Current());
    if (next && attached_) SendCursorQuery(*next);
}

}  // namespace engine::view
