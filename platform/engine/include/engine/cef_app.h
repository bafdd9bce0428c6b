// The application object and the process lifecycle of the engine.
#pragma once

#include "engine/cef_base.h"
#include "engine/cef_command_line.h"
#include "engine/cef_types.h"

class CefSchemeRegistrar : public virtual CefBase {};
class CefResourceBundleHandler : public virtual CefBase {};
class CefPrintHandler : public virtual CefBase {};
class CefListValue : public virtual CefBase {};

class CefBrowserProcessHandler : public virtual CefBase {
public:
    virtual void OnContextInitialized() {}
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {}
    virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
};

class CefRenderProcessHandler : public virtual CefBase {
public:
    virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {}
    virtual void OnWebKitInitialized() {}
};

class CefApp : public virtual CefBase {
public:
    // Called in every process before the engine reads its command line.
    // `process_type` is empty in the browser process.
    virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                               CefRefPtr<CefCommandLine> command_line) {}
    virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Runs a sub-process role when this process's command line carries the
// engine's "--type=..." switch and returns its exit code (0 or more).
// Returns a negative value in the browser process.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts the engine in the browser process. With multi_threaded_message_loop
// set, the engine runs its own UI thread, where client callbacks arrive.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Blocks until CefQuitMessageLoop is called; returns at once once the engine
// has been shut down. Pumps sent messages while it waits.
void CefRunMessageLoop();
// Asks CefRunMessageLoop to return. Callable from any thread.
void CefQuitMessageLoop();
// Closes every browser and the engine. A second call does nothing.
void CefShutdown();
