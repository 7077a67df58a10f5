#!/usr/bin/env bash
# The real app's boxes and dialogs as the keyboard meets them, on a bare display and under a window
# manager (openbox): the "Unsaved tape" box opens with its ring on "Cancel", and Tab moves the ring
# to "Save tape…", then to "Don't save", as screenshots show; Escape keeps everything wherever the
# ring is; Space and Return press the ringed button ("Cancel" keeps, "Save tape…" opens the save
# dialog, "Don't save" lets the app close). The save dialog opens ringed on its "Cancel", which
# Return presses, saving nothing. And the desk beneath a box or dialog that has just
# closed is drawn again at once: a screenshot 200 ms later, the pointer parked away, matches one
# taken after that part of the screen was covered and drawn again.
#
# app_boxes.sh APP PROBE OUTPUT_FOLDER
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"

# The pointer away from every window, where it wakes nothing.
park() {
    xdotool mousemove --sync 1599 1199
}
# Gives the keyboard to the window titled $1, the pointer parked; sets box to the window and boxX,
# boxY, boxWIDTH, boxHEIGHT to where it lies.
toBox() {
    box=$(window "$1" 20) || fail "no \"$1\" window"
    park
    focus "$box"
    eval "$(xdotool getwindowgeometry --shell --prefix box "$box")"
}
# Opens the "Unsaved tape" box with the window's close button.
openUnsaved() {
    pressClose
    toBox "Unsaved tape"
}
# Presses the keys given in the box, then finds the ring in a screenshot of it: sets centre to the
# ring's horizontal middle, from the box's left edge; fails when there is no ring.
ringAfter() {
    local name=$1 picture=$out/ring-$1.png
    shift
    [ $# -gt 0 ] && xdotool key "$@"
    sleep 0.3
    "$probe" shot "$picture" "$boxX" "$boxY" "$boxWIDTH" "$boxHEIGHT" || fail "no screenshot of the box"
    "$probe" ring "$picture" >"$out/ring.txt" || fail "no focus ring in the box ($name): $(cat "$out/ring.txt")"
    echo "ring $name: $(cat "$out/ring.txt")"
    centre=$(awk '{ print $5 + $7 / 2 }' "$out/ring.txt")
}
# The desk, 200 ms after the window titled $1 has gone with the pointer parked, against the desk
# once that part of the screen has been covered and drawn again.
deskRedrawn() {
    local early="$out/$where $1 closed.png" late="$out/$where $1 redrawn.png"
    gone "$1" 20 || fail "the \"$1\" window stayed open"
    sleep 0.2
    "$probe" shot "$early" "$deskX" "$deskY" 1440 1000 || fail "no screenshot"
    "$probe" uncover "$winX" "$winY" "$winW" "$winH" || fail "could not cover the window"
    sleep 1
    "$probe" shot "$late" "$deskX" "$deskY" 1440 1000 || fail "no screenshot"
    # Within a few levels: a face that drew itself again meanwhile can come out a level or two apart
    # (seen once in the tape deck's metal), while a box left drawn differs by far more.
    local differing
    differing=$("$probe" same "$early" "$late" 8) || fail "the closed \"$1\" was still drawn over the desk: $differing"
    echo "the desk 200 ms after \"$1\" closed, by more than 8 levels: $differing; at all: $("$probe" same "$early" "$late")"
}

boxes() {
    where=$1
    echo "== $1: a take, then the close button asks"
    startApp
    recordTake
    openUnsaved
    local cancel save dontSave
    ringAfter "cancel-$1"
    cancel=$centre
    ringAfter "save-$1" Tab
    save=$centre
    ringAfter "dont-save-$1" Tab
    dontSave=$centre
    # Left to right the box shows "Save tape…", "Don't save", "Cancel".
    awk -v c="$cancel" -v s="$save" -v d="$dontSave" 'BEGIN { exit !(s + 20 < d && d + 20 < c) }' \
        || fail "the ring did not go from Cancel to Save tape… to Don't save"
    ringAfter "back-$1" shift+Tab
    [ "$centre" = "$save" ] || fail "Shift+Tab did not take the ring back to Save tape…"

    echo "== $1: Escape with the ring on \"Save tape…\" keeps everything"
    xdotool key Escape
    deskRedrawn "Unsaved tape"
    running "after Escape"

    echo "== $1: Space on \"Cancel\" keeps everything"
    openUnsaved
    xdotool key space
    gone "Unsaved tape" 20 || fail "Space did not press Cancel"
    sleep 0.5
    running "after Space on Cancel"

    echo "== $1: Tab, Space presses \"Save tape…\": the save dialog opens ringed on its Cancel, which Return presses"
    openUnsaved
    xdotool key Tab space
    toBox "Save the tape"
    ringAfter "save-dialog-$1"
    # Its buttons stand at its bottom right, "Cancel" left of "Save".
    awk -v c="$centre" -v w="$boxWIDTH" 'BEGIN { exit !(c > w / 2 && c < w - 60) }' \
        || fail "the save dialog's ring is not on Cancel"
    xdotool key Return
    deskRedrawn "Save the tape"
    running "after Return on the save dialog's Cancel"
    [ -z "$(ls "$music" 2>/dev/null)" ] || fail "Return on Cancel saved: $(ls "$music")"

    echo "== $1: Tab, Tab, Return presses \"Don't save\": the app closes"
    openUnsaved
    xdotool key Tab Tab Return
    quits "after Tab, Tab, Return"
}

boxes bare
startOpenbox
boxes openbox
echo "the keys did what the ring showed, and no closed box or dialog stayed drawn, with and without a window manager"
