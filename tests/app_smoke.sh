#!/usr/bin/env bash
# Starts the built app as a user would, waits for its window, closes it and expects a clean exit.
set -u
app=$1
closer=$2
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$closer" "Q580 Studio" 60 &
closerPid=$!
sleep 0.5
HOME=$home "$app" >"$home/app.log" 2>&1 &
pid=$!
if ! wait "$closerPid"; then
    kill "$pid" 2>/dev/null
    cat "$home/app.log"
    exit 1
fi
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the app did not quit after its window was closed"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the app exited with status $status"
    cat "$home/app.log"
    exit 1
fi
if [ ! -f "$home/.config/Q580 Studio.settings" ]; then
    echo "the app wrote no settings file"
    exit 1
fi
echo "the app opened its window and quit cleanly"
