#include "app/simple_app.h"

namespace {

// Same-origin restrictions off, and the system's Flash and NPAPI plug-ins
// allowed: the game's pages rely on both.
constexpr const char* kSwitches[] = {
    "--disable-web-security",
    "--enable-system-flash",
    "--enable-npapi",
};

}  // namespace

void SimpleApp::OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                              CefRefPtr<CefCommandLine> command_line) {
    for (const char* name : kSwitches) {
        command_line->AppendSwitch(CefString(name));
    }
    command_line = nullptr;
}
