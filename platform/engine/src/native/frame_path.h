// How a browser's page reaches its window, and the pure parts of the native
// path: the choice between the paths, where the page's own window goes
// inside the client's, and the line protocol of the X helper. No system
// calls here but reading this start's random name (the overloads that take
// none), so all of it is unit-tested.
//
// The screencast path runs Chromium headless and paints the JPEG frames of
// its screencast into the view. The native path (under Wine, where the
// client's windows are X windows on Chromium's X server) runs Chromium with
// windows of its own and has the helper program (xembed/xembed.c) put each
// page's window inside the view's top-level X window: Chromium draws there
// itself, at its own rate, with no copy.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace engine {

// The switch choosing the path is kFramePathSwitch (chromium/args.h).
// The helper's file name beside the executable.
inline constexpr wchar_t kXEmbedHelperName[] = L"tessarind-xembed";

enum class FramePath { kScreencast, kNative };

struct FramePathPlatform {
    bool under_wine = false;      // the client's windows are X windows
    bool has_display = false;     // an X display to reach (DISPLAY is set)
    bool helper_present = false;  // the helper is installed beside the executable
};

// The path to launch Chromium for. `requested` is the switch's value
// (empty: auto). Under Wine the native path needs every platform part;
// without one the engine falls back to the screencast, whatever was asked.
// On Windows the native path (the page's own top-level window made the
// view's child) is taken only when asked for, until it is verified there.
FramePath ChooseFramePath(const std::wstring& requested, const FramePathPlatform& platform);
const char* FramePathName(FramePath path);

// Chromium's own frame around a page (tab strip, tool bar, borders), from
// the page's window.outer* and inner* sizes: the side and bottom borders
// are equal, the rest is on top.
struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
FrameInsets InsetsFromSizes(int outer_width, int outer_height, int inner_width, int inner_height);

// The page's rectangle inside the top-level's X window: the view's client
// rectangle in screen coordinates less the origin of the top-level window's
// rectangle (the X window covers the whole window: the client's windows
// draw their own frames). Sizes are at least 1.
RECT EmbedRect(const RECT& view_client_on_screen, const RECT& toplevel_window);

struct EmbedPlacement {
    unsigned long parent = 0;  // X window id
    RECT rect{};               // inside parent
    FrameInsets insets;
    bool operator==(const EmbedPlacement& o) const;
};
// Helper commands, one line each (no newline). The page's window is found
// by `match`, the size Chromium made it (see PageWindowSize); `background`
// shows wherever the page has not drawn.
std::string EmbedCommand(const std::string& token, SIZE match, const EmbedPlacement& p,
                         bool visible, COLORREF background);
std::string PlaceCommand(const std::string& token, const EmbedPlacement& p);
std::string ShowCommand(const std::string& token, bool visible);
std::string ReleaseCommand(const std::string& token);
// Covers the page's window with a still copy of what it shows (while its
// page's dialog is open, over the dialog card Chromium draws in it), or
// uncovers it. The helper answers "covered TOKEN" when it has done it.
std::string CoverCommand(const std::string& token, bool covered);

// "dropped -": the helper dropped a line of the engine's that was longer
// than it takes.
struct HelperEvent {
    enum Kind {
        kReady,
        kEmbedded,
        kReleased,
        kGone,
        kFailed,
        kCovered,
        kDropped,
        kUnknown
    } kind = kUnknown;
    std::string token;
    unsigned long xid = 0;
    std::string detail;
};
HelperEvent ParseHelperEvent(const std::string& line);

// The name of a page's window between the engine and the helper: unique
// per start of the client (`start_name`, random), per browser and per
// session (a restarted Chromium gets new windows).
std::string WindowToken(const std::string& start_name, int browser_id, int session_number);
// The same for this start of the client (chromium/link_secret.h, StartName).
std::string WindowToken(int browser_id, int session_number);
// The size a browser's page window is created with (Target.createTarget),
// in Chromium's DIPs: unique among the browsers a client has at once, so
// the helper tells the windows apart by it before the engine places them.
// Sizes lie kPageWindowStep DIPs apart, so that at a display scale their
// X windows still differ by more than the helper's slack (below).
inline constexpr int kPageWindowStep = 8;
SIZE PageWindowSize(int browser_id);
// The size of a page window made ahead of need, before it is a browser's.
SIZE SparePageWindowSize();

// A Chromium started at a display scale (DPI/96, --force-device-scale-
// factor) makes its X windows at its own rounding of the DIP sizes asked of
// it, which depends on where the window lies too (its edges, not its size,
// are rounded): measured at 125% and 150%, within two pixels above the size
// times the scale. The helper takes a window within kPageWindowSlack
// pixels of the size named here (the size times the scale, halves up);
// sizes kPageWindowStep DIPs apart never meet within it at 50% and up.
inline constexpr int kPageWindowSlack = 2;
SIZE PageWindowPixels(SIZE dips, UINT dpi);
// Chromium's frame around the page as the page measures it (CSS pixels)
// in the X window's pixels at `dpi` (halves up, as Chromium lays out its
// tool bar: 87 DIPs are 131 pixels at 150%, measured).
FrameInsets InsetsToPixels(const FrameInsets& css, UINT dpi);

// The X class Chromium's windows get (--class), unique per start of the
// client (`start_name`, random), so a helper never takes another client's
// windows: two clients in two fresh Wine prefixes have the same process id.
std::wstring ChromiumWindowClass(const std::string& start_name);

// On Windows (windows_surface.cpp): whether a top-level window is the
// page window the engine waits for, the style it gets as the view's child,
// and its place there, Chromium's frame outside the view's client area
// (which clips it).
bool IsPageWindowCandidate(const std::wstring& window_class, SIZE window_size, DWORD window_pid,
                           SIZE wanted, DWORD chromium_pid);
LONG_PTR ChildStyleFrom(LONG_PTR top_level_style);
RECT ChildWindowRect(SIZE view_client, const FrameInsets& insets);

}  // namespace engine
