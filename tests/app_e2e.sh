#!/usr/bin/env bash
# The real app used as a user would: it plays a note from the computer keyboard, names tracks with
# the pen and lets go of the keyboard when the user clicks away, records a take on track 1 with the
# mouse and plays it back, saves the tape through the file dialog, answers the tape boxes with Return
# and Escape without losing the tape, and keeps its state when closed. Then it starts again in the
# same home under a window manager (openbox), as on a desktop, and plays and names again. Keys are
# pressed briefly (0.3 s, shorter than the key-repeat delay), so a lost press cannot be made up by a
# repeated one. Its sound is captured into a file and checked; screenshots of every step stay in the
# output folder.
#
# app_e2e.sh APP PROBE OUTPUT_FOLDER
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"

# One short press of a key, as a user types: released before the key would repeat.
tap() {
    hold "$1" 0.3
}
# One short press of the "a" key, with the window focused or not as it is: its tone (note 60, middle
# C, on program 02) is in the capture. No second try: a lost press is a fault.
expectNote() {
    local from
    from=$(mark)
    tap a
    waitAudio "$from" 1.2 || fail "the app's audio stalled"
    "$probe" tone "$capture" "$from" "$(mark)" 261.6 || fail "no 261.6 Hz tone after one press of a ($1)"
}
# Names a track with the pen: clicks its plate at ($1, $2), types $3, then clicks at ($4, $5), which
# commits the name as Return would; the next key plays a note.
nameTrack() {
    click "$1" "$2"
    xdotool type --delay 60 "$3"
    sleep 0.2
    shot "writing-$3"
    click "$4" "$5"
    sleep 0.2
    expectNote "after naming a track \"$3\" and clicking away"
}
# Names a track, then clicks the service hatch: the pen commits before the inspection panel opens, so
# what is typed with the panel open goes nowhere near the name and the note keys play. The hatch shuts
# again with a second click.
nameTrackThenOpenHatch() {
    click "$1" "$2"
    xdotool type --delay 60 "$3"
    sleep 0.2
    click $hatch
    sleep 0.2
    shot "hatch-after-$3"
    xdotool type --delay 60 "den" # would end in the name if the pen were still open
    expectNote "with the hatch opened after naming a track \"$3\""
    click $hatch
}
# The saved state holds exactly these track names.
expectNames() {
    "$probe" state "$settings" >"$out/state.txt" || fail "no state in the settings file"
    for expected in "$@"; do
        grep -qx "$expected" "$out/state.txt" || { grep trackName "$out/state.txt"; fail "the saved state lacks $expected"; }
    done
}

startApp
"$probe" shot "$out/desk.png" "$deskX" "$deskY" 1440 1000 || fail "no screenshot"
shot started

echo "== quiet until a key is typed"
from=$(mark)
waitAudio "$from" 1 || fail "no audio captured"
"$probe" quiet "$capture" "$from" "$(mark)" 261.6 || fail "a tone before any key was typed"

echo "== one short press before any click is heard: the window's focus reaches the keyboard"
from=$(mark)
tap a
waitAudio "$from" 1.2 || fail "the app's audio stalled"
"$probe" sound "$capture" "$from" "$(mark)" || fail "nothing heard from the first press of a, before any click"
sleep 1

echo "== program 02 with the mouse, then a on the computer keyboard"
click $nextProgram
expectNote "after a click on >"
shot played

echo "== the pen: a name, then a click on the bare desk commits it and a plays"
nameTrack $plate1 "Bass" $wood
echo "== the pen: a name, then a click on the hatch commits it before the panel opens"
nameTrackThenOpenHatch $plate2 "Hid"

echo "== track 1 on the Q580, armed; Rec, a take, Stop"
click $track1Q580
click $track1Arm
click $recKey
sleep 0.5 # no new system focus: the editor hands the keys back to the keyboard after the click
hold a 1.5 # a take, held
sleep 0.5
click $stopKey
shot recorded

echo "== disarmed, rewound, Play: the take is heard again"
click $track1Arm
click $rewKey
sleep 3
from=$(mark)
click $playKey
waitAudio "$from" 3 || fail "the app's audio stalled"
to=$(mark)
click $stopKey
"$probe" tone "$capture" "$from" "$to" 261.6 || fail "the take was not heard on playback"
shot played-back

echo "== the take is not saved yet: New tape answered with Return, then with Escape"
for key in Return Escape; do
    clickFor $newTape "New tape" >/dev/null || fail "no \"New tape\" box"
    answer "New tape" "$key"
done

echo "== Load tape... of another tape answered with Return, then with Escape"
mkdir -p "$music"
"$probe" maketape "$music/Other.wav" "Other take" || fail "could not write Other.wav"
for key in Return Escape; do
    chooseFile "Load a tape" "Other.wav" $loadTape
    answer "Load tape" "$key"
done

echo "== Save tape... as \"Take\": a tape file \"Take.wav\" in the new music folder"
chooseFile "Save the tape" "Take" $saveTape
sleep 1
"$probe" tape "$music/Take.wav" || fail "no tape file Take.wav"
saved=$(stat -c %Y.%s "$music/Take.wav")

echo "== Save tape... as \"Take\" again: asked about Take.wav; Return keeps the file"
sleep 1.1
chooseFile "Save the tape" "Take" $saveTape
answer "Save tape" Return
[ "$(stat -c %Y.%s "$music/Take.wav")" = "$saved" ] || fail "Take.wav was replaced"

echo "== the take is still on the tape"
chooseFile "Save the tape" "After" $saveTape
sleep 1
"$probe" tape "$music/After.wav" | tee "$out/after.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "the tape was lost"
grep -q 'title "Demo 1"' "$out/after.txt" || fail "the sheet changed"

echo "== closed with the window's close button; the settings keep the state"
focus "$main"
shot before-close
closeApp
expectNames "program=1" "nq1_input=1" "nq1_arm=0" "sheetTitle=Demo 1" "trackName1=Bass" "trackName2=Hid"

echo "== started again in the same home, under a window manager"
startOpenbox
cp "$settings" "$out/first.settings"
startApp
shot started-under-openbox
echo "== under openbox: one short press after a fresh start is heard"
expectNote "after a fresh start under openbox"
echo "== under openbox: the pen commits on a click on the desk and on the hatch"
nameTrack $plate3 "Keys" $wood
nameTrackThenOpenHatch $plate4 "Hid"
focus "$main"
closeApp
expectNames "program=1" "trackName1=Bass" "trackName2=Hid" "trackName3=Keys" "trackName4=Hid"
echo "the app played, named, recorded, saved and kept its state, with and without a window manager"
