// The popup widget script.
//
// A drop-down <select> (neither `multiple` nor `size` > 1) opens on a real
// press of the left button, on Alt+Down, Alt+Up, F4 or Space: the script
// takes the press or key from Chromium (so its own list never opens),
// focuses the element, and sends its options and box to the engine. The
// engine's answer sets the choice and fires `input` and `change` as a
// choice in Chromium's list would; a choice of the option already chosen
// fires nothing. Only events the browser made count (isTrusted): a page
// cannot open a list by itself.
//
// A colour field's click (the browser's own, from the pointer or the keys)
// asks the engine for the Windows colour dialog; its answer sets the value
// and fires `input` and `change` when the colour changed.
//
// The date and time fields keep their keyboard editing, but their calendar
// button is hidden and their picker never opens (Alt+Down, F4, a click),
// so no click goes to a picker nobody can see.
#include "session/popup_widget_script.h"

#include "view/popup_request.h"

namespace engine {

namespace {

constexpr char kScript[] = R"JS((function () {
  var send = globalThis[BINDING];
  if (typeof send !== 'function' || globalThis[OBJECT]) return;
  var serial = 0, open = null, colorOpen = null;
  var PICKERS = { date: 1, time: 1, 'datetime-local': 1, month: 1, week: 1 };

  // The element an event is about: the select under options and groups
  // (open shadow roots included), or the input.
  function subject(e) {
    var path = e.composedPath();
    for (var i = 0; i < path.length; ++i) {
      var n = path[i];
      if (n instanceof HTMLOptionElement || n instanceof HTMLOptGroupElement) continue;
      return n instanceof Element ? n : null;
    }
    return null;
  }
  function dropDown(n) {
    return n instanceof HTMLSelectElement && !n.multiple && n.size <= 1 && !n.disabled;
  }
  function picker(n) {
    return n instanceof HTMLInputElement && PICKERS[n.type] === 1;
  }
  function colorField(n) {
    return n instanceof HTMLInputElement && n.type === 'color' && !n.disabled && !n.readOnly;
  }
  function next() {
    serial = serial >= 0x3fffffff ? 1 : serial + 1;
    return serial;
  }
  function label(text) {
    return String(text).slice(0, MAX_LABEL);
  }
  // The element's box in the main frame's viewport, through the frames
  // this one can reach.
  function box(el) {
    var r = el.getBoundingClientRect(), x = 0, y = 0, w = window;
    while (w !== w.top) {
      var f = null;
      try { f = w.frameElement; } catch (err) { break; }
      if (!f) break;
      var fr = f.getBoundingClientRect();
      x += fr.left + f.clientLeft;
      y += fr.top + f.clientTop;
      w = w.parent;
    }
    return [r.left + x, r.top + y, r.right + x, r.bottom + y];
  }
  function items(el) {
    var out = [], last = null, options = el.options;
    for (var i = 0; i < options.length && out.length <= MAX_ITEMS; ++i) {
      var o = options[i];
      var g = o.parentNode instanceof HTMLOptGroupElement ? o.parentNode : null;
      if (g && g !== last) out.push(['g', label(g.label), g.disabled]);
      last = g;
      out.push(['o', label(o.label), o.disabled || (g !== null && g.disabled), g !== null]);
    }
    return out;
  }
  function forget(el) {
    if (open && open.el === el) {
      send(JSON.stringify({ kind: 'close', serial: open.serial }));
      open = null;
    }
  }
  function openList(el) {
    el.focus({ preventScroll: true });
    open = { serial: next(), el: el };
    el.addEventListener('blur', function () { forget(el); }, { once: true });
    send(JSON.stringify({ kind: 'choice', serial: serial, selected: el.selectedIndex,
                          rect: box(el), items: items(el) }));
  }

  addEventListener('mousedown', function (e) {
    if (!e.isTrusted || e.button !== 0) return;
    var n = subject(e);
    if (!dropDown(n)) return;
    e.preventDefault();
    // A press on the element of the list open now closes that list: the
    // engine's list holds the mouse, so this is one it did not see.
    if (open && open.el === n) { open = null; return; }
    openList(n);
  }, true);
  addEventListener('click', function (e) {
    if (!e.isTrusted) return;
    var n = subject(e);
    if (picker(n)) e.preventDefault();
    if (!colorField(n)) return;
    e.preventDefault();
    colorOpen = { serial: next(), el: n };
    send(JSON.stringify({ kind: 'color', serial: serial, value: n.value }));
  }, true);
  addEventListener('keydown', function (e) {
    if (!e.isTrusted) return;
    var n = subject(e);
    var alt = (e.key === 'ArrowDown' || e.key === 'ArrowUp') && e.altKey;
    var f4 = e.key === 'F4' && !e.altKey && !e.ctrlKey;
    if (picker(n) && (alt || f4)) { e.preventDefault(); return; }
    if (!dropDown(n)) return;
    var space = e.key === ' ' && !e.altKey && !e.ctrlKey && !e.metaKey;
    if (!alt && !f4 && !space) return;
    e.preventDefault();
    openList(n);
  }, true);

  try {
    var sheet = new CSSStyleSheet();
    sheet.replaceSync('input::-webkit-calendar-picker-indicator { display: none; }');
    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
  } catch (err) {}

  Object.defineProperty(globalThis, OBJECT, { value: Object.freeze({
    choose: function (s, index) {
      if (!open || open.serial !== s) return;
      var el = open.el;
      open = null;
      if (index < 0 || index >= el.options.length || index === el.selectedIndex) return;
      var o = el.options[index], g = o.parentNode;
      if (o.disabled || (g instanceof HTMLOptGroupElement && g.disabled)) return;
      el.selectedIndex = index;
      el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    },
    setColor: function (s, value) {
      if (!colorOpen || colorOpen.serial !== s) return;
      var el = colorOpen.el;
      colorOpen = null;
      if (el.value === value) return;
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    },
    dismiss: function (s) {
      if (open && open.serial === s) open = null;
      if (colorOpen && colorOpen.serial === s) colorOpen = null;
    },
  }) });
})();)JS";

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos;
         at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

}  // namespace

std::string PopupWidgetScript() {
    std::string script = kScript;
    ReplaceAll(&script, "BINDING", std::string("'") + view::kPopupWidgetBinding + "'");
    ReplaceAll(&script, "OBJECT", std::string("'") + view::kPopupWidgetObject + "'");
    ReplaceAll(&script, "MAX_ITEMS", std::to_string(view::kMaxChoiceItems));
    ReplaceAll(&script, "MAX_LABEL", std::to_string(view::kMaxLabelChars));
    return script;
}

}  // namespace engine
