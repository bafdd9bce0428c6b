"""HTML of the test operator site."""

import html

LOGIN_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>Tessarind - Sign in</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body { font: 14px "Segoe UI", "WenQuanYi Micro Hei", sans-serif; color: #1d2433;
         background: linear-gradient(135deg, #1f3b73 0%, #3a6fb5 55%, #74a8e0 100%);
         display: flex; align-items: center; justify-content: center; }
  form { width: 300px; padding: 22px 26px 20px; border-radius: 10px; background: #fdfdfe;
         box-shadow: 0 10px 30px rgba(0, 0, 0, .35); box-sizing: border-box; }
  h1 { margin: 0 0 4px; font-size: 20px; color: #1f3b73; }
  p.sub { margin: 0 0 14px; color: #6a7385; font-size: 12px; }
  label { display: block; margin: 8px 0 4px; font-size: 12px; color: #4a5366; }
  input { width: 100%; box-sizing: border-box; padding: 8px 10px; font-size: 14px;
          border: 1px solid #c5cbd8; border-radius: 6px; outline: none; }
  input:focus { border-color: #3a6fb5; box-shadow: 0 0 0 2px rgba(58, 111, 181, .25); }
  button { width: 100%; margin-top: 16px; padding: 9px; font-size: 15px; font-weight: 600;
           color: #fff; background: #e0862b; border: 0; border-radius: 6px; cursor: pointer; }
  button:hover { background: #c97321; }
</style></head>
<body>
<form id="login" method="post" action="/embed/5726" autocomplete="off">
  <h1>Tessarind</h1>
  <p class="sub">Sign in to enter the game</p>
  <label for="name">Name</label>
  <input id="name" name="name" type="text" maxlength="32" autofocus>
  <label for="password">Password</label>
  <input id="password" name="password" type="password" maxlength="64">
  <button id="enter" type="submit">Enter the game</button>
</form>
</body></html>
"""

GAME_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>Tessarind game 0</title>
<style>
  html, body {{ margin: 0; height: 100%; overflow: hidden; background: #000; }}
  canvas {{ position: fixed; left: 0; top: 0; width: 100%; height: 100%; }}
  #bar {{ position: fixed; left: 12px; top: 12px; font: 14px sans-serif; color: #fff;
          background: rgba(0, 0, 0, .45); padding: 8px 10px; border-radius: 6px; }}
  #bar a {{ margin-left: 8px; color: #ffd27a; }}
  #bar button {{ margin-left: 8px; font: inherit; color: #1d2433; background: #ffd27a;
                 border: 0; border-radius: 4px; padding: 2px 10px; cursor: pointer; }}
  #broken {{ position: fixed; right: 12px; bottom: 12px; width: 320px; height: 120px;
             border: 2px solid #ffd27a; background: #fff; }}
</style></head>
<body>
<canvas id="stage"></canvas>
<div id="bar">Player <b id="player">{player}</b>
  <button id="popup" type="button">News</button>
  <a id="again" href="/game?client=3">Play again</a>
  <span id="frames">0</span>
</div>
<iframe id="broken" name="broken" src="https://offline.tessarind.example/frame"></iframe>
<script>
  const stage = document.getElementById('stage');
  const ctx = stage.getContext('2d');
  const frames = document.getElementById('frames');
  let count = 0;
  function fit() {{ stage.width = innerWidth; stage.height = innerHeight; }}
  addEventListener('resize', fit); fit();
  // ?tint=HUE: a ground of that hue, so that two clients' pages tell apart.
  const tint = new URLSearchParams(location.search).get('tint');
  function draw(t) {{
    const w = stage.width, h = stage.height;
    ctx.fillStyle = tint !== null ? 'hsl(' + (+tint % 360) + ', 70%, 32%)'
                                  : 'hsl(' + ((t / 40) % 360) + ', 45%, 18%)';
    ctx.fillRect(0, 0, w, h);
    for (let i = 0; i < 12; i++) {{
      const a = t / 900 + i * Math.PI / 6;
      const x = w / 2 + Math.cos(a) * w * 0.3, y = h / 2 + Math.sin(a * 1.3) * h * 0.3;
      ctx.beginPath(); ctx.arc(x, y, 18 + 10 * Math.sin(t / 300 + i), 0, 2 * Math.PI);
      ctx.fillStyle = 'hsl(' + (i * 30) + ', 80%, 60%)'; ctx.fill();
    }}
    frames.textContent = ++count;
    requestAnimationFrame(draw);
  }}
  requestAnimationFrame(draw);
  let ticks = 0;
  setInterval(() => {{ document.title = 'Tessarind game ' + (++ticks); }}, 1000);
  document.getElementById('popup').addEventListener('click', () => {{
    window.open('https://news.tessarind.example/popup?x=1', '_blank');
  }});
  // The fragment never reaches the server; the page reports the one it got.
  if (location.hash) new Image().src = '/test/report?hash=' + encodeURIComponent(location.hash);
</script>
</body></html>
"""

POPUP_TARGET_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>News</title></head>
<body><h1>News</h1><p>This page is only reached when a pop-up becomes a browser.</p></body></html>
"""

# Served with a persistent cookie (see server.py).
REMEMBER_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Remembered</title></head>
<body style="margin:0;background:#235;color:#fff;font:24px sans-serif">
<p id="marker">this browser is remembered</p></body></html>
"""

# A game page for tests that read its colours from the screen: animated as a
# game is, and nothing on it white or light grey (no text, no frame), so any
# such pixel in its place is not the page's. Its ground is a blue no window
# of the client has.
DARK_GAME_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>Dark game</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; background: #1a2f5a; }
  canvas { position: fixed; left: 0; top: 0; width: 100%; height: 100%; }
</style></head>
<body>
<canvas id="stage"></canvas>
<script>
  const stage = document.getElementById('stage');
  const ctx = stage.getContext('2d');
  function fit() { stage.width = innerWidth; stage.height = innerHeight; }
  addEventListener('resize', fit); fit();
  function draw(t) {
    const w = stage.width, h = stage.height;
    ctx.fillStyle = '#1a2f5a';
    ctx.fillRect(0, 0, w, h);
    for (let i = 0; i < 8; i++) {
      const a = t / 700 + i * Math.PI / 4;
      ctx.beginPath();
      ctx.arc(w / 2 + Math.cos(a) * w * 0.3, h / 2 + Math.sin(a) * h * 0.3, 30, 0, 2 * Math.PI);
      ctx.fillStyle = 'hsl(' + (i * 45) + ', 60%, 40%)';
      ctx.fill();
    }
    requestAnimationFrame(draw);
  }
  requestAnimationFrame(draw);
</script>
</body></html>
"""

STATIC_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Static test page</title></head>
<body style="margin:0;background:#2a7;color:#fff;font:24px sans-serif">
<p id="marker">static test page</p></body></html>
"""

SLOW_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Slow test page</title></head>
<body><p id="marker">slow test page after {ms} ms</p></body></html>
"""

TITLE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title></head>
<body><p id="marker">title test page</p></body></html>
"""

POPUP_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pop-up test page</title>
<style>button, a {{ display: block; margin: 12px; font: 18px sans-serif; padding: 10px; }}</style>
</head><body>
<button id="open" type="button" style="width:90%;height:120px">window.open</button>
<a id="blank" href="{url}" target="_blank">target=_blank link</a>
<script>
  const target = {url_js};
  document.getElementById('open').addEventListener('click', () => window.open(target));
</script>
</body></html>
"""

# One big window.open button per target, stacked at fixed places so a test
# can click target i at (220, 60 + 100 * i) of the page.
POPUPS_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pop-up buttons test page</title>
<style>
  html, body {{ margin: 0; background: #eef; }}
  button {{ position: absolute; left: 20px; width: 400px; height: 80px; margin: 0;
            font: 16px sans-serif; }}
</style></head><body>
{buttons}
<script>
  const targets = {targets_js};
  document.querySelectorAll('button[data-i]').forEach((b) => {{
    b.addEventListener('click', () => window.open(targets[Number(b.dataset.i)]));
  }});
</script>
</body></html>
"""

FRAME_ERROR_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Frame error test page</title></head>
<body><p id="marker">frame error test page</p>
<iframe id="broken" src="{src}" style="width:500px;height:150px"></iframe>
</body></html>
"""


def game_page(player):
    return GAME_PAGE.format(player=html.escape(player or "guest"))


def slow_page(ms):
    return SLOW_PAGE.format(ms=int(ms))


def title_page(title):
    return TITLE_PAGE.format(title=html.escape(title))


def popup_page(url):
    import json
    return POPUP_PAGE.format(url=html.escape(url, quote=True),
                             url_js=json.dumps(url).replace("</", "<\\/"))


def frame_error_page(src):
    return FRAME_ERROR_PAGE.format(src=html.escape(src, quote=True))


def popups_page(urls):
    import json
    buttons = "\n".join(
        '<button type="button" data-i="%d" style="top:%dpx">%d: %s</button>'
        % (i, 20 + 100 * i, i, html.escape(u, quote=True)) for i, u in enumerate(urls))
    return POPUPS_PAGE.format(buttons=buttons,
                              targets_js=json.dumps(list(urls)).replace("</", "<\\/"))


# Reliability pages: a burst of game-entry navigations, a huge title, and
# pop-ups opened by script (no user gesture: the browser blocks the window
# itself, but the client still hears of each request).
MARKER_BURST_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Marker burst test page</title></head>
<body><p>marker burst: {n} frames, {nav} address changes</p>
<script>
(function () {{
  var n = {n}, nav = {nav}, pad = new Array({pad} + 1).join("a");
  var forms = [
    function (i) {{ return "/test/static?play_type=pc&i=" + i; }},
    function (i) {{ return "/test/static?i=" + i + "&client=3"; }},
    function (i) {{ return "/test/play_type=pc/" + i; }},
    function (i) {{ return "/test/static?i=" + i + "&x=%E6%B8%B8%E6%88%8F&play_type=pc"; }},
    function (i) {{ return "/test/static?i=" + i + "&\\u540d=\\u6e38\\u620f&client=3"; }},
    function (i) {{ return "https://news.tessarind.example/test/static?play_type=pc&i=" + i; }}
  ];
  function frame(src) {{
    var f = document.createElement("iframe");
    f.src = src;
    document.body.appendChild(f);
  }}
  // One long address first, then the rest in turn.
  if (n > 0) frame("/test/static?play_type=pc&i=0&pad=" + pad);
  for (var i = 1; i < n; i++) frame(forms[i % forms.length](i));
  for (var j = 0; j < nav; j++) location.href = forms[j % 2](n + j);
}})();
</script></body></html>
"""

BIG_TITLE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Big title test page</title></head>
<body><p>big title</p>
<script>document.title = new Array({size} + 1).join("T") + " end";</script>
</body></html>
"""

OPEN_ON_LOAD_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Open on load test page</title></head>
<body><p>opening {count} windows</p>
<script>
var targets = {targets_js};
// An address too long for this page's own address is built here.
if ({long} > 0) targets.push("https://news.tessarind.example/popup?long=" + new Array({long} + 1).join("L"));
targets.forEach(function (u, i) {{
  setTimeout(function () {{ try {{ window.open(u); }} catch (e) {{}} }}, {gap} * i);
}});
setTimeout(function () {{ document.title = "Opened all"; }}, {gap} * targets.length + 200);
</script></body></html>
"""


def marker_burst_page(n, pad, nav):
    return MARKER_BURST_PAGE.format(n=max(0, min(int(n), 5000)), pad=max(0, min(int(pad), 200000)),
                                    nav=max(0, min(int(nav), 5000)))


def big_title_page(size):
    return BIG_TITLE_PAGE.format(size=max(0, min(int(size), 64 * 1024 * 1024)))


def open_on_load_page(urls, gap_ms, long_len=0):
    import json
    return OPEN_ON_LOAD_PAGE.format(count=len(urls), gap=max(0, min(int(gap_ms), 5000)),
                                    long=max(0, min(int(long_len), 4 * 1024 * 1024)),
                                    targets_js=json.dumps(list(urls)).replace("</", "<\\/"))


# A page that tells the site what it receives: every key pressed and the
# text of its fields, each as a request to /test/report that the site's
# request log keeps. "field" has autofocus, so the first key typed lands
# there; "other" sits below it for a click to move the keyboard to.
KEYS_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Key report page</title>
<style>
  html, body { margin: 0; height: 100%; background: #234; color: #fff; font: 16px sans-serif; }
  input { position: absolute; left: 20px; width: 300px; height: 30px; font: 16px sans-serif; }
  #field { top: 20px; }
  #other { top: 80px; }
</style></head><body>
<input id="field" autofocus autocomplete="off">
<input id="other" autocomplete="off">
<script>
  // Each report numbered: the requests may reach the site out of order.
  let seq = 0;
  function report(kind, data) {
    const q = new URLSearchParams(Object.assign({ kind: kind, seq: String(++seq) }, data));
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  addEventListener('keydown', (e) => report('keydown', {
    key: e.key, target: document.activeElement ? document.activeElement.id : '',
    zoom: String(window.devicePixelRatio) }), true);
  for (const input of document.querySelectorAll('input')) {
    input.addEventListener('input', () => report('input', { field: input.id, value: input.value }));
  }
</script>
</body></html>
"""

# Buttons that open the page's own dialogs (alert, confirm, prompt), a
# choice list, and a report through /test/report of what each gave back:
# kind=dialog, fields: which, result (for prompt the text, "null" when
# cancelled; for confirm "true"/"false"; for alert "done"); kind=choice,
# value. Each button fills its row of the page's top, 200 px high, so a
# test clicks it by position. A second row, 150 px high from y 300: "flood"
# alerts for ever (for(;;)), "later" alerts 2 s after its click (then
# reports which=later). Every press of the pointer is reported (kind=press,
# x, y), and every 500 ms the page says it still runs (kind=tick: n, its
# timer's count, frames, the animation frames drawn so far); neither draws
# anything, so the page's pixels stay still.
DIALOGS_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Dialog test page</title>
<style>
  html, body { margin: 0; height: 100%; background: #234; color: #fff; font: 16px sans-serif; }
  button { position: absolute; top: 0; height: 200px; width: 200px; font: 16px sans-serif; }
  #alert { left: 0; } #confirm { left: 200px; } #prompt { left: 400px; }
  #flood, #later { top: 300px; height: 150px; }
  #flood { left: 0; } #later { left: 200px; }
  select { position: absolute; top: 220px; left: 20px; width: 200px; height: 30px; }
</style></head><body>
<button id="alert">alert</button><button id="confirm">confirm</button><button id="prompt">prompt</button>
<button id="flood">flood</button><button id="later">later</button>
<select id="choice"><option>north</option><option>south</option><option>east</option></select>
<script>
  function report(kind, data) {
    const q = new URLSearchParams(Object.assign({ kind: kind }, data));
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  const ask = {
    alert: () => { alert('The realm restarts in five minutes.'); return 'done'; },
    confirm: () => String(confirm('Leave the battle?')),
    prompt: () => String(prompt('Name your hero', 'hero')),
  };
  for (const which of Object.keys(ask)) {
    document.getElementById(which).addEventListener('click', () => {
      report('dialog', { which: which, result: ask[which]() });
    });
  }
  document.getElementById('choice').addEventListener('change', (e) => {
    report('choice', { value: e.target.value });
  });
  document.getElementById('flood').addEventListener('click', () => {
    for (;;) alert('Again and again.');
  });
  document.getElementById('later').addEventListener('click', () => {
    setTimeout(() => {
      alert('Your ship has landed.');
      report('dialog', { which: 'later', result: 'done' });
    }, 2000);
  });
  addEventListener('pointerdown', (e) => report('press', { x: e.clientX, y: e.clientY }), true);
  let ticks = 0, frames = 0;
  (function frame() { frames++; requestAnimationFrame(frame); })();
  setInterval(() => report('tick', { n: ++ticks, frames: frames }), 500);
</script>
</body></html>
"""

# A drop-down list with groups and disabled options, a date field and a
# colour field, for the engine's own drop-down and dialogs. Every `input`
# and `change` event of the list goes to /test/report as kind=ev, fields:
# type, value, n (the event's number on the page, as reports may arrive out
# of order); the colour field's as kind=tint, the same fields; the date
# field's `input` as kind=date, value. At load the page tries to open the
# list with events of its own and reports what it sees of the engine's
# script (kind=probe, fields: binding, answers: the `typeof` of each). The
# list is at (20, 40), 200 x 30 in the page, the date field at (20, 120),
# 200 x 30, the colour field at (20, 200), 60 x 30 (#336699 at first).
# Options, numbered: north, south, (Far lands) east, west (disabled), ice,
# (Closed, disabled) void, up.
CHOICES_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Choice list test page</title>
<style>
  html, body { margin: 0; height: 100%; background: #234; color: #fff; font: 16px sans-serif; }
  select, input { position: absolute; left: 20px; width: 200px; height: 30px; font: 16px sans-serif; }
  #pick { top: 40px; } #when { top: 120px; } #tint { top: 200px; width: 60px; }
</style></head><body>
<select id="pick">
  <option>north</option><option>south</option>
  <optgroup label="Far lands"><option>east</option><option disabled>west</option><option>ice</option></optgroup>
  <optgroup label="Closed" disabled><option>void</option></optgroup>
  <option>up</option>
</select>
<input id="when" type="date">
<input id="tint" type="color" value="#336699">
<script>
  function report(kind, data) {
    const q = new URLSearchParams(Object.assign({ kind: kind }, data));
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  // Reports travel as separate requests and may arrive in any order: each
  // event carries its number.
  let n = 0;
  const pick = document.getElementById('pick');
  for (const type of ['input', 'change']) {
    pick.addEventListener(type, () => report('ev', { type: type, value: pick.value, n: ++n }));
  }
  const when = document.getElementById('when');
  when.addEventListener('input', () => report('date', { value: when.value }));
  const tint = document.getElementById('tint');
  for (const type of ['input', 'change']) {
    tint.addEventListener(type, () => report('tint', { type: type, value: tint.value, n: ++n }));
  }
  // What a hostile page tries: events of its own making to open the list,
  // and the engine's binding and answers called from the page's world.
  addEventListener('load', () => {
    pick.focus();
    pick.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    pick.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, key: 'F4' }));
    pick.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, key: 'ArrowDown', altKey: true }));
    report('probe', { binding: typeof window.__enginePopupWidget,
                      answers: typeof window.__enginePopupWidgets });
  });
</script>
</body></html>
"""

# Tells the site, through /test/report, what the page sees of its own
# visibility: once at load, on every visibilitychange, and on a timer every
# 250 ms (Chromium runs a hidden page's timers once a second at most), with
# the number of animation frames drawn so far. kind=vis, fields: why
# ("load", "change", "tick"), state (document.visibilityState), n (the
# report's number), frames.
VISIBILITY_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Visibility report page</title>
<style>html, body { margin: 0; height: 100%; background: #123; color: #fff; font: 16px sans-serif; }
</style></head><body>
<p id="out">frames 0</p>
<script>
  let n = 0, frames = 0;
  const out = document.getElementById('out');
  function report(why) {
    const q = new URLSearchParams({ kind: 'vis', why: why, state: document.visibilityState,
                                    n: String(++n), frames: String(frames) });
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  function draw() { out.textContent = 'frames ' + (++frames); requestAnimationFrame(draw); }
  requestAnimationFrame(draw);
  document.addEventListener('visibilitychange', () => report('change'));
  setInterval(() => report('tick'), 250);
  report('load');
</script>
</body></html>
"""


# A page with a script the site lets the browser keep for a day
# (/test/cached.js): the request log counts each time the browser fetches it
# rather than taking it from its cache. The script names the page and
# reports (/test/report?kind=ran) each time it runs.
CACHED_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Cache page</title>
<script src="/test/cached.js"></script></head>
<body style="background:#123"><p>cached resource</p></body></html>
"""

CACHED_SCRIPT = ("document.title = 'Cached resource page';\n"
                 "fetch('/test/report?kind=ran').catch(() => {});\n")
