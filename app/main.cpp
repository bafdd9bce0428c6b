// Process entry: engine sub-process dispatch, one client at a time, engine
// start-up, the settings, the login window's modal run, and shutdown.
#include <windows.h>
#include <ole2.h>

#include <string>

#include "app/app_paths.h"
#include "app/profile_owner.h"
#include "browser/client_log.h"
#include "app/simple_app.h"
#include "app/single_instance.h"
#include "browser/browser_client.h"
#include "browser/window_channel.h"
#include "engine/cef_app.h"
#include "toolkit/toolkit.h"
#include "ui/login_window.h"
#include "ui/settings.h"
#include "win32/log_file.h"

namespace {

constexpr int kAppIconId = 107;
constexpr DWORD kLoginStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;      // 0x10CF0000
constexpr DWORD kLoginExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;  // 0x00040100
constexpr int kLoginWindowFailed = 1;
// The client's own folder in the roaming application data, beside (not
// inside) the browser profile the engine keeps there.
constexpr wchar_t kSettingsSubfolder[] = L"Tessarind\\";
// The log file's folder, inside the client's own.
constexpr wchar_t kLogSubfolder[] = L"Tessarind\\logs\\";
// How long a second start looks for the running client's login window,
// which a client that has only just started may not have made yet.
constexpr DWORD kFindRunningClientMs = 5000;

// Runs the interactive part of the browser process; returns the exit code.
int RunBrowserProcess(HINSTANCE instance, const CefMainArgs& main_args, CefRefPtr<SimpleApp> app) {
    const std::wstring app_data = GetAppDataPath();
    // From here until the client ends its debug lines, and those since the
    // process started, also go to the log file. Its thread opens the file,
    // beside the start rather than in its way; without the roaming folder
    // it says so once and the client runs on without a log.
    win32::ProcessLogFile log_file(app_data.empty() ? std::wstring() : app_data + kLogSubfolder);
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.cache_path = app_data;
    settings.locale = "zh-CN";

    profile_owner::ClaimProfile(app_data);
    // Chromium's start is the longest part of the client's: the engine
    // launches it first, and everything below (COM, the settings, the skins,
    // the windows) runs beside it.
    CefInitialize(main_args, settings, app.get(), nullptr);
    ::CoInitialize(nullptr);
    ::OleInitialize(nullptr);

    // Without the roaming folder there is nowhere to keep settings: the
    // defaults apply and nothing is written.
    settings::Store client_settings;
    if (!app_data.empty()) client_settings.Load(app_data + kSettingsSubfolder);

    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + L"skin");

    CDuiFormLogin* login = new CDuiFormLogin(L"FormLogin.xml", g_window_channel, g_login_handler);
    login->UseSettings(&client_settings);
    const HWND login_window =
        login->Create(nullptr, L"Tessarind", kLoginStyle, kLoginExStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
    if (login_window == nullptr) {
        // Without its main window the client has nothing to show: end rather
        // than linger invisibly.
        ClientLog(L"the login window could not be created; exiting");
        delete login;
        CefShutdown();
        ::CoUninitialize();
        return kLoginWindowFailed;
    }

    // From here on the engine's thread reaches the login window.
    if (!g_login_hwnd.Publish(login_window))
        ClientLog(L"the login window was published already; the first one stays");

    HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(kAppIconId));
    ::SendMessageW(login_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

    ClientStartPhase(L"login window shown");
    login->ShowModal();
    delete login;
    // The windows' places as they were at the end; written only if changed.
    client_settings.Save();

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
    ClientStartPhase(L"process started");
    CefMainArgs main_args(instance);
    CefRefPtr<SimpleApp> app(new SimpleApp());

    const int sub_process_exit = CefExecuteProcess(main_args, app.get(), nullptr);
    if (sub_process_exit >= 0) return sub_process_exit;

    // Before anything touches the cache folder: a second client on the same
    // browser profile would corrupt it. The running one is shown instead.
    SingleInstance single;
    if (!single.Acquire()) {
        ClientLog(ShowRunningClient(kFindRunningClientMs)
                      ? L"the client is running already; it was asked to show itself"
                      : L"the client is running already but shows no window");
        return 0;
    }
    return RunBrowserProcess(instance, main_args, app);
}
