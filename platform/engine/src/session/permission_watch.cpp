/*
 * Logs a page's calls for permissions at a bounded rate. SetUp installs a binding and a script
 * that wraps the asking functions; a wrapped call sends names through the binding, and OnReported
 * turns each into a line with the page's address. The name is matched against a fixed list and the
 * address cleaned before either is logged.
 */
#include "session/permission_watch.h"

#include "base/engine_log.h"

namespace engine {

namespace {

constexpr ULONGLONG kWindowMs = 60000;
constexpr size_t kMaxUrlChars = 200;

// These must match the script's names letter for letter; a name missing here is logged as "another
// permission".
constexpr const char* kNames[] = {
    "notifications",  "geolocation",    "camera", "microphone",
    "screen capture", "clipboard read", "MIDI",
};

// Only what can be read safely on one line.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, kMaxUrlChars)) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A line break in the address becomes '?', so one report cannot pass for two log lines;
        // bytes from 0x80 up stay, which keeps UTF-8 text.
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return out;
}

}  // namespace

std::string PermissionWatchScript() {
    // A getUserMedia call for both video and audio reports camera and microphone separately, and
    // so counts as two lines.
    return std::string(R"JS((function () {
  if (window.__enginePermissionWatch) return;
  Object.defineProperty(window, '__enginePermissionWatch', { value: true });
  var report = window[')JS") +
           kPermissionBindingName + R"JS('];
  if (typeof report !== 'function') return;
  function tell(names) {
    for (var i = 0; i < names.length; i++) { try { report(names[i]); } catch (e) {} }
  }
  function watch(proto, key, names) {
    if (!proto) return;
    var original;
    try { original = proto[key]; } catch (e) { return; }
    if (typeof original !== 'function') return;
    var watched = function () {
      tell(typeof names === 'function' ? names.apply(null, arguments) : [names]);
      return original.apply(this, arguments);
    };
    try {
      Object.defineProperty(proto, key, { value: watched, writable: true, configurable: true });
    } catch (e) {}
  }
  watch(window.Notification, 'requestPermission', 'notifications');
  var geo = window.Geolocation && Geolocation.prototype;
  watch(geo, 'getCurrentPosition', 'geolocation');
  watch(geo, 'watchPosition', 'geolocation');
  var media = window.MediaDevices && MediaDevices.prototype;
  watch(media, 'getUserMedia', function (c) {
    var n = [];
    if (c && c.video) n.push('camera');
    if (c && c.audio) n.push('microphone');
    return n;
  });
  watch(media, 'getDisplayMedia', 'screen capture');
  var clip = window.Clipboard && Clipboard.prototype;
  watch(clip, 'read', 'clipboard read');
  watch(clip, 'readText', 'clipboard read');
  watch(window.Navigator && Navigator.prototype, 'requestMIDIAccess', 'MIDI');
})();)JS";
}

std::string PermissionName(const std::string& reported) {
    for (const char* name : kNames) {
        if (reported == name) return name;
    }
    return "another permission";
}

void PermissionWatch::SetUp() const {
    // The binding goes first: the script looks it up as it starts and wraps nothing when it is not
    // a function.
    session_.Send("Runtime.addBinding", {{"name", kPermissionBindingName}});
    session_.Send("Page.addScriptToEvaluateOnNewDocument", {{"source", PermissionWatchScript()}});
}

std::string PermissionWatch::OnReported(const std::string& payload, const std::string& page_url) {
    const ULONGLONG now = session_.engine().Now();
    if (now - window_start_ >= kWindowMs) {
        window_start_ = now;
        lines_in_window_ = 0;
    }
    std::string line;
    // Reports 1 to 20 of a window get a full line, the 21st a notice, and from the 22nd on the
    // line stays empty until a report comes 60000 ms or more after the window began.
    if (++lines_in_window_ <= kMaxLinesPerMinute) {
        line = "permission denied without asking: " + PermissionName(payload) + ", asked by " +
               Printable(page_url);
    } else if (lines_in_window_ == kMaxLinesPerMinute + 1) {
        line = "more permission requests of " + Printable(page_url) +
               ": denied, not logged for a minute";
    }
    if (!line.empty()) LogUtf8(line);
    return line;
}

}  // namespace engine
