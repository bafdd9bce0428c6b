#include "chromium/args.h"

#include "chromium/link_lines.h"

#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

bool IsEngineControlled(const std::wstring& name) {
    static const wchar_t* const kControlled[] = {
        L"type",          kBrowserPathSwitch,       kFramePathSwitch,
        L"user-data-dir", L"remote-debugging-port", L"remote-debugging-pipe",
        L"headless",
    };
    for (const wchar_t* c : kControlled) {
        if (name == c) return true;
    }
    return false;
}

std::wstring SwitchText(const CefCommandLine::Switch& s) {
    std::wstring text = L"--" + s.name;
    if (s.has_value) text += L"=" + s.value;
    return text;
}

}  // namespace

std::wstring DeviceScaleText(unsigned dpi) {
    // DPI/96 with up to three decimals, written without the locale.
    const unsigned thousandths = (dpi * 1000 + 48) / 96;
    std::wstring text = std::to_wstring(thousandths / 1000);
    unsigned rest = thousandths % 1000;
    if (rest != 0) {
        std::wstring digits = std::to_wstring(1000 + rest).substr(1);
        while (!digits.empty() && digits.back() == L'0') digits.pop_back();
        text += L"." + digits;
    }
    return text;
}

std::vector<std::wstring> BuildChromiumArgs(const ChromiumOptions& options) {
    const bool native = !options.native_window_class.empty();
    std::vector<std::wstring> args;
    if (native) {
        // Windows on the client's X display, found by their class; the
        // engine opens one per browser (Target.createTarget, newWindow).
        // --test-type: no infobar about the flags below.
        // Its start-up window is made at the size of the browser that waits
        // first, whose page it becomes (session/engine_targets.cpp).
        const SIZE first = options.startup_window_size;
        args = {L"--ozone-platform=x11", L"--class=" + options.native_window_class,
                L"--window-size=" + std::to_wstring(first.cx) + L"," + std::to_wstring(first.cy),
                L"--test-type"};
    } else {
        args = {L"--headless"};
    }
    // Headless: without it a page given a device scale factor still sends
    // its frames at CSS pixels, scaled down. With windows of its own on X:
    // its X windows get no scale from the display, so the page would be
    // laid out at 96 DPI, small on a dense screen. Window sizes asked of it
    // are then in DIPs; its X windows come at its rounding of them
    // (native/frame_path.h, PageWindowPixels).
    if (options.dpi != 96 && options.dpi != 0 && (!native || options.scale_own_windows))
        args.push_back(L"--force-device-scale-factor=" + DeviceScaleText(options.dpi));
    args.insert(args.end(),
                {
                    L"--remote-debugging-port=0",
                    L"--user-data-dir=" + options.user_data_dir,
                    L"--disable-gpu",
                    // A closed network: nothing phones home or waits for a server.
                    L"--disable-background-networking",
                    L"--disable-component-update",
                    L"--disable-sync",
                    L"--no-first-run",
                    L"--no-default-browser-check",
                    L"--disable-quic",
                    // Every frame of a page in the page's own renderer, as an embedded
                    // engine of this generation has it: sub-frames of other sites stay
                    // reachable through the page's session (their loads, their content).
                    L"--disable-site-isolation-trials",
                    L"--disable-features=IsolateOrigins,site-per-process",
                    // Chromium allows this only for the whole process; pages of
                    // browsers that did not ask for it get no file:// pages anyway.
                    L"--allow-file-access-from-files",
                    // Nothing of Chromium's own over a page: a permission a page
                    // asks for is refused without a bubble, and a Chromium the
                    // engine starts again after it died offers no pages back
                    // (the profile's preferences say so too, profile_prefs.h).
                    L"--deny-permission-prompts",
                    L"--hide-crash-restore-bubble",
                });
    if (!options.locale.empty()) args.push_back(L"--lang=" + options.locale);
    if (options.no_sandbox) args.push_back(L"--no-sandbox");
    for (const CefCommandLine::Switch& s : options.switches) {
        if (IsEngineControlled(s.name)) continue;
        args.push_back(SwitchText(s));
    }
    // The first page comes from the engine, not from a default tab.
    args.push_back(L"about:blank");
    return args;
}

std::wstring ShellQuote(const std::wstring& text) {
    std::wstring out = L"'";
    for (wchar_t c : text) {
        if (c == L'\'') {
            out += L"'\\''";
        } else {
            out.push_back(c);
        }
    }
    out += L"'";
    return out;
}

std::wstring WindowsQuote(const std::wstring& text) {
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) return text;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out += L"\"";
    return out;
}

std::wstring BuildSentinelScript(const std::wstring& executable,
                                 const std::vector<std::wstring>& args, int port, bool as_root) {
    // The secret stays with the shell: Chromium and its children never see
    // it in their environment.
    const std::wstring secret_var = kLinkSecretVariable;
    std::wstring script = L"s=$" + secret_var + L"; unset " + secret_var + L"; ";
    // The shell says who it is on the client's connection first (echo is
    // the shell's own: no process shows the secret in its arguments), a
    // loopback connect that takes no time, then starts Chromium.
    script += L"exec 3<>/dev/tcp/127.0.0.1/" + std::to_wstring(port) +
              L" || exit 1; echo hello $s >&3; s=; ";
    // Without CAP_SYS_NICE Chromium's priority requests fail quietly, as
    // they do for every other user; without setpriv it starts as it is.
    if (as_root) {
        script +=
            L"p=; command -v setpriv >/dev/null 2>&1 && "
            L"p='setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice --'; $p ";
    }
    script += ShellQuote(executable);
    for (const std::wstring& a : args) script += L" " + ShellQuote(a);
    // Chromium in the background, without the connection. Its standard
    // error goes through the shell, which passes on the line that names its
    // DevTools address ("devtools ws://...", kDevToolsLineVerb), once, then
    // lets go of the connection and only drains the rest: the client learns
    // the address the moment Chromium has it, with no file to poll. The
    // reader is made before Chromium's own copy of the connection is closed
    // (redirections apply left to right, and it needs the connection).
    script += L" >/dev/null 2> >(set -f; f=; while IFS= read -r -n " +
              std::to_wstring(kMaxLinkLineBytes - 16) +
              L" l; do case $f$l in 'DevTools listening on ws://'*) echo " + kDevToolsLineVerb +
              L" ${l#'DevTools listening on '} >&3; exec 3>&-; f=1;; esac; done) 3>&- & c=$!;";
    // The watcher blocks reading the connection and ends Chromium once it
    // closes, which happens when the client exits in any way. It reads with
    // the shell's own `read` (no child process), so when Chromium exits
    // first, ending the watcher closes the connection and the client learns
    // of it at once.
    script +=
        L" { while read -r -u 3 _; do :; done; kill $c 2>/dev/null; } & w=$!;"
        L" wait $c; kill $w 2>/dev/null";
    return script;
}

std::optional<DevToolsEndpoint> ParseDevToolsLine(std::string_view line) {
    const std::string_view verb = "devtools ";
    const std::string_view scheme = "ws://127.0.0.1:";
    if (line.substr(0, verb.size()) != verb) return std::nullopt;
    line.remove_prefix(verb.size());
    if (line.substr(0, scheme.size()) != scheme) return std::nullopt;
    line.remove_prefix(scheme.size());
    int port = 0;
    size_t digits = 0;
    while (digits < line.size() && digits < 6 && line[digits] >= '0' && line[digits] <= '9')
        port = port * 10 + (line[digits++] - '0');
    if (digits == 0 || digits > 5 || port <= 0 || port > 65535) return std::nullopt;
    line.remove_prefix(digits);
    const std::string_view browser = "/devtools/browser/";
    if (line.substr(0, browser.size()) != browser || line.size() == browser.size() ||
        line.size() > 128)
        return std::nullopt;
    for (char c : line.substr(browser.size())) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return std::nullopt;
    }
    DevToolsEndpoint ep;
    ep.port = port;
    ep.browser_path = std::string(line);
    return ep;
}

std::optional<DevToolsEndpoint> ParseDevToolsActivePort(const std::string& text) {
    std::istringstream in(text);
    std::string port_line, path_line;
    if (!std::getline(in, port_line)) return std::nullopt;
    std::getline(in, path_line);
    auto trim = [](std::string& s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    };
    trim(port_line);
    trim(path_line);
    if (port_line.empty() || port_line.size() > 5) return std::nullopt;
    for (char c : port_line) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int port = std::atoi(port_line.c_str());
    if (port <= 0 || port > 65535) return std::nullopt;
    DevToolsEndpoint ep;
    ep.port = port;
    if (path_line.rfind("/devtools/browser/", 0) == 0) ep.browser_path = path_line;
    return ep;
}

std::optional<uint32_t> ParseUidFromProcStatus(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        long long real_uid = -1;
        if (fields >> real_uid && real_uid >= 0) return static_cast<uint32_t>(real_uid);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> FindInEnviron(const std::string& env_text, const std::string& name) {
    const std::string prefix = name + "=";
    size_t pos = 0;
    while (pos < env_text.size()) {
        size_t end = env_text.find('\0', pos);
        if (end == std::string::npos) end = env_text.size();
        if (env_text.compare(pos, prefix.size(), prefix) == 0)
            return env_text.substr(pos + prefix.size(), end - pos - prefix.size());
        pos = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> FindInUnixPath(const std::string& path_var,
                                          const std::vector<std::string>& names,
                                          const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> dirs;
    size_t pos = 0;
    for (;;) {
        size_t colon = path_var.find(':', pos);
        std::string dir = path_var.substr(pos, colon == std::string::npos ? colon : colon - pos);
        // Only absolute folders: a relative PATH entry means the Unix cwd,
        // which a Windows process does not have.
        if (!dir.empty() && dir[0] == '/') {
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            dirs.push_back(dir);
        }
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    for (const std::string& name : names) {
        for (const std::string& dir : dirs) {
            std::string candidate = (dir == "/" ? "" : dir) + "/" + name;
            if (exists(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace engine
