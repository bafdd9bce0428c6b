// The application object handed to the engine in every process.
#pragma once

#include "engine/cef_app.h"

// Adds the client's switches to the engine's command line in every process,
// and serves as its own browser-process handler (which adds nothing: the
// windows create their browsers themselves).
class SimpleApp : public CefApp, public CefBrowserProcessHandler {
public:
    SimpleApp() = default;

    void OnBeforeCommandLineProcessing(const CefString& process_type,
                                       CefRefPtr<CefCommandLine> command_line) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

    IMPLEMENT_REFCOUNTING(SimpleApp);
};
