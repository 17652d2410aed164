#!/usr/bin/env bash
# Runs a test program in a private X server (Xvfb) managed by openbox, and stops both
# by their process ids afterwards. Exits 77 (skipped) when no X server can be started.
set -u
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
    echo "Xvfb or openbox is not installed: skipped"
    exit 77
fi

scratch=$(mktemp -d)
xpid=""
wmpid=""
stop() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$scratch"
}
trap stop EXIT

# The server picks a free display number itself and writes it out once it accepts clients.
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/displayfd" \
    >"$scratch/xvfb.log" 2>&1 &
xpid=$!
display=""
read -r -t 20 display <"$scratch/displayfd" || true
if [ -z "$display" ] || ! kill -0 "$xpid" 2>/dev/null; then
    echo "Xvfb did not start: skipped"
    cat "$scratch/xvfb.log"
    exit 77
fi
export DISPLAY=":$display"

# openbox with its own configuration and cache folders, so that nothing of the user's is used.
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wmpid=$!
# Ready once it has announced itself on the root window (bounded wait).
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.025
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "openbox did not start"
    cat "$scratch/openbox.log"
    exit 1
fi

QT_QPA_PLATFORM=xcb "$@"
