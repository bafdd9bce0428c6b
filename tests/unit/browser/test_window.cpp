/*
 * Gives the tests real Win32 windows to send to and read from. The recorder passes `this` through
 * CreateWindowExW, and its window procedure stores the pointer at WM_NCCREATE, then counts
 * messages by number and hands WM_ENTER_GAME to the recording method. Windows delivers messages on
 * the thread that created the window, and DestroyWindow must run there too, so a recorder has to
 * be created, pumped and destroyed on one thread.
 */
#include "test_window.h"

#include "browser/window_messages.h"

namespace {

constexpr wchar_t kRecorderClass[] = L"TessarindTestEnterGameRecorder";

void RegisterRecorderClass(WNDPROC proc) {
    // The class outlives its windows, so the first caller's procedure serves every later recorder.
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

EnterGameRecorder::EnterGameRecorder(const browser::WindowChannel* channel) : channel_(channel) {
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
    // WM_GETMINMAXINFO, for one, reaches an overlapped window before WM_NCCREATE, while no object
    // is stored yet.
    if (self == nullptr) return ::DefWindowProcW(hwnd, msg, wp, lp);
    try {
        ++self->counts_[msg];
        if (msg == WM_ENTER_GAME) {
            self->OnEnterGame(lp);
            return 0;
        }
    } catch (...) {
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

void EnterGameRecorder::OnEnterGame(LPARAM lp) {
    if (channel_ != nullptr) {
        const std::optional<browser::GameEntry> entry = channel_->GameEntryOf(lp);
        // With a channel, `roles` grows for unknown messages too, so its indexes need not match
        // those of `urls` and `threads`.
        roles.push_back(entry ? std::optional<browser::PageRole>(entry->from) : std::nullopt);
        // Only a known send's pointer is read: the others may point anywhere.
        if (!entry) return;
    }
    urls.emplace_back(reinterpret_cast<const wchar_t*>(lp));
    threads.push_back(::GetCurrentThreadId());
    if (on_enter_game) on_enter_game();
}

int EnterGameRecorder::Count(UINT message) const {
    auto it = counts_.find(message);
    return it == counts_.end() ? 0 : it->second;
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
    // The extra slot takes the terminator: "abc" needs 4, and the final resize trims back to 3.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(hwnd_, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}
