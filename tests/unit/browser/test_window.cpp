#include "test_window.h"

#include "browser/app_messages.h"

namespace {

constexpr wchar_t kRecorderClass[] = L"TessarindTestEnterGameRecorder";

void RegisterRecorderClass(WNDPROC proc) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kRecorderClass;
    ::RegisterClassW(&wc);
    registered = true;
}

}  // namespace

EnterGameRecorder::EnterGameRecorder() {
    RegisterRecorderClass(&EnterGameRecorder::WndProc);
    hwnd_ = ::CreateWindowExW(0, kRecorderClass, L"recorder", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
}

EnterGameRecorder::~EnterGameRecorder() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK EnterGameRecorder::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<EnterGameRecorder*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_ENTER_GAME && self) {
        try {
            self->urls.emplace_back(reinterpret_cast<const wchar_t*>(lp));
            self->threads.push_back(::GetCurrentThreadId());
            if (self->on_enter_game) self->on_enter_game();
        } catch (...) {
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

ScopedWindow::ScopedWindow(const wchar_t* text, HWND parent) {
    DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
    hwnd_ = ::CreateWindowExW(0, L"STATIC", text, style, 0, 0, 200, 100, parent, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
}

ScopedWindow::~ScopedWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

std::wstring ScopedWindow::Text() const {
    int n = ::GetWindowTextLengthW(hwnd_);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(hwnd_, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}
