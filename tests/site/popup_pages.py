"""Pages of the test operator site for pop-ups, links to new tabs and the
context menu: each a small table of cases chosen by the query, as hostile
as a page may be."""

import html
import json

# Pop-ups, one case a page: `urls` are the addresses it asks for.
#   timer   window.open(urls[0]) 20 times a second from the start, no click needed
#   forged  the engine's pop-up binding called directly 20 times a second,
#           with a gesture of the page's own making
#   form    a form with target=_blank submitted 20 times a second
#   clicks  every click anywhere asks for the next address, `n` times over
# The title counts the requests made: "Pop-up cases <case> asked <n>".
POPUP_CASES_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pop-up cases {case} asked 0</title>
<style>html, body {{ margin: 0; height: 100%; background: #eef; font: 16px sans-serif; }}</style>
</head><body>
<p id="what">pop-up case {case_html}</p>
<form id="form" action="{first_html}" method="get" target="_blank"></form>
<script>
  const urls = {urls_js}, repeat = {repeat}, which = {case_js};
  let asked = 0, next = 0;
  function counted() {{ document.title = 'Pop-up cases ' + which + ' asked ' + asked; }}
  function ask(url) {{ asked++; try {{ window.open(url); }} catch (e) {{}} }}
  const cases = {{
    timer: () => setInterval(() => {{ ask(urls[0]); counted(); }}, 50),
    forged: () => setInterval(() => {{
      asked++;
      try {{
        window.__engineWindowRequested(JSON.stringify({{ url: urls[0], name: '', features: '',
                                                        gesture: true }}));
      }} catch (e) {{}}
      counted();
    }}, 50),
    form: () => setInterval(() => {{ asked++; document.getElementById('form').submit(); counted(); }}, 50),
    clicks: () => document.addEventListener('click', () => {{
      const url = urls[Math.min(next++, urls.length - 1)];
      for (let i = 0; i < repeat; i++) ask(url);
      counted();
    }}),
  }};
  (cases[which] || (() => {{}}))();
</script>
</body></html>
"""


def popup_cases_page(case, urls, repeat):
    urls = list(urls) or ["https://news.tessarind.example/popup?case=1"]
    return POPUP_CASES_PAGE.format(
        case=html.escape(case), case_html=html.escape(case), case_js=json.dumps(case),
        first_html=html.escape(urls[0], quote=True),
        urls_js=json.dumps(urls).replace("</", "<\\/"),
        repeat=max(1, min(int(repeat), 100)))


# Links the player opens in new tabs (middle click, Ctrl or Shift and a
# click): a plain link filling the top half of the page and a target=_blank
# one below it, both to the site's pop-up page.
LINKS_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Links test page</title>
<style>
  html, body { margin: 0; height: 100%; font: 20px sans-serif; }
  a { position: absolute; left: 0; width: 100%; height: 50%; display: block; }
  #plain { top: 0; background: #cde; }
  #blank { top: 50%; background: #dec; }
</style></head><body>
<a id="plain" href="https://news.tessarind.example/popup?link=plain">plain link</a>
<a id="blank" href="https://news.tessarind.example/popup?link=blank" target="_blank">new-window link</a>
</body></html>
"""

# The context menu: two fields (#a at 20,20 and #b at 20,80, 300 x 30), a
# line of text, and four areas 200 x 100 in a row from (20, 200), each
# treating `contextmenu` its own way:
#   #listener   addEventListener, preventDefault()
#   #attribute  oncontextmenu="return false"
#   #value      event.returnValue = false
#   #stopped    stopped at the window as it starts, not cancelled (the
#               engine's menu must still come, Chromium's never)
# Every load, every contextmenu event the page sees (on: the element's id)
# and every change of a field is reported to /test/report.
CONTEXT_MENU_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Context menu test page</title>
<style>
  html, body { margin: 0; height: 100%; background: #234; color: #fff; font: 16px sans-serif; }
  input { position: absolute; left: 20px; width: 300px; height: 30px; font: 16px sans-serif; }
  #a { top: 20px; } #b { top: 80px; }
  #text { position: absolute; left: 20px; top: 140px; margin: 0; }
  .area { position: absolute; top: 200px; width: 200px; height: 100px; background: #456; }
  #listener { left: 20px; } #attribute { left: 240px; } #value { left: 460px; }
  #stopped { left: 680px; }
</style></head><body>
<input id="a" autocomplete="off"><input id="b" autocomplete="off">
<p id="text">a line of text to select</p>
<div class="area" id="listener">listener</div>
<div class="area" id="attribute" oncontextmenu="return false">attribute</div>
<div class="area" id="value">value</div>
<div class="area" id="stopped">stopped</div>
<script>
  function report(kind, data) {
    const q = new URLSearchParams(Object.assign({ kind: kind }, data || {}));
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  const stopped = document.getElementById('stopped');
  // The page's own listener, first on the window after the engine's.
  addEventListener('contextmenu', (e) => {
    report('menu', { on: e.target.id || e.target.tagName });
    if (stopped.contains(e.target)) e.stopImmediatePropagation();
  }, true);
  document.getElementById('listener').addEventListener('contextmenu', (e) => e.preventDefault());
  document.getElementById('value').addEventListener('contextmenu', (e) => { e.returnValue = false; });
  for (const input of document.querySelectorAll('input')) {
    input.addEventListener('input', () => report('input', { field: input.id, value: input.value }));
  }
  report('load');
</script>
</body></html>
"""
