#!/bin/bash
# Checks the test operator site with real headless Chromium: the login and
# game pages load over HTTPS with the site's own certificate trusted through
# the client's switches (both ways of reaching the site), the game page's
# frame fails, and without the trust switch the certificate is refused.
# Screenshots go to $OUT (default: a temporary folder).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
state=$(mktemp -d)
out=${OUT:-$(mktemp -d)}
trap 'kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true; rm -rf "$state"' EXIT

coproc SITE { exec /usr/bin/python3 "$here/server.py" --state "$state" 2>"$out/site.log"; }
site_pid=$SITE_PID
read -r -t 30 ready port spki <&"${SITE[0]}"
[ "$ready" = READY ] || { echo "site did not start"; exit 1; }

rules="MAP offline.tessarind.example ~NOTFOUND, MAP *.tessarind.example:443 127.0.0.1:$port"
trust="--ignore-certificate-errors-spki-list=$spki"
fail=0

chrome() {  # chrome <switches...> -- <url>: the page's DOM on stdout, Chromium's log in $out
    local profile; profile=$(mktemp -d)
    timeout 60 chromium --headless --disable-gpu --no-sandbox --user-data-dir="$profile" \
        "$@" 2>>"$out/chromium.log" || true
    rm -rf "$profile"
}

expect() {  # expect <name> <text> <content>
    if grep -q -- "$2" <<<"$3"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}

dom=$(chrome "--host-resolver-rules=$rules" "$trust" --dump-dom https://play.tessarind.example/embed/5726)
expect "login page over mapped names" 'id="login"' "$dom"
dom=$(chrome "--proxy-server=127.0.0.1:$port" "$trust" --dump-dom https://play.tessarind.example/embed/5726)
expect "login page through the proxy" 'id="login"' "$dom"
dom=$(chrome "--host-resolver-rules=$rules" --dump-dom https://play.tessarind.example/embed/5726)
if grep -q 'id="login"' <<<"$dom"; then echo "FAIL certificate trusted without the switch"; fail=1
else echo "ok   certificate refused without the switch"; fi

dom=$(chrome "--host-resolver-rules=$rules" "$trust" --dump-dom "https://play.tessarind.example/game?play_type=pc&user=Ann")
expect "game page" 'id="stage"' "$dom"
expect "game page player" '<b id="player">Ann</b>' "$dom"

# The form's submit: a session cookie and a 303 to the game URL.
jar="$state/cookies"
head=$(curl -sk -o /dev/null -D - -c "$jar" --connect-to "play.tessarind.example:443:127.0.0.1:$port" \
    --data 'name=Ann&password=secret' https://play.tessarind.example/embed/5726)
expect "login answers 303" '^HTTP/1.1 303' "$head"
expect "login redirects to the game" '^Location: /game?play_type=pc&user=Ann' "$head"
expect "login sets the session cookie" '^Set-Cookie: tsid=' "$head"
page=$(curl -sk -b "$jar" --connect-to "play.tessarind.example:443:127.0.0.1:$port" \
    "https://play.tessarind.example/game?client=3")
expect "session names the player" '<b id="player">Ann</b>' "$page"

chrome "--host-resolver-rules=$rules" "$trust" --window-size=610,390 \
    --screenshot="$out/login.png" https://play.tessarind.example/embed/5726 >/dev/null
chrome "--host-resolver-rules=$rules" "$trust" --window-size=1440,900 \
    --screenshot="$out/game.png" "https://play.tessarind.example/game?play_type=pc&user=Ann" >/dev/null
[ -s "$out/login.png" ] && [ -s "$out/game.png" ] && echo "ok   screenshots in $out" || { echo "FAIL screenshots"; fail=1; }

if grep -q 'offline.tessarind.example' "$out/site.log"; then
    echo "FAIL the offline frame reached the site"; fail=1
else
    echo "ok   the offline frame did not reach the site"
fi
exit $fail
