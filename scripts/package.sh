#!/usr/bin/env bash
# Packages the client for Windows players, with the project's version (root
# CMakeLists.txt) in each name:
#   build/dist/tessarind-<version>-setup.exe     the installer (installer/tessarind.nsi)
#   build/dist/tessarind-<version>-portable.zip  the same files, to unzip and run
# Both hold tessarind.exe and skin/ exactly as the build put them in bin/.
#
#   scripts/package.sh               set up, build, then package
#   scripts/package.sh --from-build  package the build as it is
# The build is $TESSARIND_BUILD when set, else build/.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# shellcheck source=scripts/lib.sh
. "$here/scripts/lib.sh"

case "${1:-}" in
  "") bash scripts/setup.sh; build_client ;;
  --from-build) ;;
  *) echo "usage: scripts/package.sh [--from-build]" >&2; exit 2 ;;
esac

build=$(cd "${TESSARIND_BUILD:-$here/build}" && pwd)
version=$(cat "$build/version.txt")
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "package.sh: $build/version.txt does not hold a version x.y.z: '$version'" >&2
  exit 1
fi
bin="$build/bin"
dist="$build/dist"
stage="$dist/stage"
setup="$dist/tessarind-$version-setup.exe"
portable="$dist/tessarind-$version-portable.zip"

# What a player gets: the executable and its skin folder.
rm -rf "$stage"
mkdir -p "$stage"
cp "$bin/tessarind.exe" "$stage/"
cp -r "$bin/skin" "$stage/skin"

# The installer names every file it installs and the uninstaller every file it
# removes, from one list of the staged files.
mapfile -t files < <(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
mapfile -t dirs < <(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
for f in "${files[@]}"; do
  case "$f" in
    *'$'* | *'"'* | *'`'*) echo "package.sh: cannot package a file named '$f'" >&2; exit 1 ;;
  esac
done
# The entries of the browser profile that the uninstaller's purge may remove
# (the client reads the same list at build time).
mapfile -t entries < <(grep -v '^#' installer/profile-entries.txt | grep -v '^$')
for e in "${entries[@]}"; do
  [[ $e =~ ^[A-Za-z0-9\ ._-]+$ ]] || { echo "package.sh: not a plain profile entry: '$e'" >&2; exit 1; }
done
bytes=0
for f in "${files[@]}"; do bytes=$((bytes + $(stat -c %s "$stage/$f"))); done
win() { local p=${1//\//\\}; printf '%s' "$p"; }
{
  echo "; Written by scripts/package.sh from $stage: do not edit."
  # What the files take, for "Apps and features": counted here, so the
  # installer never walks the folder it installs into (a drive's root, say).
  echo "!define TESSARIND_FILES_BYTES $bytes"
  echo '!macro TESSARIND_INSTALL_FILES'
  for f in "${files[@]}"; do
    d=$(dirname "$f")
    if [ "$d" = . ]; then echo '  SetOutPath "$INSTDIR"'; else echo "  SetOutPath \"\$INSTDIR\\$(win "$d")\""; fi
    echo "  File \"$stage/$f\""
  done
  echo '!macroend'
  echo '!macro TESSARIND_REMOVE_FILES'
  for f in "${files[@]}"; do echo "  Delete \"\$INSTDIR\\$(win "$f")\""; done
  echo '!macroend'
  # Every folder the files go to, below the install folder ("\\skin") and
  # the install folder itself (""), the deepest first.
  echo '!macro TESSARIND_FOR_EACH_FOLDER action'
  for d in "${dirs[@]}"; do echo "  !insertmacro \${action} \"\\$(win "$d")\""; done
  echo '  !insertmacro ${action} ""'
  echo '!macroend'
  printf '!define TESSARIND_PROFILE_ENTRY_LIST "|'; printf '%s|' "${entries[@]}"; echo '"'
  echo '!macro TESSARIND_FOR_EACH_PROFILE_ENTRY action'
  for e in "${entries[@]}"; do echo "  !insertmacro \${action} \"$e\""; done
  echo '!macroend'
} >"$dist/files.nsh"

rm -f "$dist"/tessarind-*-setup.exe "$dist"/tessarind-*-portable.zip
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$dist/files.nsh" \
  -DOUTFILE="$setup" -DICON="$here/res/tessarind.ico" installer/tessarind.nsi

sed "s/@VERSION@/$version/g" installer/portable-readme.txt | sed 's/$/\r/' >"$dist/README.txt"
(cd "$stage" && zip -q -X -r "$portable" .)
(cd "$dist" && zip -q -X "$portable" README.txt)

echo "installer: $setup ($(du -h "$setup" | cut -f1))"
echo "portable:  $portable ($(du -h "$portable" | cut -f1))"
