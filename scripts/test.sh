#!/usr/bin/env bash
# Runs every test: set-up, build, the unit tests under Wine through CTest, then
# the end-to-end suite on a private display. Exits non-zero if any part failed.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"

step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }
status=0

step "setup"
bash scripts/setup.sh || { echo "setup failed" >&2; exit 1; }

step "build"
build_client || { echo "build failed" >&2; exit 1; }

cleanup() {
  stop_wineserver
  stop_private_display
}
trap cleanup EXIT

step "unit tests (CTest under Wine)"
export WINEPREFIX="$here/build/wine-unit"
export WINEDEBUG=-all
# A prefix left by an earlier run has been seen to come back with most of
# its registry gone (WIC and GDI+ encoders unregistered, their tests
# failing); a fresh one costs about ten seconds.
rm -rf "$WINEPREFIX"
start_private_display 80
start_wineserver
# Touch the desktop once so Wine's explorer is up before the first test. It
# ends whenever the desktop goes unused and the next test that draws starts
# it again; each test's output reaches CTest through files, so that explorer
# holds no pipe of CTest's (tests/unit/support/run_under_wine.sh).
wine build/bin/windriver.exe workarea </dev/null >/dev/null 2>&1 || true
# Tests that fail are run once more, and named loudly when they pass then: a
# flaky test is seen, a test that fails twice fails the run.
if ! ctest --test-dir build --output-on-failure -j4; then
  failed=$(sed 's/^[0-9]*://' build/Testing/Temporary/LastTestsFailed.log 2>/dev/null | tr '\n' ' ')
  echo "== retrying the unit tests that failed: $failed"
  if ctest --test-dir build --output-on-failure --rerun-failed; then
    echo "== FLAKY: failed once, passed on the retry: $failed" >&2
  else
    echo "unit tests failed" >&2
    status=1
  fi
fi
stop_wineserver
stop_private_display
unset WINEPREFIX

step "end-to-end tests"
# The suite starts its own display, prefixes and wineservers. A hung test must
# not hold CI past its limit: after 40 minutes pytest is interrupted and
# reports what it has.
if ! timeout --signal=INT --kill-after=60 2400 /usr/bin/python3 -m pytest tests/e2e -q; then
  echo "end-to-end tests failed (screenshots of failures: build/e2e-screenshots/)" >&2
  status=1
fi

step "end-to-end tests of frames on the screencast path"
# The engine's fallback when the native frame path cannot run: what paints,
# resizes, goes full screen and hides, once more on the screencast.
if ! TESSARIND_E2E_FRAME_PATH=screencast timeout --signal=INT --kill-after=60 900 \
    /usr/bin/python3 -m pytest tests/e2e/test_login_to_play.py tests/e2e/test_fullscreen.py -q; then
  echo "end-to-end tests on the screencast path failed" >&2
  status=1
fi

step "done"
[ $status -eq 0 ] && echo "all tests passed" || echo "some tests failed"
exit $status
