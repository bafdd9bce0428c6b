// The process lifecycle of the engine API.
//
// Process roles: Chromium runs as a separate program with its own renderer,
// GPU and utility processes, so this executable is only ever started as the
// browser process. A process started with the engine's "--type=<role>"
// switch (renderer, gpu-process, utility, ... as an embedder might still
// launch it) has no work of its own: it lets the application see its
// command line, then ends at once with exit code 0.
#include "base/engine_log.h"
#include "base/engine_thread.h"
#include "engine/cef_app.h"
#include "engine/cef_browser.h"
#include "engine/cef_client.h"
#include "engine/cef_request_context.h"
#include "session/engine_core.h"

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
    if (!line->HasSwitch(L"type")) return -1;
    const CefString role = line->GetSwitchValue(L"type");
    if (application) application->OnBeforeCommandLineProcessing(role, line);
    engine::Log(L"sub-process role \"" + role.ToWString() + L"\": nothing to run");
    return 0;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info) {
    try {
        return engine::Engine::Get().Initialize(settings, application);
    } catch (const std::exception& e) {
        engine::LogUtf8(std::string("CefInitialize failed: ") + e.what());
        return false;
    }
}

void CefRunMessageLoop() { engine::Engine::Get().RunMessageLoop(); }

void CefQuitMessageLoop() { engine::Engine::Get().QuitMessageLoop(); }

void CefShutdown() { engine::Engine::Get().Shutdown(); }

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
    std::wstring target = url.ToWString();
    return engine::PostEngineTask([windowInfo, client, target, settings] {
        engine::Engine::Get().CreateBrowser(windowInfo, client, target, settings);
    });
}
