#!/usr/bin/env bash
# Builds libjpeg-turbo (TurboJPEG API with SIMD) with the MinGW i686 toolchain
# from Debian's source package, into build/deps/libjpeg-turbo. The system JPEG
# decoders under Wine have no SIMD and cannot keep up with full-window frames.
# Safe to run again: does nothing once the library is built.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deps="$here/build/deps"
prefix="$deps/libjpeg-turbo"
srcroot="$deps/src"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

if [ -f "$prefix/lib/libturbojpeg.a" ] && [ -f "$prefix/include/turbojpeg.h" ]; then
  echo "libjpeg-turbo: already built in $prefix"
  exit 0
fi

need=()
command -v nasm >/dev/null || need+=(nasm)
command -v dpkg-source >/dev/null || need+=(dpkg-dev)
command -v i686-w64-mingw32-gcc-posix >/dev/null || need+=(gcc-mingw-w64-i686-posix)
if [ ${#need[@]} -gt 0 ]; then
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# Source entries for the same archive the binary packages come from.
enable_deb_src() {
  local changed=0
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    if grep -qE '^Types:[[:space:]]*deb[[:space:]]*$' "$f" && grep -q 'debian' "$f"; then
      $sudo_cmd sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$f"
      changed=1
    fi
  done
  if [ -f /etc/apt/sources.list ]; then
    local line src
    while IFS= read -r line; do
      src="deb-src${line#deb}"
      if ! grep -qxF "$src" /etc/apt/sources.list; then
        echo "$src" | $sudo_cmd tee -a /etc/apt/sources.list >/dev/null
        changed=1
      fi
    done < <(grep -E '^deb[[:space:]]+[^#]*debian' /etc/apt/sources.list || true)
  fi
  return $((1 - changed))
}

mkdir -p "$srcroot"
src=$(ls -d "$srcroot"/libjpeg-turbo-*/ 2>/dev/null | head -n1 || true)
if [ -z "$src" ]; then
  if enable_deb_src || ! apt-cache showsrc libjpeg-turbo >/dev/null 2>&1; then
    $sudo_cmd apt-get update -qq
  fi
  (cd "$srcroot" && apt-get source -qq libjpeg-turbo)
  src=$(ls -d "$srcroot"/libjpeg-turbo-*/ | head -n1)
fi
src=${src%/}

work="$deps/build-libjpeg-turbo"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$work" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=X86 \
  -DCMAKE_C_COMPILER=i686-w64-mingw32-gcc-posix \
  -DCMAKE_CXX_COMPILER=i686-w64-mingw32-g++-posix \
  -DCMAKE_RC_COMPILER=i686-w64-mingw32-windres \
  -DCMAKE_AR="$(command -v i686-w64-mingw32-ar)" \
  -DCMAKE_RANLIB="$(command -v i686-w64-mingw32-ranlib)" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF \
  -DCMAKE_ASM_NASM_COMPILER=nasm
cmake --build "$work" --target turbojpeg-static -j "$jobs"

# Install only what the client links: the static TurboJPEG library (it holds
# the libjpeg API as well) and its header.
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/libturbojpeg.a" "$prefix/lib/libturbojpeg.a"
cp "$src/turbojpeg.h" "$prefix/include/turbojpeg.h"
echo "libjpeg-turbo: built into $prefix"
