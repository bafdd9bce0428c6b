// addressbox: a visible stand-in for the web browser. scripts/run.sh makes it
// the shell's http/https handler in its Wine prefix, so a pop-up the client
// hands to the shell shows up as a plain window with the address it was
// given, instead of vanishing. The address is a static control's text, so
// the test drivers can read it back from outside the process.
// Each address gets a window of its own; the program ends when it is closed.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "driver_util.h"

namespace {

constexpr wchar_t kClassName[] = L"TessarindAddressBox";
constexpr wchar_t kTitle[] = L"Web browser stand-in";
constexpr wchar_t kIntro[] = L"The client asked the web browser to open this address:";
constexpr int kIdClose = 1;
constexpr int kMargin = 14;
constexpr int kLineHeight = 24;
constexpr int kButtonWidth = 96;

using unique_hfont = win32::UniqueFont;
using unique_arg_list = win32::UniqueLocal<LPWSTR*>;

// The window's state: its address and the font its controls share.
struct AddressBox {
    std::wstring address;
    unique_hfont font;
    HWND intro = nullptr;
    HWND field = nullptr;
    HWND close = nullptr;
};

// The arguments after the program's name, as the shell passed them: normally
// one, the address ("%1" in the handler's command).
std::wstring AddressFromCommandLine() {
    int count = 0;
    unique_arg_list args(CommandLineToArgvW(GetCommandLineW(), &count));
    std::wstring address;
    for (int i = 1; args && i < count; ++i) {
        if (!address.empty()) address += L' ';
        address += args.get()[i];
    }
    return address;
}

unique_hfont MessageFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return {};
    return unique_hfont(CreateFontIndirectW(&metrics.lfMessageFont));
}

HWND AddChild(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

void LayOut(const AddressBox& box, int width, int height) {
    const int inner = width - 2 * kMargin;
    MoveWindow(box.intro, kMargin, kMargin, inner, kLineHeight, TRUE);
    MoveWindow(box.field, kMargin, kMargin + kLineHeight + 4, inner, 2 * kLineHeight, TRUE);
    MoveWindow(box.close, width - kMargin - kButtonWidth, height - kMargin - kLineHeight - 4,
               kButtonWidth, kLineHeight + 4, TRUE);
}

bool OnCreate(HWND hwnd, AddressBox* box) {
    box->font = MessageFont();
    box->intro = AddChild(hwnd, L"STATIC", kIntro, SS_LEFT, 0);
    // No prefix: an '&' in a query is text, not a mnemonic.
    box->field = AddChild(hwnd, L"STATIC", box->address.c_str(),
                          SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL | SS_SUNKEN, 0);
    box->close = AddChild(hwnd, L"BUTTON", L"Close", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdClose);
    if (!box->intro || !box->field || !box->close) return false;
    if (box->font) {
        for (HWND child : {box->intro, box->field, box->close})
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(box->font.get()), FALSE);
    }
    return true;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) noexcept {
    auto* box = reinterpret_cast<AddressBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_CREATE:
            return box && OnCreate(hwnd, box) ? 0 : -1;
        case WM_SIZE:
            if (box) LayOut(*box, LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == kIdClose || LOWORD(wparam) == IDCANCEL) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    AddressBox box;
    box.address = AddressFromCommandLine();

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return 1;

    const int width = 720;
    const int height =
        2 * kLineHeight + 2 * kMargin + kLineHeight + 40 + GetSystemMetrics(SM_CYCAPTION);
    RECT work = {0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND hwnd =
        CreateWindowExW(WS_EX_TOPMOST, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                        work.left + (work.right - work.left - width) / 2,
                        work.top + (work.bottom - work.top - height) / 2, width, height, nullptr,
                        nullptr, instance, &box);
    if (!hwnd) return 1;
    ShowWindow(hwnd, show == SW_HIDE ? SW_SHOWNORMAL : show);
    UpdateWindow(hwnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(hwnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
