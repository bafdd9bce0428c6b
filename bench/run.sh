#!/usr/bin/env bash
# The benchmark suite of the real client (a benchmark, not a test).
#
# Builds the committed tree (HEAD, exported with git archive, so edits in
# progress elsewhere in the working tree do not leak in; BENCH_TREE=work
# builds the working tree instead) into build-bench/, then drives
# tessarind.exe under Wine on a private Xvfb (:78) against the test operator
# site and prints a table; CSV and plot go to build/bench/.
#
#   bench/run.sh            # every figure
#   bench/run.sh startup    # only some: startup, game, static, screenshot
#
# Environment: BENCH_RUNS (5, start-up runs), BENCH_CYCLES (50, game entries
# and closes), BENCH_SECONDS (10, per frame-rate and CPU figure), BENCH_CORES
# (0,1: client and Chromium pinned to two cores; "all" for none),
# BENCH_DISPLAY (:78), BENCH_REAL_KEYS (1: log in with real keys).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
export WINEDEBUG=${WINEDEBUG:--all}

"$root/scripts/deps/libjpeg-turbo.sh" >/dev/null
if [ "${BENCH_TREE:-head}" = "work" ]; then
  src=$root
else
  src=$build/src
  commit=$(git -C "$root" rev-parse HEAD)
  if [ "$(cat "$build/src.commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$src" && mkdir -p "$src"
    git -C "$root" archive "$commit" | tar -x -C "$src"
    echo "$commit" >"$build/src.commit"
  fi
fi
cmake -S "$src" -B "$build/client" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTESSARIND_DEPS_DIR="$root/build/deps" >/dev/null
if ! cmake --build "$build/client" --target tessarind xembed_helper windriver recorder >"$build/build.log" 2>&1; then
  tail -30 "$build/build.log"
  echo "build failed (whole log: $build/build.log)"
  exit 2
fi
echo "== client built from ${BENCH_TREE:-head} ($(git -C "$root" rev-parse --short HEAD))"

export TESSARIND_BUILD=$build/client
/usr/bin/python3 "$root/bench/suite.py" "$@"
out=${BENCH_OUT:-$root/build/bench}
if command -v convert >/dev/null && [ -s "$out/results.svg" ]; then
  convert "$out/results.svg" "$out/results.png" 2>/dev/null || true
fi
