#!/usr/bin/env bash
# The real app's Options > "Save current state…" and "Load a saved state…", with a take on the tape
# that hasn't been saved. /dev/zero, a FIFO and a file of 2 GB typed into the load dialog are each
# refused within a second with a box saying why: the app goes on with its memory as it was, the take
# and the remembered last state file untouched. A state the app saved loads, and the take is saved.
#
# app_statefile.sh APP PROBE OUTPUT_FOLDER
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"

loadTitle="Load a saved state"
saveTitle="Save current state"

# The app's resident memory in kB.
memory() {
    sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"
}
now() {
    date +%s%N
}
# The remembered last state file, as the settings file on disk holds it.
lastStateFile() {
    sed -n 's/.*<VALUE name="lastStateFile" val="\([^"]*\)".*/\1/p' "$settings"
}
# Picks the Options menu's item titled $1, $2 places up from its end, and types the file name $3 into
# the dialog that opens, up to its last Return; prints the dialog's id, or fails when none opens.
stateDialog() {
    local id
    optionsItem "$2" >&2
    id=$(window "$1" 20) || return 1
    typeFileName "$id" "$3" >&2
    echo "$id"
}
# The window titled $1 other than the window $2 (the dialog of the same title), looked for without a
# pause for up to $3 seconds; prints its id.
otherWindow() {
    local until=$(($(now) + $3 * 1000000000)) id
    while [ "$(now)" -lt "$until" ]; do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            [ "$id" != "$2" ] && { echo "$id"; return 0; }
        done
    done
    return 1
}

startApp

echo "== a state saved with the second program, then the program moved on and a take recorded"
click $nextProgram
stateDialog "$saveTitle" 3 "$home/good.state" >/dev/null || fail "no \"$saveTitle\" dialog"
xdotool key Return
gone "$saveTitle" 20 || fail "the \"$saveTitle\" dialog stayed open"
sleep 1
[ -s "$home/good.state" ] || fail "the state was not saved"
click $nextProgram
recordTake
mkfifo "$home/fifo.state"
truncate -s 2G "$home/big.state"
sleep 4 # the settings are written 3 s after a change: lastStateFile is on disk
[ "$(lastStateFile)" = "$home/good.state" ] || fail "the saved state file was not remembered: $(lastStateFile)"

before=$(memory)
for file in /dev/zero "$home/fifo.state" "$home/big.state"; do
    echo "== $file in the load dialog: refused with a box, the app going on"
    dialog=$(stateDialog "$loadTitle" 2 "$file") || fail "no \"$loadTitle\" dialog"
    started=$(now)
    xdotool key Return
    box=$(otherWindow "$loadTitle" "$dialog" 10) || fail "no box about $file"
    ms=$((($(now) - started) / 1000000))
    echo "the box came $ms ms after the Return"
    running "on $file"
    shot "$(basename "$file")"
    [ "$ms" -le 1000 ] || fail "$file was refused after $ms ms"
    focus "$box"
    xdotool key Return
    gone "$loadTitle" 20 || fail "the box about $file stayed open"
done
after=$(memory)
echo "resident memory: $before kB before the three files, $after kB after"
[ "$after" -le $((before + 51200)) ] || fail "the app grew by $((after - before)) kB"
sleep 4
[ "$(lastStateFile)" = "$home/good.state" ] || fail "a refused file was remembered as the last state file: $(lastStateFile)"

echo "== the saved state loads without a box; the take is still there and is saved"
stateDialog "$loadTitle" 2 "$home/good.state" >/dev/null || fail "no \"$loadTitle\" dialog"
xdotool key Return
gone "$loadTitle" 20 || fail "the \"$loadTitle\" dialog stayed open"
sleep 1
xdotool search --onlyvisible --name "^$loadTitle\$" >/dev/null 2>&1 && fail "a box came up for the saved state"
chooseFile "Save the tape" "Kept" $saveTape
sleep 1
"$probe" tape "$music/Kept.wav" || fail "the take was lost"
closeApp
[ "$("$probe" state "$settings" | sed -n 's/^program=//p')" = 1 ] || fail "the saved state was not loaded"
echo "the three files were refused at once with a box, and the app kept its take, its memory and its last state file"
