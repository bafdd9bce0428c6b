"""Pages of the test site for the client's own game tools."""

# Tells the site, through /test/report, whether it makes a sound: an audio
# context with a quiet tone, started as a game starts its sound, at the
# player's first click or key in the page (its state is "running" while it
# sounds, "suspended" before and while it is held), and the animation frames
# drawn so far, which show that the page goes on running. Once at load and every
# 250 ms. kind=sound, fields: why ("load", "tick"), audio (the context's
# state), frames, n (the report's number).
SOUND_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sound report page</title>
<style>html, body { margin: 0; height: 100%; background: #231; color: #fff; font: 16px sans-serif; }
</style></head><body>
<p id="out">frames 0</p>
<audio id="music" loop></audio>
<script>
  const ctx = new AudioContext();
  const tone = ctx.createOscillator(), gain = ctx.createGain();
  gain.gain.value = 0.001;
  tone.connect(gain).connect(ctx.destination);
  tone.start();
  const start = () => { if (ctx.state !== 'running') ctx.resume(); };
  document.addEventListener('pointerdown', start);
  document.addEventListener('keydown', start);
  let n = 0, frames = 0;
  const out = document.getElementById('out');
  function report(why) {
    const q = new URLSearchParams({ kind: 'sound', why: why, audio: ctx.state,
                                    n: String(++n), frames: String(frames) });
    fetch('/test/report?' + q.toString()).catch(() => {});
  }
  function draw() { out.textContent = 'frames ' + (++frames); requestAnimationFrame(draw); }
  requestAnimationFrame(draw);
  setInterval(() => report('tick'), 250);
  report('load');
</script>
</body></html>
"""

# Keeps a value in the site's localStorage and tells the site what it holds:
# with ?set=V in its address it stores V under "tkept" first; at load it
# reports (kind=store) the value found there ("" for none) and every keydown
# it sees afterwards (kind=key: key), so a test can tell that the keys are
# the page's again.
STORAGE_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Storage report page</title>
<style>html, body { margin: 0; height: 100%; background: #123; color: #fff; font: 16px sans-serif; }
</style></head><body>
<p id="out"></p>
<script>
  const wanted = new URLSearchParams(location.search).get('set');
  const found = localStorage.getItem('tkept') || '';
  if (wanted) localStorage.setItem('tkept', wanted);
  document.getElementById('out').textContent = 'kept: ' + found;
  const report = (fields) =>
    fetch('/test/report?' + new URLSearchParams(fields).toString()).catch(() => {});
  report({ kind: 'store', value: found });
  document.addEventListener('keydown', (e) => report({ kind: 'key', key: e.key }));
</script>
</body></html>
"""

# A page of known colours for the client's screenshot: a dark blue page
# (#204060) with an amber block (#E0A020) at its top left, 200 x 120 CSS
# pixels, drawing a frame counter as a game draws. Tells the site, through
# /test/report, its size in CSS pixels and its devicePixelRatio at load,
# on every resize and every 500 ms (kind=shot: w, h, dpr, frames), and every
# key it gets (kind=key: key).
SHOT_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Screenshot test page</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #204060; }
#block { position: absolute; left: 0; top: 0; width: 200px; height: 120px; background: #E0A020; }
#out { position: absolute; left: 300px; top: 300px; color: #8090A0; font: 14px sans-serif; }
</style></head><body>
<div id="block"></div><p id="out">frames 0</p>
<script>
  let frames = 0;
  const out = document.getElementById('out');
  function report(fields) {
    fetch('/test/report?' + new URLSearchParams(fields).toString()).catch(() => {});
  }
  function size() {
    report({ kind: 'shot', w: String(innerWidth), h: String(innerHeight),
             dpr: String(devicePixelRatio), frames: String(frames) });
  }
  function draw() { out.textContent = 'frames ' + (++frames); requestAnimationFrame(draw); }
  requestAnimationFrame(draw);
  addEventListener('resize', size);
  addEventListener('keydown', (e) => report({ kind: 'key', key: e.key }));
  setInterval(size, 500);
  size();
</script>
</body></html>
"""
