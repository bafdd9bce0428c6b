// The browser-key guard.
//
// Chromium acts on a key as a command of its browser window when the page
// leaves it unhandled. Headless Chromium (the screencast path) has no such
// window; headful Chromium (the native path) has one, out of sight behind
// the clipping, and what it opens shows over the game or takes it away.
//
// Keys the view hands to the page over DevTools (Input.dispatchKeyEvent)
// are never taken as such commands: none of F12, Ctrl+Shift+I, Ctrl+U,
// Ctrl+P, Ctrl+S, Ctrl+O, Ctrl+H, Ctrl+J, Ctrl+F, Ctrl+L, Ctrl+D, Ctrl+=,
// F5, F11, F10, Shift+Esc, F1, F3, F7 or Alt+Left did anything, the page
// leaving them alone. Keys Chromium's window gets from the X server itself
// are: should that window ever hold the X keyboard focus (it is meant to
// stay with Wine's window), this guard is what keeps them off. Measured on
// Chromium 156, headful, with the engine's switches, X keys with the focus
// on Chromium's window, the page leaving them alone:
//
//   Keys                                   What Chromium did
//   F5, Ctrl+R                             reloaded the page itself
//   Alt+Left, Alt+Home                     left the page (back, home page)
//   Ctrl+=, Ctrl+-                         zoomed the page (110 %, 90 %)
//   F11                                    its own full screen
//   F12, Ctrl+Shift+I, Ctrl+Shift+J,       developer tools, docked (the page
//     Ctrl+Shift+C                           1437 -> 882 px wide)
//   Ctrl+U                                 a view-source tab
//   Ctrl+P                                 print preview
//   Ctrl+Shift+P                           the print dialog (modal: the page
//                                            stopped answering)
//   Ctrl+H, Ctrl+J, Ctrl+Shift+O,          history, downloads, bookmarks,
//     Ctrl+Shift+Del                         clear-data tabs
//   Ctrl+D, Ctrl+Shift+B                   bookmark bubble, bookmark bar
//   Ctrl+F, F3                             the find bar over the page
//   Ctrl+E                                 address bar suggestions
//   F10, Alt+F                             the app menu (X windows)
//   Shift+Esc                              the task manager (an X window)
//   F1                                     a help tab
//   F7                                     the caret browsing question
//   Ctrl+Shift+A                           tab search
//   Ctrl+S, Ctrl+O, Ctrl+L, Alt+D, F6,     nothing seen (save and open
//     Ctrl+1                                 dialogs, the address bar, tabs)
//
// The guard marks all of these and the rest of Chromium's commands on keys
// a page would see (Shift+F5, Ctrl+F5, Ctrl+Shift+R, Alt+Right, the
// Browser* keys, Ctrl+Shift+= and Ctrl+Shift+-, Ctrl+Num+/-, Ctrl+0,
// Ctrl+Shift+D, Ctrl+G, Ctrl+Shift+G, Shift+F3, Ctrl+K, Shift+F6, Ctrl+F6,
// Alt alone, Alt+E, Alt+Shift+T/B/R/N/P, Ctrl+Shift+M, Ctrl+2 ... Ctrl+9),
// and Ctrl with the wheel (zoom).
//
// Marking the keydown handled was enough for every key measured (the
// first twenty above, the page stopping its keys in its capture phase):
// keyup and keypress need nothing. Not here: the window and tab commands Chromium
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
