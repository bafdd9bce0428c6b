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

std::string PopupGuardScript() {
    return std::string(R"JS((function () {
  if (window.__engineWindowGuard) return;
  Object.defineProperty(window, '__engineWindowGuard', { value: true });
  var report = window[')JS") +
           kPopupBindingName + R"JS('];
  if (typeof report !== 'function') return;
  function gesture() {
    try { return !!(navigator.userActivation && navigator.userActivation.isActive); }
    catch (e) { return false; }
  }
  function ask(url, name, features) {
    var text = url === undefined || url === null ? '' : String(url), href = 'about:blank';
    if (text !== '') {
      try { href = new URL(text, document.baseURI).href; } catch (e) { href = text; }
    }
    try {
      report(JSON.stringify({ url: href, name: name ? String(name) : '',
                              features: features ? String(features) : '', gesture: gesture() }));
    } catch (e) {}
    return null;
  }
  var open = function (url, name, features) { return ask(url, name, features); };
  try { Object.defineProperty(window, 'open', { value: open, writable: false, configurable: false }); }
  catch (e) { window.open = open; }
  document.addEventListener('click', function (ev) {
    var el = ev.target && ev.target.closest ? ev.target.closest('a[target], area[target]') : null;
    if (!el || !el.href) return;
    var target = (el.getAttribute('target') || '').toLowerCase();
    if (target !== '_blank' && target !== '_new') return;
    ev.preventDefault();
    ask(el.href, '', '');
  }, true);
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
