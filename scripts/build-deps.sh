#!/usr/bin/env bash
# Builds every third-party library the client needs with the MinGW toolchain.
# Each scripts/deps/<name>.sh builds one library into build/deps/<name> and
# returns at once when that build is already there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shopt -s nullglob
status=0
for dep in "$here"/scripts/deps/*.sh; do
  name=$(basename "$dep" .sh)
  echo "== deps: $name"
  if ! bash "$dep"; then
    echo "deps: $name failed" >&2
    status=1
  fi
done
exit $status
