#!/usr/bin/env bash
# Soak run of the real client under Wine (a benchmark, not a test; not in CI):
# login, play, boss key, full screen and back, close, again, for
# SOAK_MINUTES (30) minutes; prints memory and GDI/USER objects at the start
# and the end. SOAK_DISPLAY (:77) is the X display number it starts its own
# Xvfb on; TESSARIND_BUILD (build) the build to run. Output in build/soak/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$root/bench/soak.py" --minutes "${SOAK_MINUTES:-30}" \
    --display "${SOAK_DISPLAY:-:77}" --report-every "${SOAK_REPORT_MINUTES:-5}" "$@"
