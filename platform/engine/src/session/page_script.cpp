#include "session/page_script.h"

namespace engine {

std::string TitleWatchScript() {
    // Runs before the page's own scripts. The binding is taken now, so a
    // page cannot swap it. Reports are spaced at least 50 ms apart with the
    // newest title always sent last, and titles are cut at 256K characters:
    // a page flooding titles cannot flood the engine.
    return std::string(R"JS((function () {
  if (window.top !== window || window.__engineTitleWatch) return;
  Object.defineProperty(window, '__engineTitleWatch', { value: true });
  var report = window[')JS") +
           kTitleBindingName + R"JS('];
  if (typeof report !== 'function') return;
  var last = null, timer = 0, lastSent = 0, LIMIT = 262144;
  function flush() {
    timer = 0;
    var t = document.title;
    if (t === last) return;
    last = t;
    lastSent = Date.now();
    try { report(t.length > LIMIT ? t.slice(0, LIMIT) : t); } catch (e) {}
  }
  function check() {
    if (timer || document.title === last) return;
    var wait = 50 - (Date.now() - lastSent);
    if (wait <= 0) flush(); else timer = setTimeout(flush, wait);
  }
  new MutationObserver(check).observe(document,
      { subtree: true, childList: true, characterData: true });
  document.addEventListener('DOMContentLoaded', check);
  check();
})();)JS";
}

std::string BrowserKeyGuardScript() {
    // Each key as modifiers + "+" + key: C Ctrl, A Alt, S Shift. Bubbling, on
    // the window, added before the page's own scripts run: the page's
    // element and document handlers see each key first. Ctrl with the wheel
    // would zoom the page as well.
    return R"JS((function () {
  if (window.__engineKeyGuard) return;
  Object.defineProperty(window, '__engineKeyGuard', { value: true });
  var browserKeys = {};
  ['+F5', 'S+F5', 'C+F5', 'C+r', 'CS+r', '+BrowserRefresh',
   'A+ArrowLeft', 'A+ArrowRight', 'A+Home', '+BrowserBack', '+BrowserForward', '+BrowserHome',
   'C+=', 'C++', 'C+-', 'C+0', 'CS+=', 'CS++', 'CS+-', 'CS+_',
   '+F11', '+F12', 'CS+i', 'CS+j', 'CS+c', 'C+u', 'C+h', 'C+j', 'CS+Delete', 'CS+b', 'CS+o',
   'S+Escape', 'C+s', 'C+o', 'C+p', 'C+d',
   'C+1', 'C+2', 'C+3', 'C+4', 'C+5', 'C+6', 'C+7', 'C+8', 'C+9'
  ].forEach(function (k) { browserKeys[k] = true; });
  function signature(e) {
    var k = e.key && e.key.length === 1 ? e.key.toLowerCase() : e.key;
    return (e.ctrlKey ? 'C' : '') + (e.altKey ? 'A' : '') + (e.shiftKey ? 'S' : '') + '+' + k;
  }
  window.addEventListener('keydown', function (e) {
    if (e.isTrusted && !e.defaultPrevented && !e.metaKey && browserKeys[signature(e)])
      e.preventDefault();
  }, false);
  window.addEventListener('wheel', function (e) {
    if (e.isTrusted && e.ctrlKey && !e.defaultPrevented) e.preventDefault();
  }, { passive: false });
})();)JS";
}

std::string NoLocalStorageScript() {
    return R"JS((function () {
  try {
    Object.defineProperty(window, 'localStorage', { configurable: false, get: function () {
      throw new DOMException('Local storage is disabled', 'SecurityError');
    } });
  } catch (e) {}
})();)JS";
}

}  // namespace engine
