/*
 * Builds the script that turns window.open and clicks on links to a new window into JSON reports
 * through the binding; window.open hands the page null, as for a blocked pop-up.
 */
#include "session/popup_guard_script.h"

namespace engine {

std::string PopupGuardScript() {
    // Addresses are resolved against document.baseURI, so "a.html" is reported in full; one that
    // does not parse goes as written, and an empty one as about:blank. The click listener runs in
    // the capture phase, ahead of handlers on the link itself.
    return std::string(R"JS((function () {
  if (window.__engineWindowGuard) return;
  Object.defineProperty(window, '__engineWindowGuard', { value: true });
  var report = window[')JS") +
           kPopupBindingName + R"JS('];
  if (typeof report !== 'function') return;
  function ask(url, name, features) {
    var text = url === undefined || url === null ? '' : String(url), href = 'about:blank';
    if (text !== '') {
      try { href = new URL(text, document.baseURI).href; } catch (e) { href = text; }
    }
    try {
      report(JSON.stringify({ url: href, name: name ? String(name) : '',
                              features: features ? String(features) : '' }));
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

}  // namespace engine
