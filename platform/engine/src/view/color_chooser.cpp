#include "view/color_chooser.h"

#include <commdlg.h>
#include <process.h>

#include <exception>
#include <mutex>

#include "base/engine_thread.h"
#include "view/log.h"
#include "win32/unique_handle.h"

namespace engine::view {

struct ColorChooser::State {
    HWND owner = nullptr;
    COLORREF initial = 0;
    OnChosen on_chosen;

    std::mutex mutex;
    HWND dialog = nullptr;  // from WM_INITDIALOG to the end of the dialog
    bool closed = false;    // closed from outside: no answer
};

namespace {

using State = ColorChooser::State;

// Each dialog has a thread of its own: its state, for the hook, which
// leaves the dialog's own window data alone.
thread_local State* t_state = nullptr;

UINT_PTR CALLBACK HookProc(HWND dlg, UINT msg, WPARAM, LPARAM) noexcept {
    State* s = t_state;
    if (!s) return 0;
    if (msg == WM_DESTROY) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->dialog = nullptr;
        return 0;
    }
    if (msg != WM_INITDIALOG) return 0;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->dialog = dlg;
    if (s->closed) ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    ::SetForegroundWindow(dlg);
    return TRUE;  // the dialog sets the focus on its first control
}

unsigned __stdcall ChooserThread(void* arg) noexcept {
    std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(arg));
    std::shared_ptr<State> s = *owned;
    try {
        // The custom colours the dialog keeps: this dialog's only.
        COLORREF custom[16] = {};
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof(cc);
        cc.hwndOwner = s->owner;
        cc.rgbResult = s->initial;
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
        cc.lpfnHook = &HookProc;
        t_state = s.get();
        const bool chosen = ::ChooseColorW(&cc) != FALSE;
        t_state = nullptr;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            if (s->closed) return 0;
            s->closed = true;
        }
        if (!chosen) return 0;
        const COLORREF color = cc.rgbResult;
        PostEngineTask([s, color] { s->on_chosen(color); });
    } catch (...) {
        ViewLog(L"colour dialog failed");
    }
    return 0;
}

}  // namespace

std::unique_ptr<ColorChooser> ColorChooser::Show(HWND owner, COLORREF initial, OnChosen on_chosen) {
    auto state = std::make_shared<State>();
    state->owner = owner;
    state->initial = initial;
    state->on_chosen = std::move(on_chosen);
    auto arg = std::make_unique<std::shared_ptr<State>>(state);
    const uintptr_t thread = _beginthreadex(nullptr, 0, &ChooserThread, arg.get(), 0, nullptr);
    if (!thread) return nullptr;
    arg.release();  // the thread's now
    // The thread ends with its dialog; nobody waits for it.
    const win32::UniqueKernelHandle detached(reinterpret_cast<HANDLE>(thread));
    return std::unique_ptr<ColorChooser>(new ColorChooser(std::move(state)));
}

ColorChooser::~ColorChooser() { Close(); }

void ColorChooser::Close() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    if (state_->dialog) ::PostMessageW(state_->dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace engine::view
