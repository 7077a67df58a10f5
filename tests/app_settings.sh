#!/usr/bin/env bash
# Starts the real app with each kind of damaged or hostile settings file in a scratch home: the app
# must come up with its window, keep the file aside as "Q580 Studio.settings.refused", say so in one
# message box (closed here), and write its state when asked to end by SIGTERM or SIGHUP.
set -u
app=$1
closer=$2
probe=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAILED ($1): $2"
    [ -f "$3/app.log" ] && tail -n 20 "$3/app.log"
    failures=$((failures + 1))
}

# Waits up to 60 s for the app's main window; true when it is there.
main_window() {
    for _ in $(seq 1 300); do
        xdotool search --name '^Q580 Studio$' >/dev/null 2>&1 && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# Sends the signal and waits up to 20 s for a clean exit; true when the app exited with status 0.
end_with() {
    kill "-$1" "$2"
    for _ in $(seq 1 100); do
        kill -0 "$2" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$2" 2>/dev/null; then
        kill -9 "$2"
        wait "$2" 2>/dev/null
        return 1
    fi
    wait "$2"
}

# kind of settings file ("none" for a first start), and the signal that ends the app
run_case() {
    local kind=$1 signal=$2
    local home=$scratch/$kind
    local settings="$home/.config/Q580 Studio.settings"
    mkdir -p "$home/.config"
    local closer_pid=""
    if [ "$kind" != none ]; then
        "$probe" badsettings "$kind" "$settings" || { fail "$kind" "could not write the settings file" "$home"; return; }
        cp "$settings" "$home/original"
        # The one message box: waited for and closed, as a user would.
        "$closer" "Settings" 60 >/dev/null &
        closer_pid=$!
        sleep 0.5
    fi
    HOME=$home "$app" >"$home/app.log" 2>&1 &
    local pid=$!
    if ! main_window "$pid"; then
        fail "$kind" "the app did not come up" "$home"
        kill -9 "$pid" 2>/dev/null
        return
    fi
    if [ -n "$closer_pid" ]; then
        wait "$closer_pid" || fail "$kind" "no message box said the settings were not used" "$home"
        cmp -s "$home/original" "$settings.refused" || fail "$kind" "the file was not kept aside as it was" "$home"
    fi
    kill -0 "$pid" 2>/dev/null || { fail "$kind" "the app did not keep running" "$home"; return; }
    end_with "$signal" "$pid" || { fail "$kind" "the app did not end cleanly on SIG$signal" "$home"; return; }
    "$probe" state "$settings" >/dev/null || { fail "$kind" "no state written on SIG$signal" "$home"; return; }
    echo "$kind: the app came up, ended on SIG$signal and wrote its state"
}

run_case none TERM
run_case entity-state TERM
run_case hanging-state HUP
run_case entity-key TERM
run_case nested HUP
run_case instruction TERM
run_case cut HUP
[ "$failures" -eq 0 ] || exit 1
echo "the app came up with every damaged settings file, kept it aside and wrote its state on SIGTERM and SIGHUP"
