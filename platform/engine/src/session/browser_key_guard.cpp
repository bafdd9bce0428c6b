// The browser-key guard.
//
// Chromium acts on a key as a command of its browser window when the page
// leaves it unhandled. Headless Chromium (the screencast path) has no such
// window; headful Chromium (the native path) has one, out of sight behind
// the clipping, and what it opens would show over the game or take it
// away. Measured on Chromium 156, headful, with the engine's switches, keys
// sent as the view sends them (Input.dispatchKeyEvent), the page leaving
// them alone:
//
//   Keys                                           Chromium's command
//   F5, Shift+F5, Ctrl+F5, Ctrl+R, Ctrl+Shift+R,   reload
//     BrowserRefresh
//   Alt+Left, Alt+Right, Alt+Home, BrowserBack,    history, home page
//     BrowserForward, BrowserHome
//   Ctrl+= Ctrl+Shift+= Ctrl+- Ctrl+Shift+-        zoom (kept per site in
//     Ctrl+Num+ Ctrl+Num- Ctrl+0, Ctrl+wheel         the profile)
//   F11                                            its own full screen
//   F12, Ctrl+Shift+I, Ctrl+Shift+J, Ctrl+Shift+C  developer tools, docked
//   Ctrl+U                                         a view-source tab
//   Ctrl+P, Ctrl+Shift+P                           print preview, GTK print
//                                                    dialog (an X window)
//   Ctrl+S, Ctrl+O                                 GTK save / open dialogs
//   Ctrl+H, Ctrl+J, Ctrl+Shift+O, Ctrl+Shift+Del   history, downloads,
//                                                    bookmarks, clear-data tabs
//   Ctrl+D, Ctrl+Shift+D, Ctrl+Shift+B             bookmark bubble, bar
//   Ctrl+F, Ctrl+G, Ctrl+Shift+G, F3, Shift+F3     the find bar over the page
//   Ctrl+E, Ctrl+K, Ctrl+L, Alt+D, F6, Shift+F6,   the address bar and its
//     Ctrl+F6                                        suggestions over the page
//   F10, Alt alone, Alt+E, Alt+F, Alt+Shift+T,     the app menu (an X window),
//     Alt+Shift+B                                    tool bar focus tooltips
//   Ctrl+Shift+A, Ctrl+Shift+M, Alt+Shift+R,       tab search, profile menu,
//     Alt+Shift+N, Alt+Shift+P                       side panel, new tabs
//   Shift+Esc                                      task manager (an X window)
//   F1                                             a help tab
//   F7                                             caret browsing question
//   Ctrl+1 ... Ctrl+9                              tab selection
//
// Marking the keydown handled was enough for every one of them (keyup and
// keypress need nothing). Not here: the window and tab commands Chromium
// takes before any page sees them (Ctrl+W, Ctrl+F4, Ctrl+T, Ctrl+N,
// Ctrl+Tab, Ctrl+PgUp/PgDn, the same with Shift, Ctrl+Shift+Q, Alt+F4):
// the view never sends those. Shift+F10 and the context-menu key, which
// open the page's context menu (the engine's menu answers it). Esc (stops a
// load in progress): games use it most of all, unmarked. Typing, editing
// (Ctrl+A/C/V/X/Z/Y) and everything else, which is the page's.
//
// The page sees each of these keys with defaultPrevented set. That costs it
// nothing a browser would have given: the client's windows reload, zoom
// nothing and go full screen themselves (F5, F11, Esc reach them from the
// view whatever the page does).
//
// Why an isolated world, listening in the capture phase on window: its
// listener is the first of the page's window (added before any page script
// runs) and the first step of every key's way, so a page that stops keys
// in its own capture phase (stopPropagation or stopImmediatePropagation on
// window or document) cannot keep it from running, and a page script
// cannot reach it to take it away. Keys are matched by keyCode and exact
// modifiers, as Chromium matches its accelerators.
//
// A document written anew (document.open) loses every listener of its
// window, these too; it loses its children as well, which the observer sees:
// the guard then listens again (adding a listener it has already is
// nothing). It is no longer first then: a stopper the new document's
// scripts put on window in the capture phase while they are being written
// comes before it.
#include "session/browser_key_guard.h"

namespace engine {

std::string BrowserKeyGuardScript() {
    return R"JS((function () {
  if (window.__engineKeyGuard) return;
  window.__engineKeyGuard = true;
  var named = { Left: 37, Right: 39, Home: 36, Delete: 46, Escape: 27, Equal: 187, Minus: 189,
                NumAdd: 107, NumSubtract: 109, Num0: 96, Alt: 18, BrowserBack: 166,
                BrowserForward: 167, BrowserRefresh: 168, BrowserHome: 172 };
  var commands = [
    '+F5', 'S+F5', 'C+F5', 'C+R', 'CS+R', '+BrowserRefresh',
    'A+Left', 'A+Right', 'A+Home', '+BrowserBack', '+BrowserForward', '+BrowserHome',
    'C+Equal', 'CS+Equal', 'C+Minus', 'CS+Minus', 'C+NumAdd', 'C+NumSubtract', 'C+0', 'C+Num0',
    '+F11',
    '+F12', 'CS+I', 'CS+J', 'CS+C', 'C+U',
    'C+P', 'CS+P', 'C+S', 'C+O',
    'C+H', 'C+J', 'CS+O', 'CS+Delete',
    'C+D', 'CS+D', 'CS+B',
    'C+F', 'C+G', 'CS+G', '+F3', 'S+F3',
    'C+E', 'C+K', 'C+L', 'A+D', '+F6', 'S+F6', 'C+F6',
    '+F10', '+Alt', 'A+Alt', 'A+E', 'A+F', 'AS+T', 'AS+B',
    'CS+A', 'CS+M', 'AS+R', 'AS+N', 'AS+P',
    'S+Escape', '+F1', '+F7',
    'C+1', 'C+2', 'C+3', 'C+4', 'C+5', 'C+6', 'C+7', 'C+8', 'C+9'
  ];
  function keyCode(name) {
    if (named[name]) return named[name];
    if (/^F[0-9]+$/.test(name)) return 111 + Number(name.slice(1));
    return name.charCodeAt(0);
  }
  var marked = Object.create(null);
  commands.forEach(function (c) {
    var i = c.indexOf('+');
    marked[c.slice(0, i) + '+' + keyCode(c.slice(i + 1))] = true;
  });
  function signature(e) {
    return (e.ctrlKey ? 'C' : '') + (e.altKey ? 'A' : '') + (e.shiftKey ? 'S' : '') +
           (e.metaKey ? 'M' : '') + '+' + e.keyCode;
  }
  function onKey(e) {
    if (e.isTrusted && marked[signature(e)]) e.preventDefault();
  }
  function onWheel(e) {
    if (e.isTrusted && e.ctrlKey) e.preventDefault();
  }
  function listen() {
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('wheel', onWheel, { capture: true, passive: false });
  }
  listen();
  new MutationObserver(listen).observe(document, { childList: true });
})();)JS";
}

}  // namespace engine
