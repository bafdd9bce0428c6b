#!/usr/bin/env bash
# Sets up, builds and runs the client against the bundled test operator site.
# Without $DISPLAY it runs on a private virtual display, waits a moment and
# saves a screenshot to build/screenshots/run.png.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"

bash scripts/setup.sh
build_client

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  start_private_display 90
  echo "no display: using a private virtual display $DISPLAY"
fi

site_pid=""
client_pid=""
cleanup() {
  if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ]; then stop_wineserver; fi
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  stop_private_display
}
trap cleanup EXIT

# The test operator site, when it is part of the tree.
client_args=()
if [ -f tests/site/site.py ]; then
  state="$here/build/run-site"
  mkdir -p "$state"
  rm -f "$state/client-args.txt"
  /usr/bin/python3 scripts/run_site.py --state "$state" --args-file "$state/client-args.txt" &
  site_pid=$!
  for _ in $(seq 1 300); do
    [ -f "$state/client-args.txt" ] && break
    kill -0 "$site_pid" 2>/dev/null || { echo "the test site failed to start" >&2; exit 1; }
    sleep 0.1
  done
  mapfile -t client_args <"$state/client-args.txt"
else
  echo "tests/site/site.py is missing: running without the test operator site"
fi

# A Wine prefix of its own, copied from the end-to-end template (CJK fonts).
export WINEPREFIX="$here/build/wine-run"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  template=$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, "tests/e2e")
from harness.wine import ensure_template; print(ensure_template(sys.argv[1]))' "$DISPLAY")
  cp -a "$template" "$WINEPREFIX"
fi
start_wineserver

# Pages' pop-ups reach the shell, which starts the http/https handler with
# the address: here a visible stand-in for the web browser.
register_browser_stand_in build/bin || { echo "cannot register the web browser stand-in" >&2; exit 1; }
echo "pop-ups open the web browser stand-in (a window titled \"Web browser stand-in\")"

echo "running build/bin/tessarind.exe ${client_args[*]}"
if [ $headless -eq 1 ]; then
  wine build/bin/tessarind.exe "${client_args[@]}" </dev/null >build/run.log 2>&1 &
  client_pid=$!
  sleep 15
  mkdir -p build/screenshots
  import -window root build/screenshots/run.png
  echo "screenshot saved to $here/build/screenshots/run.png (client log: build/run.log)"
else
  wine build/bin/tessarind.exe "${client_args[@]}"
fi
