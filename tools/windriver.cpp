// windriver: a console program the end-to-end tests run under Wine to look at
// windows and to send real input. Every command prints one JSON object on
// stdout; the exit code is 0 on success, 1 when the thing asked for is absent
// or the command failed, 2 on bad arguments.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_icon.h"
#include "driver_input.h"
#include "driver_util.h"

using nlohmann::json;
using namespace driver;

namespace {

using Args = std::vector<std::wstring>;

// Thrown by the argument helpers and by commands for bad input. It does not derive from
// std::exception, so wmain needs its own handler to turn it into exit code 2; otherwise it would
// land in the catch-all.
struct UsageError {
    std::string message;
};

// Returns the code it was given, so a command can finish with "return print(...)".
int print(const json& value, int code = 0) {
    std::string text = value.dump(-1, ' ', true) + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
    return code;
}

// --- arguments -------------------------------------------------------------

long long number_arg(const Args& args, size_t index, const char* what) {
    // The index counts from the word after the command, and options are not skipped, so positional
    // arguments must come first: "click --double 10 20" fails with "bad X: --double".
    if (index >= args.size()) {
        throw UsageError{std::string("missing ") + what};
    }
    auto value = parse_number(args[index].c_str());
    if (!value) {
        throw UsageError{std::string("bad ") + what + ": " + to_utf8(args[index])};
    }
    return *value;
}

// The value after `--name`, if given.
const std::wstring* option(const Args& args, const wchar_t* name) {
    // Stopping one short of the end keeps args[i + 1] in range, and the sum cannot wrap when args
    // is empty. A name in last place has no value and counts as not given. The first occurrence
    // wins, and the returned pointer is good only as long as args lives.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            return &args[i + 1];
        }
    }
    return nullptr;
}

bool flag(const Args& args, const wchar_t* name) {
    // Looks at every argument, including those that are values of other options.
    for (const auto& a : args) {
        if (a == name) {
            return true;
        }
    }
    return false;
}

// --- window descriptions ---------------------------------------------------

json rect_json(const RECT& rc) {
    // Right and bottom lie just outside the rectangle, so plain differences give the size: left 10
    // and right 110 make a width of 100.
    return {{"left", rc.left},
            {"top", rc.top},
            {"right", rc.right},
            {"bottom", rc.bottom},
            {"width", rc.right - rc.left},
            {"height", rc.bottom - rc.top}};
}

std::wstring class_of(HWND hwnd) {
    wchar_t name[256] = {};
    int n = GetClassNameW(hwnd, name, 256);
    return std::wstring(name, n > 0 ? n : 0);
}

// Holds up to 1023 characters plus the terminator; a longer caption is cut, and --caption is
// compared with the cut text. An empty string stands for both no caption and failure. For another
// process's window GetWindowTextW reads the stored caption without sending a message, so a hung
// program does not block it.
std::wstring caption_of(HWND hwnd) {
    wchar_t text[1024] = {};
    int n = GetWindowTextW(hwnd, text, 1024);
    return std::wstring(text, n > 0 ? n : 0);
}

// A snapshot taken with separate calls, not one atomic read. If the window closes partway, the
// remaining fields come out as zero or empty instead of raising an error.
json describe(HWND hwnd) {
    RECT rc{}, client{};
    GetWindowRect(hwnd, &rc);
    GetClientRect(hwnd, &client);
    // GetClientRect starts at 0,0, so the rectangle is shifted by the screen position of the
    // client origin to share coordinates with "rect" and with the pointer commands. A 400 by 300
    // client area at 108,131 becomes 108,131 to 508,431.
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    OffsetRect(&client, origin.x, origin.y);
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
    // GA_PARENT gives the true parent and never the owner, which has its own field. For a
    // top-level window that parent is the desktop, reported below as 0.
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    if (parent == GetDesktopWindow()) {
        parent = nullptr;
    }
    json j = {{"hwnd", from_hwnd(hwnd)},
              {"class", to_utf8(class_of(hwnd))},
              {"caption", to_utf8(caption_of(hwnd))},
              {"rect", rect_json(rc)},
              {"client", rect_json(client)},
              {"visible", IsWindowVisible(hwnd) != FALSE},
              {"enabled", IsWindowEnabled(hwnd) != FALSE},
              {"iconic", IsIconic(hwnd) != FALSE},
              {"zoomed", IsZoomed(hwnd) != FALSE},
              {"owner", from_hwnd(GetWindow(hwnd, GW_OWNER))},
              {"parent", from_hwnd(parent)},
              {"style", static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE))},
              {"exstyle", static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE))},
              {"pid", pid},
              {"tid", tid}};
    // Under Wine the X11 driver records the X window of each top-level window.
    if (HANDLE x = GetPropA(hwnd, "__wine_x11_whole_window")) {
        // The property's value is the X window's number itself, stored in a handle. The key is
        // absent when the property is not set, so callers must test for it.
        j["xwindow"] = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(x));
    }
    return j;
}

// Serves both enumerations below; lp carries the address of the vector to fill, and returning TRUE
// keeps the enumeration going.
BOOL CALLBACK collect_window(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> top_level_windows() {
    std::vector<HWND> out;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<HWND> child_windows(HWND parent) {
    std::vector<HWND> out;
    // EnumChildWindows also descends into children of children, so the list holds all descendants,
    // not just the direct ones; the "parent" field tells the levels apart.
    EnumChildWindows(parent, collect_window, reinterpret_cast<LPARAM>(&out));
    return out;
}

json describe_all(const std::vector<HWND>& windows) {
    // Starts as an array so that no windows prints as [] and not as null.
    json list = json::array();
    for (HWND h : windows) {
        list.push_back(describe(h));
    }
    return list;
}

// --- input -----------------------------------------------------------------

struct ButtonFlags {
    DWORD down, up;
};

// Callers run this before sending any input, so a bad --button ends the command with nothing moved
// or pressed.
ButtonFlags button_flags(const Args& args) {
    const std::wstring* b = option(args, L"--button");
    if (!b || *b == L"left") {
        return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    }
    if (*b == L"right") {
        return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
    }
    if (*b == L"middle") {
        return {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP};
    }
    throw UsageError{"bad --button: " + to_utf8(*b)};
}

// --- commands --------------------------------------------------------------

int cmd_list(const Args&) { return print(describe_all(top_level_windows())); }

int cmd_children(const Args& args) {
    HWND parent = to_hwnd(number_arg(args, 0, "HWND"));
    // Also turns away handle 0, for which EnumChildWindows would list the top-level windows
    // instead.
    if (!IsWindow(parent)) {
        return print({{"error", "no such window"}}, 1);
    }
    return print(describe_all(child_windows(parent)));
}

// All given conditions must hold, and one not given passes, so without filters any window matches.
// Class and caption are compared whole and case-sensitively.
bool matches(HWND hwnd, const Args& args) {
    if (const auto* c = option(args, L"--class"); c && class_of(hwnd) != *c) {
        return false;
    }
    if (const auto* t = option(args, L"--caption"); t && caption_of(hwnd) != *t) {
        return false;
    }
    if (const auto* p = option(args, L"--pid")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        // An unreadable --pid becomes -1, which no DWORD widened to long long can equal, so it
        // matches nothing.
        if (parse_number(p->c_str()).value_or(-1) != static_cast<long long>(pid)) {
            return false;
        }
    }
    if (flag(args, L"--visible") && !IsWindowVisible(hwnd)) {
        return false;
    }
    return true;
}

// Waits up to --timeout ms for the first top-level window that matches.
int cmd_find(const Args& args) {
    const auto* t = option(args, L"--timeout");
    // A missing or unreadable timeout is 0, which means a single look without waiting.
    DWORD timeout = t ? static_cast<DWORD>(parse_number(t->c_str()).value_or(0)) : 0;
    DWORD start = GetTickCount();
    for (;;) {
        for (HWND h : top_level_windows()) {
            if (matches(h, args)) {
                return print(describe(h));
            }
        }
        // Checked after the scan, so there is at least one pass. The unsigned difference stays
        // right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
        if (GetTickCount() - start >= timeout) {
            return print({{"error", "not found"}}, 1);
        }
        Sleep(100);
    }
}

int cmd_click(const Args& args) {
    int x = static_cast<int>(number_arg(args, 0, "X"));
    int y = static_cast<int>(number_arg(args, 1, "Y"));
    ButtonFlags b = button_flags(args);
    move_pointer(x, y);
    // A double click is two full clicks. The presses come roughly 80 ms apart at the same spot,
    // and it is the system that joins them into a double click, if its time limit allows.
    int clicks = flag(args, L"--double") ? 2 : 1;
    for (int i = 0; i < clicks; ++i) {
        std::vector<INPUT> in{mouse_input(b.down)};
        send_inputs(in);
        Sleep(40);
        in = {mouse_input(b.up)};
        send_inputs(in);
        Sleep(40);
    }
    // Reports where the pointer really is, which can differ from the request, for instance when
    // the point lies off the screen.
    POINT pt{};
    GetCursorPos(&pt);
    return print({{"x", pt.x}, {"y", pt.y}});
}

int cmd_move(const Args& args) {
    // The two arguments may be evaluated in either order, so when both are missing the error can
    // name X or Y.
    move_pointer(static_cast<int>(number_arg(args, 0, "X")),
                 static_cast<int>(number_arg(args, 1, "Y")));
    POINT pt{};
    GetCursorPos(&pt);
    return print({{"x", pt.x}, {"y", pt.y}});
}

// Press at the first point, move there in steps, release at the second.
int cmd_drag(const Args& args) {
    int x1 = static_cast<int>(number_arg(args, 0, "X1"));
    int y1 = static_cast<int>(number_arg(args, 1, "Y1"));
    int x2 = static_cast<int>(number_arg(args, 2, "X2"));
    int y2 = static_cast<int>(number_arg(args, 3, "Y2"));
    // Everything that can be rejected as a bad argument is parsed before the press, so a usage
    // error cannot leave the button held down.
    ButtonFlags b = button_flags(args);
    move_pointer(x1, y1);
    std::vector<INPUT> in{mouse_input(b.down)};
    send_inputs(in);
    Sleep(60);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target. From 100 to
        // 205, step 1 gives 100 + 105 / 10 = 110 and step 10 gives 205; dividing first would stop
        // at 200. move_pointer also pauses, which spreads the moves over time.
        move_pointer(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    }
    Sleep(60);
    in = {mouse_input(b.up)};
    send_inputs(in);
    Sleep(40);
    // The inner pairs hold two numbers, so the JSON library makes them arrays, [x, y]; a pair that
    // starts with a string would be read as a key and its value.
    return print({{"from", {x1, y1}}, {"to", {x2, y2}}});
}

int cmd_key(const Args& args) {
    if (args.empty()) {
        throw UsageError{"missing key"};
    }
    json pressed = json::array();
    // Each argument is a chord of its own: "ALT+F4" holds both keys together, while "ALT F4" taps
    // one and then the other. An unknown key stops the command with code 2, but chords before it
    // have already been sent.
    for (const auto& chord : args) {
        if (!press_chord(chord)) {
            throw UsageError{"unknown key in: " + to_utf8(chord)};
        }
        pressed.push_back(to_utf8(chord));
        Sleep(30);
    }
    return print({{"keys", pressed}});
}

// Types text as Unicode key events, one UTF-16 unit at a time.
int cmd_keys(const Args& args) {
    if (args.empty()) {
        throw UsageError{"missing text"};
    }
    // Only the first argument is typed, so text with spaces must be passed as one quoted argument.
    const std::wstring& text = args[0];
    for (wchar_t c : text) {
        std::vector<INPUT> in(2);
        // Event 0 is the press and event 1 the release. With KEYEVENTF_UNICODE the character
        // travels in wScan and wVk must stay 0, so the result does not depend on the keyboard
        // layout. A character beyond U+FFFF goes out as two such pairs, one for each surrogate.
        for (int i = 0; i < 2; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wScan = c;
            in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
        }
        send_inputs(in);
        Sleep(10);
    }
    return print({{"typed", to_utf8(text)}});
}

struct MessageArgs {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

MessageArgs message_args(const Args& args) {
    // A braced list is evaluated left to right, so the first missing argument is the one reported.
    // WPARAM and LPARAM default to 0 but are rejected if present and malformed. Numbers may be
    // decimal or hexadecimal, so 16 and 0x10 both mean WM_CLOSE, and -1 sets all bits.
    return {to_hwnd(number_arg(args, 0, "HWND")), static_cast<UINT>(number_arg(args, 1, "MSG")),
            static_cast<WPARAM>(args.size() > 2 ? number_arg(args, 2, "WPARAM") : 0),
            static_cast<LPARAM>(args.size() > 3 ? number_arg(args, 3, "LPARAM") : 0)};
}

int cmd_send(const Args& args) {
    MessageArgs m = message_args(args);
    DWORD_PTR result = 0;
    // Waits at most 5 seconds for the window's answer and gives up early if its thread is hung.
    // "ok" is separate from "result" because 0 is a valid answer to many messages.
    BOOL ok = SendMessageTimeoutW(m.hwnd, m.msg, m.wp, m.lp, SMTO_ABORTIFHUNG, 5000, &result);
    return print({{"ok", ok != FALSE}, {"result", static_cast<long long>(result)}}, ok ? 0 : 1);
}

int cmd_post(const Args& args) {
    MessageArgs m = message_args(args);
    // Success means only that the message was queued, not that the window has handled it.
    BOOL ok = PostMessageW(m.hwnd, m.msg, m.wp, m.lp);
    return print({{"ok", ok != FALSE}}, ok ? 0 : 1);
}

json pixels_json(const IconPixels& p) {
    return {{"width", p.width}, {"height", p.height}, {"argb", p.argb}};
}

// Whether the window's big icon has the pixels of an icon group of an exe.
// When the window's icon cannot be read from this process (Wine keeps icon
// bits per process), "readable" is false and, with --pixels, the exe's image
// is printed so the caller can compare it with the X window's _NET_WM_ICON.
int cmd_icon(const Args& args) {
    HWND hwnd = to_hwnd(number_arg(args, 0, "HWND"));
    const std::wstring* exe = option(args, L"--exe");
    const std::wstring* id_text = option(args, L"--id");
    if (!exe) {
        throw UsageError{"missing --exe"};
    }
    // A missing --id selects group 107, while an unreadable one becomes 0.
    int id = id_text ? static_cast<int>(parse_number(id_text->c_str()).value_or(0)) : 107;
    if (!IsWindow(hwnd)) {
        return print({{"error", "no such window"}}, 1);
    }
    bool from_class = false;
    // This handle still belongs to the window or its class, so it must not be destroyed here; the
    // icon loaded from the executable below is owned and freed on return.
    HICON icon = window_big_icon(hwnd, &from_class);
    json out = {{"hwnd", from_hwnd(hwnd)},
                {"icon", static_cast<long long>(reinterpret_cast<uintptr_t>(icon))},
                {"from_class", from_class}};
    auto shown = read_icon(icon);
    out["readable"] = shown.has_value();
    // The executable's image is loaded at the size the window shows, since pixels can be compared
    // only at equal sizes. If the window's icon is unreadable, the system's large icon width is
    // used, and --size overrides either.
    int size = shown ? shown->width : GetSystemMetrics(SM_CXICON);
    if (const auto* s = option(args, L"--size")) {
        size = static_cast<int>(parse_number(s->c_str()).value_or(size));
    }
    unique_hicon expected_icon = load_exe_icon(exe->c_str(), id, size, size);
    auto expected = read_icon(expected_icon.get());
    // read_icon gives nothing for a null handle, so an executable that cannot be opened ends here
    // as well as a missing group.
    if (!expected) {
        out["error"] = "icon group not found in executable";
        return print(out, 1);
    }
    out["size"] = size;
    if (shown) {
        out["width"] = shown->width;
        out["height"] = shown->height;
        out["match"] = shown->width == expected->width && shown->height == expected->height &&
                       shown->argb == expected->argb;
    } else {
        // Null means that no comparison was possible, as distinct from false for differing pixels.
        out["match"] = nullptr;
    }
    if (flag(args, L"--pixels")) {
        out["expected"] = pixels_json(*expected);
    }
    // The exit code is 0 even when the icons differ; callers must look at "match".
    return print(out, 0);
}

int cmd_focus(const Args&) {
    HWND fg = GetForegroundWindow();
    GUITHREADINFO gti{};
    gti.cbSize = sizeof(gti);
    HWND focus = nullptr, active = nullptr;
    // GetFocus would tell only about this program's own thread, so the foreground window's thread
    // is asked instead. There can be moments with no foreground window; then the handles print as
    // 0 and "foreground_window" as null.
    if (fg && GetGUIThreadInfo(GetWindowThreadProcessId(fg, nullptr), &gti)) {
        focus = gti.hwndFocus;
        active = gti.hwndActive;
    }
    return print({{"foreground", from_hwnd(fg)},
                  {"active", from_hwnd(active)},
                  {"focus", from_hwnd(focus)},
                  {"foreground_window", fg ? describe(fg) : json(nullptr)}});
}

int cmd_exists(const Args& args) {
    HWND hwnd = to_hwnd(number_arg(args, 0, "HWND"));
    bool alive = IsWindow(hwnd) != FALSE;
    json out = {{"exists", alive}};
    if (alive) {
        out["window"] = describe(hwnd);
    }
    // Exits with 0 either way, because a missing window is a valid answer here; the caller reads
    // "exists".
    return print(out);
}

// Waits up to --timeout ms for a window to be destroyed.
int cmd_wait_gone(const Args& args) {
    HWND hwnd = to_hwnd(number_arg(args, 0, "HWND"));
    const auto* t = option(args, L"--timeout");
    // Without --timeout the wait is 5000 ms, but an unreadable value becomes 0.
    DWORD timeout = t ? static_cast<DWORD>(parse_number(t->c_str()).value_or(0)) : 5000;
    DWORD start = GetTickCount();
    // The window is checked before the clock, so one that is already gone succeeds even with a
    // timeout of 0.
    while (IsWindow(hwnd)) {
        if (GetTickCount() - start >= timeout) {
            return print({{"gone", false}}, 1);
        }
        Sleep(50);
    }
    return print({{"gone", true}});
}

int cmd_workarea(const Args&) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    // The point 0,0 is always on the primary monitor, so this describes the same monitor as
    // SPI_GETWORKAREA, reached by another route.
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    return print({{"workarea", rect_json(work)},
                  {"monitor", rect_json(mi.rcMonitor)},
                  {"monitor_work", rect_json(mi.rcWork)}});
}

int cmd_screen(const Args&) {
    POINT pt{};
    GetCursorPos(&pt);
    // "width" and "height" cover the primary monitor, "virtual" the rectangle around all monitors.
    // Its left and top are negative when a monitor sits left of or above the primary one.
    return print({{"width", GetSystemMetrics(SM_CXSCREEN)},
                  {"height", GetSystemMetrics(SM_CYSCREEN)},
                  {"virtual",
                   {{"left", GetSystemMetrics(SM_XVIRTUALSCREEN)},
                    {"top", GetSystemMetrics(SM_YVIRTUALSCREEN)},
                    {"width", GetSystemMetrics(SM_CXVIRTUALSCREEN)},
                    {"height", GetSystemMetrics(SM_CYVIRTUALSCREEN)}}},
                  {"cursor", {pt.x, pt.y}}});
}

// The notification area: the shell's tray window (Wine's own fallback window
// when no X tray exists) and any child windows it holds for icons.
int cmd_tray(const Args&) {
    json found = json::array();
    for (HWND h : top_level_windows()) {
        std::wstring cls = class_of(h);
        std::wstring cap = caption_of(h);
        if (cls == L"Shell_TrayWnd" || cap.find(L"System Tray") != std::wstring::npos) {
            json w = describe(h);
            w["children"] = describe_all(child_windows(h));
            found.push_back(w);
        }
    }
    // Prefer a visible tray window: that is the one a click can reach.
    json best = nullptr;
    for (const auto& w : found) {
        // The first visible candidate is taken whatever its width; after that, only a visible one
        // with a positive width replaces it, so the last such window wins. Widths 0, 48, 0 pick
        // the second. If none is visible, "tray" is null and the exit code is 1, though
        // "candidates" still lists what was found.
        if (w["visible"].get<bool>() && (best.is_null() || w["rect"]["width"] > 0)) {
            best = w;
        }
    }
    return print({{"tray", best}, {"candidates", found}}, best.is_null() ? 1 : 0);
}

// A process's footprint: private bytes, working set and its GDI/USER
// object counts (for the benchmarks; Wine may report zero objects).
int cmd_proc(const Args& args) {
    DWORD pid = static_cast<DWORD>(number_arg(args, 0, "PID"));
    win32::UniqueKernelHandle owned(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    // Some processes refuse the fuller rights but grant this narrower one, so it is tried before
    // giving up.
    if (!owned) owned.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    const HANDLE process = owned.get();
    if (!process) return print({{"error", "cannot open process"}, {"code", GetLastError()}}, 1);
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    // The extended structure begins with the same fields as the basic one; the size tells the call
    // that PrivateUsage is to be filled too, which is what makes the cast below work. If the call
    // fails, the memory keys are left out.
    pmc.cb = sizeof(pmc);
    json out = {{"pid", pid}};
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                             sizeof(pmc))) {
        out["private_bytes"] = static_cast<unsigned long long>(pmc.PrivateUsage);
        out["working_set"] = static_cast<unsigned long long>(pmc.WorkingSetSize);
        out["peak_working_set"] = static_cast<unsigned long long>(pmc.PeakWorkingSetSize);
    }
    // GetGuiResources also returns 0 on failure, so a zero count does not prove that there are no
    // objects.
    out["gdi_objects"] = GetGuiResources(process, GR_GDIOBJECTS);
    out["user_objects"] = GetGuiResources(process, GR_USEROBJECTS);
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        // Joins the two halves into one count of 100 ns units, 10000 to the millisecond. Dividing
        // by a double keeps the fraction: 156250 units give 15.625 ms. This suits the kernel and
        // user times, which are durations; the creation and exit times are points in time and are
        // fetched only because the call requires them.
        auto ms = [](const FILETIME& f) {
            return ((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) /
                   10000.0;
        };
        out["kernel_ms"] = ms(kernel);
        out["user_ms"] = ms(user);
    }
    return print(out);
}

// hold: stays on the desktop until standard input closes. Wine ends its
// desktop (explorer) a moment after the last program on it exits, so each
// new program would pay for starting it again; on Windows it is always there.
int cmd_hold(const Args&) {
    // The result is not needed; the call makes this process use the desktop, which a console
    // program without windows might otherwise not do.
    GetDesktopWindow();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buf[256];
    DWORD got = 0;
    // ReadFile blocks until input arrives, and whatever is read is thrown away. Closing the other
    // end makes it fail or return 0 bytes, which ends the loop. With no usable standard input the
    // command returns at once and holds nothing.
    while (in != INVALID_HANDLE_VALUE && in != nullptr &&
           ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
    }
    return print({{"ok", true}});
}

// A new command needs a function of this signature and an entry here. The table is built on first
// use and lives until exit, so the iterator wmain keeps stays valid. Names are case-sensitive.
const std::map<std::wstring, std::function<int(const Args&)>>& commands() {
    static const std::map<std::wstring, std::function<int(const Args&)>> table = {
        {L"list", cmd_list},     {L"children", cmd_children},   {L"find", cmd_find},
        {L"click", cmd_click},   {L"move", cmd_move},           {L"drag", cmd_drag},
        {L"key", cmd_key},       {L"keys", cmd_keys},           {L"send", cmd_send},
        {L"post", cmd_post},     {L"icon", cmd_icon},           {L"focus", cmd_focus},
        {L"exists", cmd_exists}, {L"wait-gone", cmd_wait_gone}, {L"workarea", cmd_workarea},
        {L"screen", cmd_screen}, {L"tray", cmd_tray},           {L"proc", cmd_proc},
        {L"hold", cmd_hold},
    };
    return table;
}

}  // namespace

// Looks up the command, passes it the words after its name and returns its result as the exit
// code. Exceptions thrown by a command end here, so failures are also reported as a JSON object.
int wmain(int argc, wchar_t** argv) {
    try {
        if (argc < 2) {
            throw UsageError{"usage: windriver COMMAND [ARGS...]"};
        }
        auto it = commands().find(argv[1]);
        if (it == commands().end()) {
            throw UsageError{"unknown command: " + to_utf8(argv[1])};
        }
        // With only a command name the range is empty, and the helpers then report what is
        // missing.
        Args args(argv + 2, argv + argc);
        return it->second(args);
    } catch (const UsageError& e) {
        return print({{"error", e.message}}, 2);
    } catch (const std::exception& e) {
        // Reached by errors from the libraries, such as the JSON writer rejecting text that is not
        // valid UTF-8.
        return print({{"error", e.what()}}, 1);
    } catch (...) {
        return print({{"error", "unexpected failure"}}, 1);
    }
}
