#include "view/script_dialog.h"

#include <process.h>
#include <shlwapi.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/engine_thread.h"
#include "view/log.h"
#include "win32/gdi.h"
#include "win32/log.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace engine::view {

namespace {

constexpr int kMessageId = 100;
constexpr int kFieldId = 101;
constexpr int kStopId = 102;
constexpr UINT kCloseMessage = WM_APP + 1;
constexpr UINT kHiddenMessage = WM_APP + 2;  // wParam: hidden
constexpr UINT_PTR kOwnerTimer = 1;
constexpr UINT kOwnerCheckMs = 250;
// In dialog units.
constexpr int kWidthDlu = 260;
constexpr int kMarginDlu = 7;
constexpr int kButtonWidthDlu = 50;
constexpr int kButtonHeightDlu = 14;
constexpr int kFieldHeightDlu = 12;
constexpr int kCheckHeightDlu = 10;

const wchar_t kLeaveMessage[] = L"Leave this page? Changes you made may not be saved.";
const wchar_t kStopText[] = L"Don't let this page show more dialogs";

// A page's text, cut to what a dialog shows.
std::wstring Bounded(std::wstring text) {
    if (text.size() > kMaxDialogText) {
        // Never half of a character that takes two UTF-16 units.
        const bool split = IS_HIGH_SURROGATE(text[kMaxDialogText - 1]);
        text.resize(kMaxDialogText - (split ? 1 : 0));
        text += L"\x2026";
    }
    return text;
}

std::wstring HostOf(const std::wstring& url) {
    if (url.empty()) return {};
    wchar_t host[256] = {};
    DWORD size = ARRAYSIZE(host);
    if (FAILED(::UrlGetPartW(url.c_str(), host, &size, URL_PART_HOSTNAME, 0))) return {};
    return host;
}

// A dialog template in memory: the header, then each control, DWORD-aligned.
class DialogTemplate {
public:
    DialogTemplate(const std::wstring& caption, DWORD style) {
        Align();
        Dword(style);
        Dword(0);  // extended style
        count_at_ = words_.size();
        Word(0);                              // control count, filled in by Add
        for (int i = 0; i < 4; ++i) Word(0);  // x, y, cx, cy: laid out at WM_INITDIALOG
        Word(0);                              // no menu
        Word(0);                              // the dialog class
        String(caption);
        Word(9);  // point size of DS_SETFONT
        String(L"MS Shell Dlg");
    }

    void Add(WORD atom, int id, DWORD style, const std::wstring& text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (int i = 0; i < 4; ++i) Word(0);
        Word(static_cast<WORD>(id));
        Word(0xFFFF);
        Word(atom);
        String(text);
        Word(0);  // no creation data
        ++words_[count_at_];
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Align() {
        if (words_.size() % 2) words_.push_back(0);
    }
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) {
        words_.push_back(LOWORD(d));
        words_.push_back(HIWORD(d));
    }
    void String(const std::wstring& s) {
        words_.insert(words_.end(), s.begin(), s.end());
        words_.push_back(0);
    }

    std::vector<WORD> words_;  // WORD-aligned storage, as the template must be
    size_t count_at_ = 0;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

}  // namespace

ScriptDialogRequest ScriptDialogFromEvent(const nlohmann::json& params) {
    ScriptDialogRequest r;
    const std::string type = params.value("type", "alert");
    r.message = Bounded(win32::Widen(params.value("message", "")));
    r.default_prompt = Bounded(win32::Widen(params.value("defaultPrompt", "")));
    if (type == "confirm") {
        r.kind = ScriptDialogRequest::Kind::kConfirm;
    } else if (type == "prompt") {
        r.kind = ScriptDialogRequest::Kind::kPrompt;
    } else if (type == "beforeunload") {
        r.kind = ScriptDialogRequest::Kind::kBeforeUnload;
        // Pages no longer choose these words: browsers ask in their own.
        r.message = kLeaveMessage;
    }
    r.has_cancel = r.kind != ScriptDialogRequest::Kind::kAlert;
    r.has_field = r.kind == ScriptDialogRequest::Kind::kPrompt;
    const std::wstring host = HostOf(win32::Widen(params.value("url", "")));
    r.caption = host.empty() ? L"This page says" : host + L" says";
    return r;
}

// What the caller's object and the dialog's thread share.
struct ScriptDialog::State {
    HWND owner = nullptr;
    ScriptDialogRequest request;
    OnAnswer on_answer;
    ScriptDialogFaults faults;

    std::mutex mutex;
    HWND dialog = nullptr;  // from WM_INITDIALOG to the end of the dialog
    bool closed = false;    // closed from outside: no answer
    bool hidden = false;

    // The dialog's thread only.
    bool done = false;  // answered or closed: the modal loop ends
    bool shown = false;
    ScriptDialogAnswer answer;
};

namespace {

using State = ScriptDialog::State;

// Places the message, the field and the buttons for the message's length,
// and the dialog over its owner.
void LayOut(HWND dlg, const State& s) {
    RECT units{kMarginDlu, kButtonHeightDlu, kButtonWidthDlu, kFieldHeightDlu};
    ::MapDialogRect(dlg, &units);
    const int margin = units.left, button_h = units.top, button_w = units.right,
              field_h = units.bottom;
    RECT width{kWidthDlu, 0, 0, 0};
    ::MapDialogRect(dlg, &width);
    const int client_w = width.left;
    const int text_w = client_w - 2 * margin;

    // The message's height at that width, in the dialog's font, up to half
    // the work area (a longer one is cut).
    HWND message = ::GetDlgItem(dlg, kMessageId);
    RECT text{0, 0, text_w, 0};
    {
        win32::WindowDc dc(message);
        win32::SelectedObject font(dc.get(),
                                   reinterpret_cast<HFONT>(::SendMessageW(dlg, WM_GETFONT, 0, 0)));
        ::DrawTextW(dc.get(), s.request.message.c_str(), -1, &text,
                    DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    }
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(s.owner ? s.owner : dlg, MONITOR_DEFAULTTONEAREST), &mi);
    const int work_h = mi.rcWork.bottom - mi.rcWork.top;
    const int message_h = std::clamp(static_cast<int>(text.bottom), button_h, work_h / 2);

    int y = margin;
    ::MoveWindow(message, margin, y, text_w, message_h, FALSE);
    y += message_h + margin;
    if (s.request.has_field) {
        ::MoveWindow(::GetDlgItem(dlg, kFieldId), margin, y, text_w, field_h, FALSE);
        y += field_h + margin;
    }
    if (s.request.offer_stop) {
        RECT check{0, 0, 0, kCheckHeightDlu};
        ::MapDialogRect(dlg, &check);
        ::MoveWindow(::GetDlgItem(dlg, kStopId), margin, y, text_w, check.bottom, FALSE);
        y += check.bottom + margin;
    }
    int x = client_w - margin - button_w;
    if (s.request.has_cancel) {
        ::MoveWindow(::GetDlgItem(dlg, IDCANCEL), x, y, button_w, button_h, FALSE);
        x -= button_w + margin / 2;
    }
    ::MoveWindow(::GetDlgItem(dlg, IDOK), x, y, button_w, button_h, FALSE);
    const int client_h = y + button_h + margin;

    RECT frame{0, 0, client_w, client_h};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT over = mi.rcWork;
    if (s.owner && ::IsWindowVisible(s.owner)) ::GetWindowRect(s.owner, &over);
    int left = over.left + (over.right - over.left - w) / 2;
    int top = over.top + (over.bottom - over.top - h) / 3;
    left =
        std::clamp(left, static_cast<int>(mi.rcWork.left), static_cast<int>(mi.rcWork.right) - w);
    top = std::clamp(top, static_cast<int>(mi.rcWork.top), static_cast<int>(mi.rcWork.bottom) - h);
    ::SetWindowPos(dlg, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The control that has the keyboard when the dialog comes up: the choice
// to stop a page that keeps asking, else the prompt's field, else OK.
HWND FirstControl(HWND dlg, const State& s) {
    if (s.request.offer_stop) return ::GetDlgItem(dlg, kStopId);
    if (s.request.has_field) return ::GetDlgItem(dlg, kFieldId);
    return ::GetDlgItem(dlg, IDOK);
}

// Whether the game it belongs to can be seen: not minimised, not hidden.
bool OwnerInSight(const State& s) {
    return !s.owner || (::IsWindowVisible(s.owner) && !::IsIconic(s.owner));
}

// Over its game, in front, with the keyboard on it. Only ever while the game
// can be seen: a dialog of a hidden game would give it away. A game
// minimised meanwhile gets its dialog when it is back (the owner timer).
void ShowOverOwner(HWND dlg, State& s) {
    if (!OwnerInSight(s)) return;
    if (!s.shown) {
        s.shown = true;
        LayOut(dlg, s);  // where its owner is now
        ::ShowWindow(dlg, SW_SHOW);
        ::SetForegroundWindow(dlg);
        ::SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(FirstControl(dlg, s)), TRUE);
        return;
    }
    ::ShowWindow(dlg, SW_SHOW);
    ::SetForegroundWindow(dlg);
}

bool IsHidden(State& s) {
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.hidden;
}

BOOL OnInitDialog(HWND dlg, State& s) {
    if (s.faults.window_throws) throw std::runtime_error("the dialog's window failed (test fault)");
    if (s.request.has_field) ::SendMessageW(::GetDlgItem(dlg, kFieldId), EM_SETSEL, 0, -1);
    ::SetTimer(dlg, kOwnerTimer, kOwnerCheckMs, nullptr);
    bool hidden = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.dialog = dlg;
        if (s.closed) s.done = true;
        hidden = s.hidden;
    }
    if (!s.done && !hidden) ShowOverOwner(dlg, s);
    return FALSE;  // the focus is set where it belongs, or not yet
}

void Finish(HWND dlg, State& s, int id) {
    s.answer.accept = id == IDOK;
    s.answer.stop_dialogs =
        s.request.offer_stop && ::IsDlgButtonChecked(dlg, kStopId) == BST_CHECKED;
    if (id == IDOK && s.request.has_field) {
        HWND field = ::GetDlgItem(dlg, kFieldId);
        std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(static_cast<size_t>(
            ::GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        s.answer.text = std::move(text);
    }
    s.done = true;
}

void OnHidden(HWND dlg, State& s, bool hidden) {
    if (hidden) {
        ::ShowWindow(dlg, SW_HIDE);
    } else {
        // Back with its game: the keyboard comes to the dialog, which is
        // what the game waits for.
        ShowOverOwner(dlg, s);
    }
}

INT_PTR HandleDialogMessage(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    State* s = reinterpret_cast<State*>(::GetWindowLongPtrW(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        s = reinterpret_cast<State*>(lp);
        ::SetWindowLongPtrW(dlg, DWLP_USER, lp);
        return OnInitDialog(dlg, *s);
    }
    if (!s) return FALSE;
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                Finish(dlg, *s, LOWORD(wp));
                return TRUE;
            }
            return FALSE;
        case kCloseMessage:
            s->done = true;
            return TRUE;
        case kHiddenMessage:
            OnHidden(dlg, *s, wp != 0);
            return TRUE;
        case WM_TIMER:
            // An owner destroyed on its own thread does not take this dialog
            // with it.
            if (wp == kOwnerTimer && s->owner && !::IsWindow(s->owner)) s->done = true;
            if (wp == kOwnerTimer && !s->done && !::IsWindowVisible(dlg) && !IsHidden(*s))
                ShowOverOwner(dlg, *s);  // its game is back from the task bar
            return TRUE;
        case WM_DESTROY:
            ::KillTimer(dlg, kOwnerTimer);
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->dialog = nullptr;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// A dialog that fails in any step is over: its page is answered, dismissed.
void Fail(HWND dlg, const char* what) {
    win32::DebugLineUtf8(kViewLogPrefix, std::string("page dialog failed: ") + what);
    auto* s = reinterpret_cast<State*>(::GetWindowLongPtrW(dlg, DWLP_USER));
    if (!s) return;
    s->answer = {};
    s->answer.failed = true;
    s->done = true;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        return HandleDialogMessage(dlg, msg, wp, lp);
    } catch (const std::exception& e) {
        Fail(dlg, e.what());
    } catch (...) {
        Fail(dlg, "unknown exception");
    }
    return FALSE;
}

// The dialog's own modal loop, until it is answered or closed; it shows only
// while its game can be seen.
void RunModal(HWND dlg, State& s) {
    MSG msg;
    while (!s.done) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!::IsDialogMessageW(dlg, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

// The dialog's window, or null when it cannot be made.
HWND MakeDialog(State& s) {
    const ScriptDialogRequest& r = s.request;
    DialogTemplate t(r.caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    t.Add(kStaticAtom, kMessageId, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, r.message);
    if (r.has_field)
        t.Add(kEditAtom, kFieldId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, r.default_prompt);
    if (r.offer_stop) t.Add(kButtonAtom, kStopId, BS_AUTOCHECKBOX | WS_TABSTOP, kStopText);
    const wchar_t* ok = r.kind == ScriptDialogRequest::Kind::kBeforeUnload ? L"Leave" : L"OK";
    t.Add(kButtonAtom, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, ok);
    if (r.has_cancel) t.Add(kButtonAtom, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, L"Cancel");
    return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), t.get(), s.owner, &DialogProc,
                                        reinterpret_cast<LPARAM>(&s));
}

// The owner is disabled from before the dialog shows until it is over, as
// the system's modal loop does.
class DisabledOwner {
public:
    explicit DisabledOwner(HWND owner)
        : owner_(owner && ::IsWindowEnabled(owner) ? owner : nullptr) {
        if (owner_) ::EnableWindow(owner_, FALSE);
    }
    ~DisabledOwner() {
        if (owner_) ::EnableWindow(owner_, TRUE);
    }
    DisabledOwner(const DisabledOwner&) = delete;
    DisabledOwner& operator=(const DisabledOwner&) = delete;

private:
    HWND owner_;
};

void RunDialog(State& s) {
    HWND dlg = nullptr;
    {
        DisabledOwner disabled(s.owner);
        dlg = MakeDialog(s);
        if (dlg) RunModal(dlg, s);
        // The owner comes back first, so that the activation goes back to it.
    }
    if (!dlg) {
        if (!s.answer.failed)
            ViewLog(L"page dialog cannot be shown (error %lu): dismissed", ::GetLastError());
        s.answer = {};
        s.answer.failed = true;
        return;
    }
    ::DestroyWindow(dlg);
}

// Hands the answer to the engine thread, unless the dialog was closed from
// outside first.
void PostAnswer(const std::shared_ptr<State>& s, ScriptDialogAnswer answer) {
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->closed) return;
        s->closed = true;
    }
    PostEngineTask([s, answer] { s->on_answer(answer); });
}

unsigned __stdcall DialogThread(void* arg) noexcept {
    std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(arg));
    std::shared_ptr<State> s = *owned;
    try {
        RunDialog(*s);
        PostAnswer(s, s->answer);
    } catch (...) {
        ViewLog(L"page dialog failed: dismissed");
        ScriptDialogAnswer dismissed;
        dismissed.failed = true;
        try {
            PostAnswer(s, dismissed);
        } catch (...) {
            ViewLog(L"page dialog: its dismissal could not be posted");
        }
    }
    return 0;
}

}  // namespace

std::unique_ptr<ScriptDialog> ScriptDialog::Show(HWND owner, ScriptDialogRequest request,
                                                 OnAnswer on_answer, bool hidden,
                                                 ScriptDialogFaults faults) {
    auto state = std::make_shared<State>();
    state->owner = owner;
    state->request = std::move(request);
    state->on_answer = std::move(on_answer);
    state->faults = faults;
    state->hidden = hidden;
    if (faults.thread_does_not_start) return nullptr;
    auto arg = std::make_unique<std::shared_ptr<State>>(state);
    const uintptr_t thread = _beginthreadex(nullptr, 0, &DialogThread, arg.get(), 0, nullptr);
    if (!thread) return nullptr;
    arg.release();  // the thread's now
    // The thread ends with its dialog; nobody waits for it.
    const win32::UniqueKernelHandle detached(reinterpret_cast<HANDLE>(thread));
    return std::unique_ptr<ScriptDialog>(new ScriptDialog(std::move(state)));
}

ScriptDialog::~ScriptDialog() { Close(); }

void ScriptDialog::Close() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    if (state_->dialog) ::PostMessageW(state_->dialog, kCloseMessage, 0, 0);
}

void ScriptDialog::SetHidden(bool hidden) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hidden = hidden;
    if (state_->dialog) ::PostMessageW(state_->dialog, kHiddenMessage, hidden ? TRUE : FALSE, 0);
}

}  // namespace engine::view
