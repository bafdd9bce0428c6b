"""Pages of the test site for ordinary page features: file inputs, downloads,
the page's own full screen, permission requests, and keys a page lets
through to the browser (Ctrl+P, Ctrl+S).

/test/features is one page with a table of cases: each case is a box of
CELL_W x CELL_H at a fixed place (FEATURE_CELLS: column and row), so a test
clicks it by position; each reports what it got through /test/report
(kind=feature, case, result).
/test/download?name=NAME&size=N answers an attachment named NAME of N
bytes (default 64, at most 1 MiB)."""

import html
import json
import urllib.parse

CELL_W, CELL_H = 180, 60
GAP = 10

# case -> (column, row) in the table.
FEATURE_CELLS = {
    "file": (0, 0),            # <input type=file accept=".txt,.log">
    "files": (1, 0),           # <input type=file multiple>
    "download": (2, 0),        # report.txt
    "download-program": (3, 0),  # setup.exe
    "download-flood": (0, 1),  # 25 downloads, one every 100 ms, without the player
    "fullscreen": (1, 1),      # requestFullscreen of the whole page
    "exit-fullscreen": (2, 1),  # document.exitFullscreen
    "print": (3, 1),           # window.print()
    "notifications": (0, 2),
    "geolocation": (1, 2),
    "camera": (2, 2),
    "microphone": (3, 2),
    "clipboard read": (0, 3),
    "MIDI": (1, 3),
    "screen capture": (2, 3),
}
FLOOD_COUNT = 25


def cell_center(case):
    """The centre of a case's box, in the page."""
    col, row = FEATURE_CELLS[case]
    return (GAP + col * (CELL_W + GAP) + CELL_W // 2, GAP + row * (CELL_H + GAP) + CELL_H // 2)


def _cell_style(case):
    col, row = FEATURE_CELLS[case]
    return "left:%dpx;top:%dpx" % (GAP + col * (CELL_W + GAP), GAP + row * (CELL_H + GAP))


# The permission each case asks for, as a page would.
_PERMISSION_CALLS = {
    "notifications": "Notification.requestPermission()",
    "geolocation": "new Promise((ok, no) => navigator.geolocation.getCurrentPosition("
                   "() => ok('granted'), (e) => no(new Error('code ' + e.code)), {timeout: 8000}))",
    "camera": "navigator.mediaDevices.getUserMedia({video: true}).then(() => 'granted')",
    "microphone": "navigator.mediaDevices.getUserMedia({audio: true}).then(() => 'granted')",
    "clipboard read": "navigator.clipboard.readText().then(() => 'granted')",
    "MIDI": "navigator.requestMIDIAccess().then(() => 'granted')",
    "screen capture": "navigator.mediaDevices.getDisplayMedia({video: true}).then(() => 'granted')",
}


def features_page():
    cells = []
    for case in FEATURE_CELLS:
        style = _cell_style(case)
        if case in ("file", "files"):
            extra = ' multiple' if case == "files" else ' accept=".txt,.log"'
            cells.append('<input type="file" class="cell" id="%s" data-case="%s" style="%s"%s>'
                         % (case, case, style, extra))
        else:
            cells.append('<button type="button" class="cell" data-case="%s" style="%s">%s</button>'
                         % (html.escape(case, quote=True), style, html.escape(case)))
    return FEATURES_PAGE % {
        "cells": "\n".join(cells),
        "calls": json.dumps({k: v for k, v in _PERMISSION_CALLS.items()}),
        "flood": FLOOD_COUNT,
        "w": CELL_W, "h": CELL_H,
    }


# The page keeps Ctrl+P and Ctrl+S from the engine's own key guard (it stops
# them on the document, before the window sees them), as a page that wants
# the browser to print or save would: what then keeps Chromium's print
# preview and "Save as" away is the profile, not the page's good will.
FEATURES_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Feature test page</title>
<style>
  html, body { margin: 0; height: 100%%; background: #1e2a38; color: #fff; font: 15px sans-serif; }
  .cell { position: absolute; width: %(w)dpx; height: %(h)dpx; margin: 0; box-sizing: border-box;
          font: 15px sans-serif; background: #d9d2c0; color: #111; border: 2px solid #8a7c5a; }
  input.cell { padding: 16px 4px; }
  #state { position: absolute; left: 10px; top: 300px; }
</style></head><body>
%(cells)s
<p id="state">ready</p>
<script>
  const state = document.getElementById('state');
  function report(c, result) {
    state.textContent = c + ': ' + result;
    const q = new URLSearchParams({ kind: 'feature', case: c, result: String(result) });
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  for (const input of document.querySelectorAll('input[type=file]')) {
    input.addEventListener('change', () => report(input.dataset.case,
        'chose ' + Array.from(input.files).map((f) => f.name + ':' + f.size).join('|')));
    input.addEventListener('cancel', () => report(input.dataset.case, 'cancel'));
  }
  function download(name) {
    const a = document.createElement('a');
    a.href = '/test/download?name=' + encodeURIComponent(name);
    // A download of its own, not a navigation: many at once all go.
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }
  const calls = %(calls)s;
  const actions = {
    'download': () => download('report.txt'),
    'download-program': () => download('setup.exe'),
    // One every 100 ms: a page's steady stream, not one burst that
    // Chromium would cut short itself.
    'download-flood': () => { for (let i = 0; i < %(flood)d; i++)
        setTimeout(() => download('flood' + i + '.txt'), 100 * i); },
    'fullscreen': () => document.documentElement.requestFullscreen().then(
        () => report('fullscreen', 'entered'), (e) => report('fullscreen', 'refused ' + e.name)),
    'exit-fullscreen': () => document.fullscreenElement
        ? document.exitFullscreen().then(() => report('exit-fullscreen', 'left'))
        : report('exit-fullscreen', 'not in full screen'),
    'print': () => { window.print(); report('print', 'returned'); },
  };
  for (const b of document.querySelectorAll('button.cell')) {
    const c = b.dataset.case;
    b.addEventListener('click', () => {
      if (actions[c]) { actions[c](); return; }
      let p;
      try { p = Promise.resolve(eval(calls[c])); } catch (e) { p = Promise.reject(e); }
      p.then((r) => report(c, r), (e) => report(c, 'denied ' + (e && e.name)));
    });
  }
  document.addEventListener('fullscreenchange', () =>
      report('fullscreenchange', document.fullscreenElement ? 'in' : 'out'));
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey && (e.key === 'p' || e.key === 's')) {
      e.stopPropagation();
      report('key', 'ctrl+' + e.key);
    }
  }, true);
</script>
</body></html>
"""


def download_body(query):
    size = query.get("size", ["64"])[0]
    try:
        size = max(0, min(int(size), 1 << 20))
    except ValueError:
        size = 64
    line = b"Tessarind download test\n"
    return (line * (size // len(line) + 1))[:size]


def respond(path, query):
    """(status, body, content type, headers) for the feature pages, or None."""
    if path == "/test/features":
        return 200, features_page(), "text/html; charset=utf-8", []
    if path == "/test/download":
        name = query.get("name", ["download.txt"])[0][:120]
        quoted = urllib.parse.quote(name, safe="")
        disposition = "attachment; filename*=UTF-8''%s" % quoted
        return 200, download_body(query), "application/octet-stream", \
            [("Content-Disposition", disposition)]
    return None
