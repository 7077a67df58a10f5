#!/usr/bin/env bash
# The real app with a recording that hasn't been saved: the close button and Options > "Reset to
# default state" ask first ("Unsaved tape": Cancel, Return and Escape keep everything, "Save tape…"
# saves through the usual dialog, "Don't save" goes on), and ask nothing on a blank tape or right after
# a save, where New tape asks nothing either. SIGTERM keeps such a recording in a file in the music
# folder, which the next start tells of, once. And an end signal (SIGTERM, SIGHUP, SIGINT in turn) sent
# the moment the window shows, run after run with several copies side by side, always ends the app
# cleanly with its state written. A name being written with the pen when the app ends is kept.
#
# app_unsaved.sh APP PROBE OUTPUT_FOLDER
# SIGNAL_ROUNDS (default 5) and SIGNAL_COPIES (default 2) size the signal runs: rounds of that many
# copies started together; SIGNAL_ONLY=1 runs only those (for long runs on a loaded machine).
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"

# Waits $2 seconds and fails when a window titled $1 showed meanwhile.
noBox() {
    for _ in $(seq 1 $(($2 * 5))); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && fail "a \"$1\" box $3"
        sleep 0.2
    done
    return 0
}
# Options > "Reset to default state", the menu's last item.
resetToDefault() {
    optionsItem 1
    sleep 1
}
# Answers the open "Unsaved tape" box with the keys given: Cancel has the focus, Tab moves to
# "Save tape…", then to "Don't save".
answerUnsaved() {
    local id
    id=$(window "Unsaved tape" 20) || fail "no \"Unsaved tape\" box"
    shot unsaved-box
    focus "$id"
    xdotool key "$@"
    gone "Unsaved tape" 20 || fail "the \"Unsaved tape\" box stayed open after $*"
}
# The close button quits the app: no box comes up. Clicked again when the app is still there after a
# few seconds, as a click can get lost while a box that just closed is going.
closeQuits() {
    for _ in 1 2 3; do
        pressClose
        noBox "Unsaved tape" 1 "$1"
        for _ in $(seq 1 25); do
            kill -0 "$pid" 2>/dev/null || { quits "$1"; return 0; }
            sleep 0.2
        done
    done
    fail "the close button did not quit the app $1"
}
# The program the saved state holds.
savedProgram() {
    "$probe" state "$settings" | sed -n 's/^program=//p'
}

# The questions about a take, and SIGTERM with a take.
questions() {
    echo "== a blank tape: New tape and Reset to default state ask nothing, the close button quits at once"
    startApp
    click $newTape
    noBox "New tape" 2 "on a blank tape"
    click $nextProgram
    resetToDefault
    noBox "Unsaved tape" 2 "on a blank tape"
    closeQuits "on a blank tape"
    [ "$(savedProgram)" = 0 ] || fail "Reset to default state did not reset"

    echo "== a take: the close button asks; Escape and Return keep the app, the tape and the take"
    startApp
    recordTake
    for key in Escape Return; do
        pressClose
        answerUnsaved "$key"
        running "after $key"
    done
    echo "== Reset to default state asks too; Escape keeps everything"
    click $nextProgram
    resetToDefault
    answerUnsaved Escape
    running "after Escape"
    echo "== the take is still there: saved through the dialog; then the close button quits at once"
    chooseFile "Save the tape" "Kept" $saveTape
    sleep 1
    "$probe" tape "$music/Kept.wav" || fail "the take was lost"
    closeQuits "right after a save"
    [ "$(savedProgram)" = 1 ] || fail "the state was not kept"

    echo "== right after a save New tape asks nothing; a new take: Reset asks, \"Don't save\" resets"
    startApp
    recordTake
    chooseFile "Save the tape" "Second" $saveTape
    sleep 1
    "$probe" tape "$music/Second.wav" || fail "no tape file Second.wav"
    click $newTape
    noBox "New tape" 2 "right after a save"
    recordTake
    click $nextProgram
    resetToDefault
    answerUnsaved Tab Tab Return
    running "after the reset"
    sleep 1
    echo "== a take again: the close button asks; \"Save tape…\" saves through the dialog and quits"
    recordTake
    pressClose
    answerUnsaved Tab Return
    chooseFile "Save the tape" "On close" $saveTape
    quits "after saving on close"
    "$probe" tape "$music/On close.wav" || fail "no tape file \"On close.wav\""
    [ "$(savedProgram)" = 0 ] || fail "\"Don't save\" did not reset"

    echo "== a take, the close button, \"Don't save\": the app quits"
    startApp
    recordTake
    pressClose
    answerUnsaved Tab Tab Return
    quits "after Don't save"

    echo "== a named take ended by SIGTERM: kept in the music folder, told of once at the next start"
    startApp
    click $sheetTitle
    xdotool type --delay 30 "Night take"
    xdotool key Return
    click $plate1
    xdotool type --delay 30 "Lead"
    xdotool key Return
    sleep 0.5
    shot named
    recordTake
    kill -TERM "$pid"
    quits "on SIGTERM"
    kept=$(ls "$music"/"Q580 Studio recovered "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]" "[0-9][0-9]-[0-9][0-9]-[0-9][0-9].wav 2>/dev/null)
    [ "$(echo "$kept" | grep -c .)" -eq 1 ] || fail "no single recovered tape in the music folder: $(ls "$music")"
    "$probe" tape "$kept" || fail "the recovered tape holds no take"
    "$probe" loadtape "$kept" | tee "$out/recovered.txt"
    grep -qx "title=Night take" "$out/recovered.txt" || fail "the recovered tape lost its title"
    grep -qx "name1=Lead" "$out/recovered.txt" || fail "the recovered tape lost its track name"
    frames=$(sed -n 's/^frames=//p' "$out/recovered.txt")
    [ "$frames" -ge 12000 ] && [ "$frames" -le 240000 ] || fail "the recovered tape holds $frames frames for a take of about a second"
    "$probe" state "$settings" | grep -qx "sheetTitle=Night take" || fail "the state was not kept on SIGTERM"
    startApp
    answer "Recovered tape" Return
    closeQuits "after the recovery was told of"
    startApp
    noBox "Recovered tape" 3 "at the second start after the recovery"
    closeQuits "on a blank tape"
}
# Names still being written (no Return) when the close button or SIGTERM (as a logout) ends the app
# are kept as Return keeps them: the next start has them.
unreturnedNames() {
    echo "== names written without Return survive the close button and SIGTERM"
    startApp
    click $sheetTitle
    xdotool type --delay 30 "Late title"
    closeQuits "with the pen open"
    startApp
    click $plate2
    xdotool type --delay 30 "Late name"
    kill -TERM "$pid"
    quits "on SIGTERM with the pen open"
    startApp
    closeQuits "after the names"
    "$probe" state "$settings" | grep -qx "sheetTitle=Late title" || fail "the title written without Return was lost"
    "$probe" state "$settings" | grep -qx "trackName2=Late name" || fail "the name written without Return was lost"
}
[ "${SIGNAL_ONLY:-0}" = 1 ] || { questions; unreturnedNames; }

echo "== SIGTERM, SIGHUP or SIGINT the moment the window shows: every run ends cleanly with its state written"
rounds=${SIGNAL_ROUNDS:-5}
copies=${SIGNAL_COPIES:-2}
runs=$out/signal-runs
mkdir -p "$runs"
# Starts the app in the home $1, sends it the signal $2 as soon as its window exists, and says how it
# ended.
signalAtWindow() {
    local runHome=$1 signal=$2 app_pid
    mkdir -p "$runHome"
    HOME=$runHome "$app" >"$runHome/app.log" 2>&1 &
    app_pid=$!
    # Looked for without a pause (each look takes a few milliseconds), for up to a minute.
    local until=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$until" ]; do
        xdotool search --all --pid "$app_pid" --name '^Q580 Studio$' >/dev/null 2>&1 && break
        kill -0 "$app_pid" 2>/dev/null || break
    done
    kill "-$signal" "$app_pid" 2>/dev/null
    for _ in $(seq 1 150); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        kill -9 "$app_pid"
        wait "$app_pid" 2>/dev/null
        echo "did not end within 30 s of SIG$signal" >"$runHome/result"
        return
    fi
    wait "$app_pid"
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "exit status $status on SIG$signal" >"$runHome/result"
    elif ! "$probe" state "$runHome/.config/Q580 Studio.settings" >/dev/null 2>&1; then
        echo "no state written on SIG$signal" >"$runHome/result"
    else
        echo ok >"$runHome/result"
    fi
}
failed=0
signals=(TERM HUP INT)
for round in $(seq 1 "$rounds"); do
    for copy in $(seq 1 "$copies"); do
        signalAtWindow "$runs/$round-$copy" "${signals[$(((round * copies + copy) % 3))]}" &
    done
    wait
    for copy in $(seq 1 "$copies"); do
        result=$(cat "$runs/$round-$copy/result" 2>/dev/null || echo "no result")
        if [ "$result" != ok ]; then
            echo "run $round-$copy: $result"
            tail -n 20 "$runs/$round-$copy/app.log" 2>/dev/null
            failed=$((failed + 1))
        fi
    done
done
[ "$failed" -eq 0 ] || fail "$failed of $((rounds * copies)) runs did not end cleanly with their state on a signal"
echo "$((rounds * copies)) runs, $copies side by side: each ended cleanly on its signal with its state written"
echo "the app asked before losing a take, and only then, and kept it on SIGTERM"
