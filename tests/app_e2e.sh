#!/usr/bin/env bash
# The real app used as a user would: it plays a note from the computer keyboard, records a take on
# track 1 with the mouse and plays it back, saves the tape through the file dialog, answers the tape
# boxes with Return and Escape without losing the tape, and keeps its state when closed. Its sound is
# captured into a file and checked; screenshots of every step stay in the output folder.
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

# Desk positions of what the test clicks.
nextProgram="1089 31"
saveTape="1382 31"
loadTape="1306 31"
newTape="1231 31"
track1Q580="87 384"
track1Arm="103 408"
recKey="73 309"
playKey="141 309"
rewKey="209 309"
stopKey="345 309"

# Plays the note on the "a" key for a second and expects its tone (note 60, middle C, on program 02)
# in the capture, trying once more if the key went astray.
expectNote() {
    for _ in 1 2; do
        focus "$main"
        local from
        from=$(mark)
        hold a 1
        waitAudio "$from" 1.6 || fail "the app's audio stalled"
        "$probe" tone "$capture" "$from" "$(mark)" 261.6 && return 0
    done
    fail "no 261.6 Hz tone after typing a"
}

startApp
"$probe" shot "$out/desk.png" "$deskX" "$deskY" 1440 1000 || fail "no screenshot"
shot started

echo "== quiet until a key is typed"
from=$(mark)
waitAudio "$from" 1 || fail "no audio captured"
"$probe" quiet "$capture" "$from" "$(mark)" 261.6 || fail "a tone before any key was typed"

echo "== a key typed before any click is heard: the window's focus reaches the keyboard"
from=$(mark)
hold a 1
waitAudio "$from" 1.6 || fail "the app's audio stalled"
"$probe" sound "$capture" "$from" "$(mark)" || fail "nothing heard from a key typed before any click"
sleep 1

echo "== program 02 with the mouse, then a on the computer keyboard"
click $nextProgram
expectNote
shot played

echo "== track 1 on the Q580, armed; Rec, a take, Stop"
click $track1Q580
click $track1Arm
click $recKey
sleep 0.5 # no new system focus: the editor hands the keys back to the keyboard after the click
hold a 1.5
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

echo "== New tape answered with Return, then with Escape"
for key in Return Escape; do
    clickFor $newTape "New tape" >/dev/null || fail "no \"New tape\" box"
    answer "New tape" "$key"
done

echo "== Load tape... of another tape answered with Return, then with Escape"
"$probe" maketape "$music/Other.wav" "Other take" || fail "could not write Other.wav"
for key in Return Escape; do
    chooseFile "Load a tape" "Other.wav" $loadTape
    answer "Load tape" "$key"
done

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
"$probe" state "$settings" >"$out/state.txt" || fail "no state in the settings file"
for expected in "program=1" "nq1_input=1" "nq1_arm=0" "sheetTitle=Demo 1"; do
    grep -qx "$expected" "$out/state.txt" || fail "the saved state lacks $expected"
done
echo "the app played, recorded, saved and kept its state"
