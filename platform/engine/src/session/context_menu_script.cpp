/*
 * Builds the JavaScript text of two scripts and of the expressions that run the menu's commands.
 * On a menu event the guard script stores the event and its field, then reports from a zero timer;
 * before that, the watch script may dispatch the signal event on the window, which sets
 * `cancelled` in the stored report. Both scripts take the signal's name from one constant, so they
 * cannot drift apart. The command expressions call a function the guard leaves on its world's
 * window, so they work only where the guard has run.
 */
#include "session/context_menu_script.h"

#include <nlohmann/json.hpp>

namespace engine {

namespace {

// The event by which the page's world tells the guard's that the page
// cancelled the menu's event itself.
constexpr char kCancelledSignal[] = "__engineContextMenuCancelled";

// The JSON form serves as a JavaScript string literal, with its quotes added and any quote,
// backslash or line break in the text escaped. The replace handler matters because dump()
// otherwise throws on invalid UTF-8.
std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The identity check on `info` drops a report if a newer menu event took over `current` before the
// timer ran. A signal counts only while the event's phase is not 0, that is, during its dispatch.
// Positions add up each reachable frame's corner and border: a click at 10, 20 in a frame at 100,
// 50 with a 2 pixel border is reported as 112, 72. Calling arm() again adds nothing while the
// listeners are still there, since the DOM ignores a repeated registration.
std::string ContextMenuGuardScript() {
    return std::string(R"JS((function () {
  if (window.__engineMenuGuard) return;
  window.__engineMenuGuard = true;
  var report = window[)JS") +
           Quoted(kContextMenuBindingName) + R"JS(], SIGNAL = )JS" + Quoted(kCancelledSignal) +
           R"JS(;
  var current = null, field = null;
  var TEXT_TYPES = ['text', 'search', 'url', 'tel', 'email', 'password', 'number'];
  function editable(el) {
    if (!el || el.nodeType !== 1) return null;
    var tag = el.tagName;
    if (tag === 'TEXTAREA' || tag === 'INPUT') {
      if (tag === 'INPUT' && TEXT_TYPES.indexOf(String(el.type).toLowerCase()) < 0) return null;
      return el.readOnly || el.disabled ? null : el;
    }
    return el.isContentEditable ? el : null;
  }
  function selected(el) {
    if (el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA')) {
      try { return el.value.substring(el.selectionStart, el.selectionEnd); } catch (e) { return ''; }
    }
    var s = window.getSelection();
    return s ? String(s) : '';
  }
  // Where the frame sits in the top frame's viewport, as far as it can see.
  function offset() {
    var x = 0, y = 0, w = window;
    try {
      while (w !== w.top && w.frameElement) {
        var f = w.frameElement, r = f.getBoundingClientRect();
        x += r.left + f.clientLeft;
        y += r.top + f.clientTop;
        w = w.parent;
      }
    } catch (e) {}
    return [x, y];
  }
  function onMenu(e) {
    if (!e.isTrusted) return;
    // Chromium's own menu never shows, whatever the page does with the event.
    e.preventDefault();
    var path = e.composedPath ? e.composedPath() : [];
    var el = path.length && path[0].nodeType === 1 ? path[0] : e.target;
    var edit = editable(el), text = selected(edit), at = offset();
    var info = { x: Math.round(e.clientX + at[0]), y: Math.round(e.clientY + at[1]),
                 kind: edit ? 'editable' : (text ? 'selection' : 'page'),
                 selection: text.length > 0, cancelled: false };
    field = edit;
    current = { event: e, info: info };
    // Once the page's own listeners have run.
    setTimeout(function () {
      if (!current || current.info !== info) return;
      current = null;
      if (typeof report === 'function') {
        try { report(JSON.stringify(info)); } catch (err) {}
      }
    }, 0);
  }
  function onCancelled() {
    if (current && current.event.eventPhase !== 0) current.info.cancelled = true;
  }
  function arm() {
    window.addEventListener('contextmenu', onMenu, true);
    window.addEventListener(SIGNAL, onCancelled, true);
  }
  arm();
  new MutationObserver(arm).observe(document, { childList: true });
  window.__engineMenuAct = function (command, text, max) {
    var el = field;
    if (el && el.isConnected && document.activeElement !== el) {
      try { el.focus(); } catch (e) {}
    }
    if (command === 'copy' || command === 'cut') {
      var t = selected(el);
      if (command === 'cut' && t && el) document.execCommand('delete');
      return t.length > max ? t.slice(0, max) : t;
    }
    if (command === 'paste') {
      if (el && text) document.execCommand('insertText', false, String(text));
    } else if (command === 'undo' || command === 'selectAll') {
      document.execCommand(command);
    }
    return '';
  };
})();)JS";
}

// The signal is dispatched synchronously, so the guard hears it while the menu event still has a
// phase. The window's capturing listener runs ahead of the handlers further down the path, in time
// to swap each oncontextmenu for a wrapper that checks for a false result. Wrappers are remembered
// in `wrapped`, so a second menu event does not wrap them again, while a handler the page sets
// later is still picked up.
std::string ContextMenuWatchScript() {
    return std::string(R"JS((function () {
  if (window.__engineMenuWatch) return;
  Object.defineProperty(window, '__engineMenuWatch', { value: true });
  var SIGNAL = )JS") +
           Quoted(kCancelledSignal) + R"JS(;
  var proto = Event.prototype, prevent = proto.preventDefault;
  var dispatch = EventTarget.prototype.dispatchEvent, wrapped = new WeakSet();
  function tell(ev) {
    try {
      if (ev && ev.type === 'contextmenu' && ev.isTrusted && ev.eventPhase !== 0)
        dispatch.call(window, new Event(SIGNAL));
    } catch (e) {}
  }
  Object.defineProperty(proto, 'preventDefault', { configurable: true, writable: true,
    value: function preventDefault() { tell(this); return prevent.apply(this, arguments); } });
  var returnValue = Object.getOwnPropertyDescriptor(proto, 'returnValue');
  if (returnValue && returnValue.set) {
    Object.defineProperty(proto, 'returnValue', { configurable: true,
      enumerable: returnValue.enumerable, get: returnValue.get,
      set: function (v) { if (!v) tell(this); returnValue.set.call(this, v); } });
  }
  // A handler property or attribute cancels by returning false
  // (oncontextmenu="return false"): each on the event's way is wrapped
  // before it runs.
  function wrap(node) {
    var handler;
    try { handler = node.oncontextmenu; } catch (e) { return; }
    if (typeof handler !== 'function' || wrapped.has(handler)) return;
    var outer = function (ev) {
      var result = handler.apply(this, arguments);
      if (result === false) tell(ev);
      return result;
    };
    wrapped.add(outer);
    try { node.oncontextmenu = outer; } catch (e) {}
  }
  window.addEventListener('contextmenu', function (ev) {
    if (!ev.isTrusted) return;
    var path = ev.composedPath();
    for (var i = 0; i < path.length; i++) wrap(path[i]);
  }, true);
})();)JS";
}

// Both strings go through Quoted, so pasted text cannot end its literal early: pasting hi gives
// window.__engineMenuAct("paste", "hi", 0). The limit counts UTF-16 units, as JavaScript's length
// does, and the default of 0 makes a copy return an empty string.
std::string EditCommandExpression(EditCommand command, const std::string& text, size_t max_chars) {
    // The names must match those the guard's function compares with; for one it does not know, it
    // runs no command and returns an empty string.
    const char* name = "undo";
    switch (command) {
        case EditCommand::kUndo:
            name = "undo";
            break;
        case EditCommand::kCut:
            name = "cut";
            break;
        case EditCommand::kCopy:
            name = "copy";
            break;
        case EditCommand::kPaste:
            name = "paste";
            break;
        case EditCommand::kSelectAll:
            name = "selectAll";
            break;
    }
    return "window.__engineMenuAct(" + Quoted(name) + ", " + Quoted(text) + ", " +
           std::to_string(max_chars) + ")";
}

}  // namespace engine
