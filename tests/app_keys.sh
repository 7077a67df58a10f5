#!/usr/bin/env bash
# The computer keyboard in the real app, pressed as people press (0.2 s), on a bare display and under a
# window manager (openbox). The first press after each box or dialog closes (New tape, Unsaved tape,
# the Save dialog) is a whole note: its peak and length in the captured sound match those of a press
# before any box. A press 0.2 s after the window appears is heard, start after start.
#
# app_keys.sh APP PROBE OUTPUT_FOLDER
# STARTS (default 10) is the number of starts per display.
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"

starts=${STARTS:-10}

# One press of "a" held for 0.2 s; prints the probe's figures for what it sounds like.
press() {
    local from
    from=$(mark)
    hold a 0.2
    waitAudio "$from" 1 || fail "the app's audio stalled"
    "$probe" note "$capture" "$from" "$(mark)"
}
# Whether the press with the figures $1 sounds as the one before any box ($normal) within $2 dB of
# its peak, and at least $3 and at most $4 times its length.
soundsAsNormal() {
    awk -v f="$1" -v n="$normal" -v db="$2" -v shortest="$3" -v longest="$4" 'BEGIN {
        split (f, a, " "); split (n, b, " ") # peak P dBFS, length L s
        exit !(a[2] - b[2] <= db && b[2] - a[2] <= db && a[5] >= shortest * b[5] && a[5] <= longest * b[5])
    }'
}
# The first press after the box or dialog that has just closed, as a user would press it.
expectWholeNote() {
    local figures
    sleep 0.5
    figures=$(press)
    echo "first press after $1: $figures"
    # The release falls slowly: within 6 dB of the peak a 0.2 s press lasts about 0.35 s. A note cut
    # short is the fault looked for; on a busy machine a release can come a little late.
    soundsAsNormal "$figures" 3 0.7 1.5 || fail "the first press after $1 was not a whole note ($figures; before any box: $normal)"
}

# The first press after each box and dialog, against one before any box, on the second program,
# whose note lasts as long as the key is held. The app is closed with that program, for the starts.
pressesAfterBoxes() {
    rm -f "$settings"
    startApp
    click $nextProgram
    sleep 0.5
    normal=$(press)
    echo "$1: a press before any box: $normal"
    recordTake
    clickFor $newTape "New tape" >/dev/null || fail "no \"New tape\" box"
    answer "New tape" Escape
    expectWholeNote "the New tape box ($1)"
    pressClose
    answer "Unsaved tape" Escape
    expectWholeNote "the Unsaved tape box ($1)"
    chooseFile "Save the tape" "Keys $1" $saveTape
    expectWholeNote "the Save dialog ($1)"
    closeApp
}

# Starts the app again and again, presses "a" 0.2 s after its window appears, and kills it. A press is
# heard when it sounds near the level of one before any box, for at least half as long (its start may
# wait for the window's first paint); at most one in ten may go unheard.
pressesAtStart() {
    local heard=0 start figures
    for start in $(seq 1 "$starts"); do
        rm -f "$capture"
        PATH="$home/bin:$PATH" HOME=$home "$app" >"$home/app.log" 2>&1 &
        pid=$!
        local until=$((SECONDS + 60))
        until xdotool search --onlyvisible --pid "$pid" --name '^Q580 Studio$' >/dev/null 2>&1; do
            [ "$SECONDS" -lt "$until" ] && kill -0 "$pid" 2>/dev/null || fail "no window at start $start"
            sleep 0.02
        done
        sleep 0.2
        figures=$(press)
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        pid=""
        echo "start $start: $figures"
        soundsAsNormal "$figures" 6 0.5 2 && heard=$((heard + 1))
    done
    echo "$1: $heard of $starts presses 0.2 s after the window appeared were heard"
    [ "$heard" -ge $((starts - 1)) ] || fail "only $heard of $starts presses at start were heard ($1)"
}

echo "== a bare display"
pressesAfterBoxes "bare display"
pressesAtStart "bare display"

echo "== under openbox"
startOpenbox
pressesAfterBoxes "openbox"
pressesAtStart "openbox"
echo "the first press after every box was a whole note and presses at start were heard, on both displays"
