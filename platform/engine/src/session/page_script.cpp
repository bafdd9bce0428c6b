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
