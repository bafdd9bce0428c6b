# Shared by run.sh, test.sh and bench/frames.sh: a private X display and
# Wine helpers. Source it; it defines functions only.

# Wine without the Mono and Gecko installers (the client needs neither, and
# their prompts would wait forever on a display nobody looks at).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

_private_xvfb_pid=""
_private_wm_pid=""

# Starts Xvfb (1920x1080x24, -noreset) with openbox on the first free display
# number from $1 (default 90) and exports DISPLAY.
start_private_display() {
  local n=${1:-90}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp </dev/null >/dev/null 2>&1 &
  _private_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  openbox </dev/null >/dev/null 2>&1 &
  _private_wm_pid=$!
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

stop_private_display() {
  [ -n "$_private_wm_pid" ] && kill "$_private_wm_pid" 2>/dev/null && wait "$_private_wm_pid" 2>/dev/null
  [ -n "$_private_xvfb_pid" ] && kill "$_private_xvfb_pid" 2>/dev/null && wait "$_private_xvfb_pid" 2>/dev/null
  _private_wm_pid=""
  _private_xvfb_pid=""
  return 0
}

# A persistent wineserver for $WINEPREFIX, then the Wine services, with their
# standard streams on /dev/null so nothing later inherits a pipe from them.
# The wineserver starts in the prefix's folder and refuses one that does not
# exist yet: without the folder made first it would not run, and the session
# Wine then starts by itself ends 3 s after its last program, to be started
# again, services and all, by the next program, with that program's streams.
start_wineserver() {
  mkdir -p "$WINEPREFIX" || return 1
  local code=0
  wineserver -p </dev/null >/dev/null 2>&1 || code=$?
  # 2: a wineserver of the prefix runs already.
  if [ "$code" -ne 0 ] && [ "$code" -ne 2 ]; then
    echo "start_wineserver: no persistent wineserver for $WINEPREFIX (exit $code)" >&2
    return 1
  fi
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

stop_wineserver() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}

# Makes tools/addressbox.exe (from the build's bin folder $1) the shell's
# http/https handler in $WINEPREFIX: a pop-up the client hands to the shell
# then shows up as a window, "Web browser stand-in", with its address. The
# handler lives under HKCR: Wine's shell ignores overrides under HKCU.
register_browser_stand_in() {
  local dir="$WINEPREFIX/drive_c/tessarind" scheme
  mkdir -p "$dir" && cp "$1/addressbox.exe" "$dir/addressbox.exe" || return 1
  for scheme in http https; do
    wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d '"C:\tessarind\addressbox.exe" "%1"' /f \
      </dev/null >/dev/null 2>&1 || return 1
  done
}

# cmake configure + build with the project's preset.
build_client() {
  cmake --preset mingw && cmake --build --preset mingw
}
