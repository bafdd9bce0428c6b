#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, run and test
# Tessarind. Safe to run again: every step checks before it acts.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup.sh: run as root or install sudo" >&2; exit 1; }
  sudo_cmd="sudo"
fi

packages=(
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  cmake ninja-build nasm
  wine wine32:i386
  xvfb xfonts-base openbox xdotool x11-utils imagemagick
  chromium
  python3 python3-pytest
  fonts-wqy-microhei
  googletest nlohmann-json3-dev
  openssl dpkg-dev procps
  nsis zip python3-pefile
  gcc libc6-dev libx11-dev libxext-dev libxdamage-dev
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_cmd dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  $sudo_cmd apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Third-party libraries built with the MinGW toolchain live under build/deps;
# each script fetches its Debian source package itself (apt-get source).
bash "$here/scripts/build-deps.sh"
