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
# As root the engine starts Chromium without CAP_SYS_NICE, so Chromium runs
# at the client's priority here as it does for a normal user.
#
# Environment: BENCH_SECONDS (10), BENCH_CORES (0,1; "all" for no limit),
# BENCH_OUT (build/bench), BENCH_BUILD (build/bench/build), DISPLAY (else an
# own Xvfb with openbox on the first free display from BENCH_DISPLAY, :97,
# as scripts/lib.sh starts it), BENCH_WIDTH/BENCH_HEIGHT (1437x866),
# BENCH_WINEPREFIX (build/bench/wineprefix: a prefix of its own, so that
# restarting its wineserver touches nobody else's programs).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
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

wine_started=""
cleanup() {
  # Only the wineserver of this script's own prefix, and only once it runs.
  [ -n "$wine_started" ] && stop_wineserver
  stop_private_display
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=${BENCH_DISPLAY:-:97}
  start_private_display "${display#:}"
fi
if ! xdpyinfo >/dev/null 2>&1; then
  echo "frame bench: no X server on $DISPLAY" >&2
  exit 1
fi
rm -f "$out/summary.csv"
export WINEPREFIX=${BENCH_WINEPREFIX:-$out/wineprefix}
[ -d "$WINEPREFIX/drive_c/windows" ] || wineboot -i </dev/null >/dev/null 2>&1
# A fresh persistent wineserver for this prefix.
start_wine() {
  stop_wineserver
  sleep 0.5
  start_wineserver || true
  wine_started=1
}
win_out=$(winepath -w "$out")
bench=("$build/frame_bench.exe")
limit=()
[ "$cores" != "all" ] && limit=(taskset -c "$cores")
url="file://$root/bench/canvas.html"

echo "== frame bench: ${width}x${height}, ${seconds}s per run, cores: $cores"
live() {  # BACKEND [switches...]
  local backend=$1
  shift
  "${limit[@]}" wine "${bench[@]}" live "$url" "$win_out" "$backend" "$seconds" \
    "$width" "$height" "$@" || echo "live run ($backend $*) failed"
}
start_wine
# Alternating, so that load from elsewhere hits both decoders alike.
live turbo
live wic
live turbo
# The acknowledgement policy, side by side.
for ack in receipt paint receipt paint; do
  BENCH_ACK=$ack live turbo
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
stop_wineserver
wine_started=""
echo "== CSV: $out/summary.csv, per-frame files beside it"
