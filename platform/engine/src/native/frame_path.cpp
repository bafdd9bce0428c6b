/*
 * Chooses how a page reaches its window, and does the arithmetic and text handling of the native
 * path. Window sizes and frame insets become an EmbedPlacement, the command builders turn that
 * into one line for the X helper, and ParseHelperEvent reads the helper's answers. A token from
 * WindowToken ties each command to its answer, while the size from PageWindowSize identifies a
 * page's window before it has been placed. No function here keeps state between calls.
 */
#include "native/frame_path.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "chromium/link_secret.h"
#include "win32/dpi.h"

namespace engine {

// An explicit "screencast" wins everywhere. Outside Wine only the exact word "native" selects the
// native path; under Wine an empty or unknown value selects it too, provided the display and the
// helper are both there.
FramePath ChooseFramePath(const std::wstring& requested, const FramePathPlatform& platform) {
    if (requested == L"screencast") return FramePath::kScreencast;
    if (!platform.under_wine)
        return requested == L"native" ? FramePath::kNative : FramePath::kScreencast;
    const bool native_works = platform.has_display && platform.helper_present;
    return native_works ? FramePath::kNative : FramePath::kScreencast;
}

const char* FramePathName(FramePath path) {
    return path == FramePath::kNative ? "native" : "screencast";
}

// For an outer size of 1016 x 600 and an inner size of 1000 x 500, dx is 16 and dy is 100, giving
// left, right and bottom 8 and top 92. An odd dx leaves its extra pixel on the right, and an inner
// size larger than the outer one counts as no frame.
FrameInsets InsetsFromSizes(int outer_width, int outer_height, int inner_width, int inner_height) {
    FrameInsets in;
    const int dx = std::max(0, outer_width - inner_width);
    const int dy = std::max(0, outer_height - inner_height);
    in.left = dx / 2;
    in.right = dx - in.left;
    // The cap at dy keeps top from going negative when the side borders are thicker than the whole
    // vertical difference.
    in.bottom = std::min(in.left, dy);
    in.top = dy - in.bottom;
    return in;
}

RECT EmbedRect(const RECT& view, const RECT& toplevel) {
    RECT r;
    r.left = view.left - toplevel.left;
    r.top = view.top - toplevel.top;
    r.right = r.left + std::max<LONG>(1, view.right - view.left);
    r.bottom = r.top + std::max<LONG>(1, view.bottom - view.top);
    return r;
}

bool EmbedPlacement::operator==(const EmbedPlacement& o) const {
    return parent == o.parent && rect.left == o.rect.left && rect.top == o.rect.top &&
           rect.right == o.rect.right && rect.bottom == o.rect.bottom &&
           insets.left == o.insets.left && insets.top == o.insets.top &&
           insets.right == o.insets.right && insets.bottom == o.insets.bottom;
}

namespace {

// Writes the parent as bare hex, then left, top, width, height and the four insets; embed and
// place share this order. Parent 0x1a with rect {10, 20, 110, 70} and insets 8, 92, 8, 8 gives "1a
// 10 20 100 50 8 92 8 8". With Windows' 32-bit long the longest text is 104 characters, so the
// buffer never cuts it.
std::string Geometry(const EmbedPlacement& p) {
    char text[160];
    std::snprintf(text, sizeof text, "%lx %ld %ld %ld %ld %d %d %d %d", p.parent, p.rect.left,
                  p.rect.top, p.rect.right - p.rect.left, p.rect.bottom - p.rect.top, p.insets.left,
                  p.insets.top, p.insets.right, p.insets.bottom);
    return text;
}

}  // namespace

std::string EmbedCommand(const std::string& token, SIZE match, const EmbedPlacement& p,
                         bool visible, COLORREF background) {
    // The bytes are taken one by one because a COLORREF holds red in its lowest byte: RGB(255,
    // 128, 0) must come out as "ff8000", which printing the whole value as hex would reverse.
    char rgb[8];
    std::snprintf(rgb, sizeof rgb, "%02x%02x%02x", GetRValue(background), GetGValue(background),
                  GetBValue(background));
    return "embed " + token + " " + std::to_string(match.cx) + " " + std::to_string(match.cy) +
           " " + Geometry(p) + (visible ? " 1 " : " 0 ") + rgb;
}

std::string PlaceCommand(const std::string& token, const EmbedPlacement& p) {
    return "place " + token + " " + Geometry(p);
}

std::string ShowCommand(const std::string& token, bool visible) {
    return "show " + token + (visible ? " 1" : " 0");
}

std::string ReleaseCommand(const std::string& token) { return "release " + token; }

std::string CoverCommand(const std::string& token, bool covered) {
    return "cover " + token + (covered ? " 1" : " 0");
}

// Missing words leave their strings empty and an unknown first word leaves the kind at kUnknown,
// so a malformed line yields an event that callers can ignore.
HelperEvent ParseHelperEvent(const std::string& line) {
    HelperEvent e;
    std::istringstream in(line);
    std::string kind;
    in >> kind >> e.token;
    if (kind == "ready") {
        e.kind = HelperEvent::kReady;
    } else if (kind == "embedded") {
        std::string xid;
        in >> xid;
        // The window id is hex, like the parent in Geometry. Text that is no number parses to 0,
        // and the event is then kUnknown, so kEmbedded always carries a nonzero id.
        e.xid = std::strtoul(xid.c_str(), nullptr, 16);
        e.kind = e.token.empty() || !e.xid ? HelperEvent::kUnknown : HelperEvent::kEmbedded;
    } else if (kind == "released") {
        e.kind = HelperEvent::kReleased;
    } else if (kind == "gone") {
        e.kind = HelperEvent::kGone;
    } else if (kind == "covered") {
        e.kind = HelperEvent::kCovered;
    } else if (kind == "dropped") {
        e.kind = HelperEvent::kDropped;
    } else if (kind == "failed") {
        e.kind = HelperEvent::kFailed;
        // The reason is the rest of the line, spaces included: "failed t1 no such window" gives
        // token "t1" and detail "no such window".
        std::getline(in >> std::ws, e.detail);
    }
    // Only "ready" may come without a token; the others need some second word, which is why
    // "dropped" carries a "-".
    if (e.kind != HelperEvent::kReady && e.token.empty()) e.kind = HelperEvent::kUnknown;
    return e;
}

std::string WindowToken(const std::string& start_name, int browser_id, int session_number) {
    return "tessarind-page-" + start_name + "-" + std::to_string(browser_id) + "-" +
           std::to_string(session_number);
}

std::string WindowToken(int browser_id, int session_number) {
    return WindowToken(StartName(), browser_id, session_number);
}

// Browser 1 gets 648 x 480 and browser 33 gets the same. The mask keeps the factor within 0 to 31
// even for a negative id.
SIZE PageWindowSize(int browser_id) {
    // A client has a handful of browsers at a time; ids are handed out in
    // order, so 32 sizes in a row never meet two live ones. The widest,
    // 888 DIPs, still fits a 1920-pixel screen at 200%.
    return SIZE{640 + kPageWindowStep * (browser_id & 31), 480};
}

// One step below the smallest browser size in both directions, 632 x 472, so it never equals a
// PageWindowSize result.
SIZE SparePageWindowSize() { return SIZE{640 - kPageWindowStep, 480 - kPageWindowStep}; }

SIZE PageWindowPixels(SIZE dips, UINT dpi) { return win32::ScaleToDpi(dips, win32::SaneDpi(dpi)); }

FrameInsets InsetsToPixels(const FrameInsets& css, UINT dpi) {
    dpi = win32::SaneDpi(dpi);
    return FrameInsets{win32::ScaleToDpi(css.left, dpi), win32::ScaleToDpi(css.top, dpi),
                       win32::ScaleToDpi(css.right, dpi), win32::ScaleToDpi(css.bottom, dpi)};
}

std::wstring ChromiumWindowClass(const std::string& start_name) {
    return L"TessarindPage" + std::wstring(start_name.begin(), start_name.end());
}

namespace {

// Chromium's top-level windows on Windows are of this class.
constexpr wchar_t kChromiumWindowClass[] = L"Chrome_WidgetWin_1";

}  // namespace

// A chromium_pid of 0 matches no window, so an unknown process cannot lead to a stranger's window
// being taken.
bool IsPageWindowCandidate(const std::wstring& window_class, SIZE window_size, DWORD window_pid,
                           SIZE wanted, DWORD chromium_pid) {
    return window_class == kChromiumWindowClass && window_pid == chromium_pid && chromium_pid &&
           window_size.cx == wanted.cx && window_size.cy == wanted.cy;
}

// WS_POPUP has to go because Win32 does not allow it together with WS_CHILD. Bits not named here,
// such as WS_VISIBLE, stay as they were.
LONG_PTR ChildStyleFrom(LONG_PTR style) {
    style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                                    WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    return style | WS_CHILD | WS_CLIPSIBLINGS;
}

// A view of 800 x 600 with insets 8, 92, 8, 8 gives {-8, -92, 808, 608}: the page itself then
// covers exactly 0, 0 to 800, 600.
RECT ChildWindowRect(SIZE view, const FrameInsets& in) {
    return RECT{-in.left, -in.top, view.cx + in.right, view.cy + in.bottom};
}

}  // namespace engine
