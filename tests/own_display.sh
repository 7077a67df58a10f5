#!/usr/bin/env bash
# Runs a command on a virtual display of its own, even under another display: the app tests run side
# by side and find windows by title, so no other test's window may share their screen. The X server
# picks a free display number itself, so tests started at the same moment never race for one.
#
# own_display.sh COMMAND [ARGUMENTS...]
set -u
scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -noreset -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    echo "the virtual display did not start"
    cat "$scratch/xvfb.log"
    exit 1
fi
DISPLAY=:$(head -n 1 "$scratch/display") "$@"
