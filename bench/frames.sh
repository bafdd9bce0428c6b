#!/usr/bin/env bash
# Frame pipeline benchmark of the browser view (a benchmark, not a test).
#
# Runs a full-window canvas animation in real headless Chromium through the
# engine, at 1437x866 and on two cores (taskset), and records for every
# frame when it was delivered, decoded and painted; then decodes the frames
# Chromium sent with libjpeg-turbo and WIC side by side, and replays them
# through a view without Chromium to show what the view alone can paint.
# Figures go to stdout, CSV to build/bench/.
#
# Run as root, Chromium raises its own threads to nice -8, and a client at
# nice 0 then waits behind it whenever the cores are busy; a normal user's
# Chromium cannot do that. So the live runs go three ways: as root sees it
# (client nice 0, Chromium free to raise itself), with the client at
# Chromium's nice -8, and with Chromium started without CAP_SYS_NICE (as a
# normal user's would run; client nice 0).
#
# Environment: BENCH_SECONDS (10), BENCH_CORES (0,1; "all" for no limit),
# BENCH_OUT (build/bench), BENCH_BUILD (build/bench/build), DISPLAY (else an
# own Xvfb on BENCH_DISPLAY, :97), BENCH_WIDTH/BENCH_HEIGHT (1437x866),
# BENCH_WINEPREFIX (build/bench/wineprefix: a prefix of its own, so that
# restarting its wineserver touches nobody else's programs).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${BENCH_OUT:-$root/build/bench}
build=${BENCH_BUILD:-$root/build/bench/build}
seconds=${BENCH_SECONDS:-10}
cores=${BENCH_CORES:-0,1}
width=${BENCH_WIDTH:-1437}
height=${BENCH_HEIGHT:-866}
export WINEDEBUG=${WINEDEBUG:--all}

"$root/scripts/deps/libjpeg-turbo.sh"
mkdir -p "$out"
if ! { cmake -S "$root/bench" -B "$build" -G Ninja \
         -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" --target frame_bench; } >"$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log"
  echo "frame bench: build failed (log: $out/build.log)" >&2
  exit 1
fi

xvfb_pid=""
openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=${BENCH_DISPLAY:-:97}
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  openbox >/dev/null 2>&1 &
  openbox_pid=$!
  sleep 1
fi
if ! xdpyinfo >/dev/null 2>&1; then
  echo "frame bench: no X server on $DISPLAY" >&2
  exit 1
fi
rm -f "$out/summary.csv"
export WINEPREFIX=${BENCH_WINEPREFIX:-$out/wineprefix}
[ -d "$WINEPREFIX/drive_c/windows" ] || wineboot -i </dev/null >/dev/null 2>&1
# Starts this prefix's wineserver at a niceness (Wine's message queues live
# in it, so it runs at the client's priority).
start_wine() {
  wineserver -k 2>/dev/null || true
  sleep 0.5
  nice -n "$1" wineserver -p </dev/null >/dev/null 2>&1 || true
  nice -n "$1" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
win_out=$(winepath -w "$out")
bench=("$build/frame_bench.exe")
limit=()
[ "$cores" != "all" ] && limit=(taskset -c "$cores")
url="file://$root/bench/canvas.html"

echo "== frame bench: ${width}x${height}, ${seconds}s per run, cores: $cores"
nocap="$out/chromium-without-sys-nice.sh"
cat >"$nocap" <<'WRAP'
#!/bin/sh
exec setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice /usr/bin/chromium "$@"
WRAP
chmod +x "$nocap"
live() {  # NICE BACKEND [switches...]
  local niceness=$1 backend=$2
  shift 2
  nice -n "$niceness" "${limit[@]}" wine "${bench[@]}" live "$url" "$win_out" "$backend" "$seconds" \
    "$width" "$height" "$@" || echo "live run ($backend, nice $niceness $*) failed"
}
for setup in root equal nocap; do
  niceness=0
  switches=()
  [ "$setup" = equal ] && niceness=-8
  [ "$setup" = nocap ] && switches=("--engine-browser-path=$nocap")
  echo "-- $setup: client nice $niceness ${switches[*]}"
  start_wine "$niceness"
  # Alternating, so that load from elsewhere hits both decoders alike.
  live "$niceness" turbo "${switches[@]}"
  live "$niceness" wic "${switches[@]}"
  live "$niceness" turbo "${switches[@]}"
done
# The acknowledgement policy, side by side.
for ack in receipt paint receipt paint; do
  BENCH_ACK=$ack live 0 turbo "--engine-browser-path=$nocap"
done

frames="$out/frames_${width}x${height}.txt"
if [ -s "$frames" ]; then
  win_frames=$(winepath -w "$frames")
  "${limit[@]}" wine "${bench[@]}" decode "$win_frames" "$win_out"
  for backend in turbo wic; do
    # 60 frames a second as Chromium would send them, then as fast as the
    # view can paint them.
    "${limit[@]}" wine "${bench[@]}" replay "$win_frames" "$win_out" "$backend" "$seconds" 60 "$width" "$height"
    "${limit[@]}" wine "${bench[@]}" replay "$win_frames" "$win_out" "$backend" "$seconds" 0 "$width" "$height"
  done
else
  echo "no frames recorded by the live runs: decode and replay skipped"
fi
wineserver -k 2>/dev/null || true
echo "== CSV: $out/summary.csv, per-frame files beside it"
