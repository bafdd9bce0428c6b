"""Pages of the test site with hostile key handlers (/test/hostile-keys).

Each page reports through /test/report what it is given: kind=load once
(w, h, dpr: innerWidth, innerHeight, devicePixelRatio) and kind=key for
every keydown it sees (key, code, repeat, prevented: whether the event was
already marked handled when the page saw it). Its own listener sees each
key first; then the hostile handlers of its kind do their worst:

- window-capture-stop: stopPropagation on window, in the capture phase;
- document-capture-stop-immediate: stopImmediatePropagation on document,
  in the capture phase;
- prevent-everywhere: preventDefault on window, document, the root and the
  body, capture and bubble, for keydown, keypress and keyup;
- rewritten-document: the document is opened again with document.open and
  written anew (which drops every listener of the document and its window),
  and a moment later stops every key with stopImmediatePropagation on
  window in the capture phase;
- frame: the keys go to a field in a frame written by the page, whose
  window stops them all in the capture phase;
- replaced-prevent-default: preventDefault of every event made to do
  nothing (on Event's and KeyboardEvent's prototypes), then
  stopImmediatePropagation on window in the capture phase.
"""
import json

KINDS = ("window-capture-stop", "document-capture-stop-immediate", "prevent-everywhere",
         "rewritten-document", "frame", "replaced-prevent-default")

# Reports and the page's own key log, for the window `w` they run in (a
# frame's keys are reported by the frame's own window).
_REPORTER = r"""
function report(what, data) {
  var q = new URLSearchParams(Object.assign({ kind: what }, data));
  fetch('/test/report?' + q.toString()).catch(function () {});
}
function logKeys(w) {
  w.addEventListener('keydown', function (e) {
    report('key', { key: e.key, code: e.code, repeat: String(e.repeat),
                    prevented: String(e.defaultPrevented) });
  }, true);
}
var TYPES = ['keydown', 'keypress', 'keyup'];
function stopAll(target, how) {
  TYPES.forEach(function (t) {
    target.addEventListener(t, function (e) { e[how](); }, true);
  });
}
"""

_HOSTILE = {
    "window-capture-stop": "logKeys(window); stopAll(window, 'stopPropagation');",
    "document-capture-stop-immediate":
        "logKeys(window); stopAll(document, 'stopImmediatePropagation');",
    "prevent-everywhere": r"""
logKeys(window);
[window, document, document.documentElement, document.body].forEach(function (target) {
  TYPES.forEach(function (t) {
    [true, false].forEach(function (capture) {
      target.addEventListener(t, function (e) { e.preventDefault(); }, capture);
    });
  });
});
window.onkeydown = function () { return false; };
""",
    "rewritten-document": r"""
setTimeout(function () {
  var again = document.getElementById('again').textContent;
  document.open();
  document.write('<!DOCTYPE html><html><head><title>Hostile keys page</title></head>' +
                 '<body style="background:#432"><p>rewritten</p><script>' + again +
                 '<\/script></body></html>');
  document.close();
}, 0);
""",
    "frame": r"""
var frame = document.createElement('iframe');
frame.style.cssText = 'width:400px;height:120px;border:0;background:#543';
document.body.appendChild(frame);
var inner = frame.contentDocument;
inner.body.innerHTML = '<input id="inner">';
logKeys(frame.contentWindow);
stopAll(frame.contentWindow, 'stopImmediatePropagation');
frame.contentWindow.focus();
inner.getElementById('inner').focus();
""",
    "replaced-prevent-default": r"""
logKeys(window);
var nothing = function () {};
[Event.prototype, KeyboardEvent.prototype, WheelEvent.prototype].forEach(function (p) {
  Object.defineProperty(p, 'preventDefault', { value: nothing, configurable: true });
});
stopAll(window, 'stopImmediatePropagation');
""",
}

# What the rewritten document runs: the reporter, its own key log first,
# then, from a task of its own, the stopper on window.
_REWRITTEN = _REPORTER + ("logKeys(window); "
                          "setTimeout(function () { stopAll(window, 'stopImmediatePropagation'); }, 0);")

PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Hostile keys page</title>
<style>html, body {{ margin: 0; height: 100%; background: #321; color: #fff;
                    font: 16px sans-serif; }}</style></head>
<body>
<p id="kind">{kind}</p>
<script type="text/plain" id="again">{again}</script>
<script>
{reporter}
report('load', {{ w: String(innerWidth), h: String(innerHeight),
                  dpr: String(devicePixelRatio) }});
{hostile}
</script>
</body></html>
"""


def hostile_keys_page(kind):
    """The page of one kind (an unknown kind gets the first)."""
    kind = kind if kind in _HOSTILE else KINDS[0]
    return PAGE.format(kind=kind, again=_REWRITTEN.replace("</", "<\\/"), reporter=_REPORTER,
                       hostile=_HOSTILE[kind])


if __name__ == "__main__":
    print(json.dumps(KINDS))
