#!/usr/bin/env bash
# Runs one unit-test program for CTest: run_under_wine.sh <wine> <program> [args...].
#
# The program's output goes through files and is copied out once it has
# ended. A Wine process started during a test inherits the test's streams
# and outlives it: the desktop's explorer, started again by the first test
# that draws after the desktop went unused for a moment, or the services of
# a whole new Wine session after the wineserver had ended. On CTest's pipe
# such a process holds a test that has passed until CTest's timeout. (A test
# that overruns is killed with its process group, the program with it.)
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessarind-unit.XXXXXX") || exit 1
"$@" </dev/null >"$dir/out" 2>"$dir/err"
code=$?
cat "$dir/out"
cat "$dir/err" >&2
rm -rf "$dir"
exit "$code"
