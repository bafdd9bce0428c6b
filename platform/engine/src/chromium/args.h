// Pure pieces of starting Chromium: its arguments, the shell text of the
// Wine launch, and the small files Chromium and the kernel hand back. No
// system calls here, so all of it is unit-tested.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cef_command_line.h"

namespace engine {

// The engine's own switches, never passed on to Chromium: the Chromium
// executable to run, and the frame path to take (native/frame_path.h):
// "screencast", "native", or "auto" (the default: native where it works,
// else the screencast).
inline constexpr wchar_t kBrowserPathSwitch[] = L"engine-browser-path";
inline constexpr wchar_t kFramePathSwitch[] = L"tessarind-frame-path";

struct ChromiumOptions {
    std::wstring user_data_dir;  // in the form Chromium reads (a Unix path under Wine)
    std::wstring locale;         // empty: Chromium's default
    bool no_sandbox = false;     // Chromium refuses to run as root with its sandbox
    // Non-empty on the native frame path: Chromium runs with windows of its
    // own on the X display, of this X class, and opens none by itself but
    // its start-up window, of `startup_window_size` (the window size of the
    // browser whose page it becomes; the class from native/frame_path.h).
    std::wstring native_window_class;
    SIZE startup_window_size{0, 0};
    // The display's DPI (96: 100%). A headless Chromium draws its pages at
    // this scale, so the screencast's frames come at the display's pixels.
    unsigned dpi = 96;
    // Chromium's own windows are X windows (under Wine), which get no scale
    // from the display: they are given `dpi` as the headless one is. On
    // Windows they follow the monitor themselves.
    bool scale_own_windows = false;
    // The process's switches, in order: the client's own command line and
    // what the application appended to it.
    std::vector<CefCommandLine::Switch> switches;
};

// Chromium's arguments (program not included): the engine's fixed flags
// first, then every passed-through switch unchanged, so a switch the user
// gave wins over a default. Switches the engine itself must control (the
// debugging port, the profile folder, the process type, the engine's own)
// are not passed through.
std::vector<std::wstring> BuildChromiumArgs(const ChromiumOptions& options);
// A DPI as the scale factor Chromium's switch takes: "1.5" for 144.
std::wstring DeviceScaleText(unsigned dpi);

// `text` as one POSIX shell word (single quotes).
std::wstring ShellQuote(const std::wstring& text);
// `text` as one argument of a Windows command line (CommandLineToArgvW rules).
std::wstring WindowsQuote(const std::wstring& text);

// The shell script that runs Chromium under Wine and ends it when the
// client's sentinel connection on 127.0.0.1:`port` closes, which happens
// when the client exits in any way, kill -9 included. The shell's first
// line there is HelloLine of the secret it finds in its environment
// (kLinkSecretVariable, chromium/link_lines.h); the next, once Chromium
// has opened its DevTools port, "devtools ws://127.0.0.1:PORT/devtools/
// browser/ID" (ParseDevToolsLine). `as_root`: Chromium
// would run as root, and is started without the right to raise its own
// threads' priority (as root it would raise its compositor threads above the
// client's and starve the thread that paints its frames).
std::wstring BuildSentinelScript(const std::wstring& executable,
                                 const std::vector<std::wstring>& args, int port, bool as_root);

struct DevToolsEndpoint {
    int port = 0;
    std::string browser_path;  // "/devtools/browser/<id>"; may be empty
};
// The word that starts the launch shell's line naming Chromium's DevTools
// address.
inline constexpr wchar_t kDevToolsLineVerb[] = L"devtools";
// That line ("devtools ws://127.0.0.1:PORT/devtools/browser/ID", no
// newline): the endpoint, or nothing for any other line. Only a loopback
// address with a port and a browser path of letters, digits and dashes.
std::optional<DevToolsEndpoint> ParseDevToolsLine(std::string_view line);
// Parses the DevToolsActivePort file (line 1: port; line 2: browser path).
std::optional<DevToolsEndpoint> ParseDevToolsActivePort(const std::string& text);

// The real uid from the text of /proc/<pid>/status.
std::optional<uint32_t> ParseUidFromProcStatus(const std::string& text);
// One variable from the NUL-separated text of /proc/<pid>/environ.
std::optional<std::string> FindInEnviron(const std::string& env_text, const std::string& name);
// The first `names` entry found in the colon-separated Unix `path_var`, as
// a Unix path, using `exists` to test candidates.
std::optional<std::string> FindInUnixPath(const std::string& path_var,
                                          const std::vector<std::string>& names,
                                          const std::function<bool(const std::string&)>& exists);

}  // namespace engine
