// Process entry: engine sub-process dispatch, engine start-up, the login
// window's modal run, and shutdown.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "app/app_paths.h"
#include "app/simple_app.h"
#include "browser/app_messages.h"
#include "engine/cef_app.h"
#include "toolkit/toolkit.h"
#include "ui/form_login.h"

HWND g_login_hwnd = nullptr;

namespace {

constexpr int kAppIconId = 107;
constexpr DWORD kLoginStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;      // 0x10CF0000
constexpr DWORD kLoginExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;  // 0x00040100
constexpr int kLoginWindowFailed = 1;

// Runs the interactive part of the browser process; returns the exit code.
int RunBrowserProcess(HINSTANCE instance, const CefMainArgs& main_args, CefRefPtr<SimpleApp> app) {
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.cache_path = GetAppDataPath();
    settings.locale = "zh-CN";

    CefInitialize(main_args, settings, app.get(), nullptr);

    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");

    CDuiFormLogin* login = new CDuiFormLogin(L"FormLogin.xml");
    g_login_hwnd = login->Create(nullptr, L"Tessarind", kLoginStyle, kLoginExStyle, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    if (g_login_hwnd == nullptr) {
        // Without its main window the client has nothing to show: end rather
        // than linger invisibly.
        ::OutputDebugStringW(L"Tessarind: the login window could not be created; exiting\n");
        delete login;
        CefShutdown();
        ::CoUninitialize();
        return kLoginWindowFailed;
    }

    HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(kAppIconId));
    ::SendMessageW(g_login_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

    login->ShowModal();
    delete login;

    ::CoUninitialize();
    // The close button has shut the engine down and asked its loop to quit.
    // Closing the window any other way (Alt+F4, the system menu) did
    // neither, so ask here too: the loop below must return either way.
    CefQuitMessageLoop();
    CefRunMessageLoop();
    CefShutdown();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    ::CoInitialize(nullptr);
    ::OleInitialize(nullptr);

    CefMainArgs main_args(instance);
    CefRefPtr<SimpleApp> app(new SimpleApp());

    const int sub_process_exit = CefExecuteProcess(main_args, app.get(), nullptr);
    if (sub_process_exit >= 0) return sub_process_exit;

    return RunBrowserProcess(instance, main_args, app);
}
