#!/usr/bin/env bash
# The real app used as a user would, under a virtual display, its sound going through ALSA's default
# device into a WAV file paced at real time: it plays a note from the computer keyboard, records a take
# on track 1 with the mouse and plays it back, saves the tape through the file dialog, answers the tape
# boxes with Return and Escape without losing the tape, and keeps its state when closed. Screenshots of
# every step go into the output folder.
#
# app_e2e.sh APP PROBE OUTPUT_FOLDER
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
for tool in xdotool pv; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
home=$(mktemp -d)
capture=$out/capture.wav
music=$home/Music
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

# 44100 Hz, two channels of 32 bits: 352800 bytes make one second, so the pipe paces the app's
# audio thread like a sound card would.
bytesPerSecond=352800
cat >"$home/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "|pv -qL $bytesPerSecond > '$capture'"
    format "wav"
}
EOF
# The framework uses zenity or kdialog for its file dialogs when it finds them; the test drives its
# own dialog, so the app is told they are not there.
mkdir -p "$home/bin"
cat >"$home/bin/which" <<'EOF'
#!/bin/sh
case "$1" in zenity|kdialog) exit 1 ;; esac
exec /usr/bin/which "$@"
EOF
chmod +x "$home/bin/which"

step=0
shot() {
    step=$((step + 1))
    "$probe" shot "$out/$(printf '%02d' $step)-$1.png" >/dev/null 2>&1
}
fail() {
    echo "FAILED: $*"
    shot failure
    echo "--- app output"
    cat "$home/app.log" 2>/dev/null
    exit 1
}
# Bytes of audio captured so far: the capture's clock.
mark() {
    stat -c %s "$capture" 2>/dev/null || echo 0
}
# The id of the visible window with exactly this title, waiting up to $2 seconds for it.
window() {
    local id=""
    for _ in $(seq 1 $(($2 * 5))); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
gone() {
    for _ in $(seq 1 $(($2 * 5))); do
        [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    return 1
}
focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    sleep 0.3 # the editor's timer hands the focus to the keyboard within a tick
}
# A click at a point of the design desk (1440 x 1000 units, shown at one pixel per unit).
click() {
    xdotool mousemove --sync $((deskX + $1)) $((deskY + $2))
    sleep 0.1
    xdotool click 1
    sleep 0.3
}
hold() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
# Answers the box or dialog titled $1 with the key $2 and waits for it to close.
answer() {
    local id
    id=$(window "$1" 20) || fail "no \"$1\" box"
    shot "$(echo "$1" | tr ' ' '-')"
    focus "$id"
    xdotool key --window "$id" "$2"
    gone "$1" 20 || fail "the \"$1\" box stayed open after $2"
}
# Types a file name into the file dialog titled $1.
chooseFile() {
    local id
    id=$(window "$1" 20) || fail "no \"$1\" dialog"
    focus "$id"
    shot "$(echo "$1" | tr ' ' '-')"
    xdotool key --window "$id" ctrl+a
    xdotool type --window "$id" --delay 30 "$2"
    sleep 0.2
    xdotool key --window "$id" Return
    gone "$1" 20 || fail "the \"$1\" dialog stayed open"
}
# Plays the note on the "a" key for a second and expects its tone (note 60 on program 02) in the
# capture, trying once more if the key went astray.
expectNote() {
    for _ in 1 2; do
        focus "$main"
        local from
        from=$(mark)
        hold a 1
        sleep 0.6
        "$probe" tone "$capture" "$from" "$(mark)" 261.6 && return 0
    done
    fail "no 261.6 Hz tone after typing a"
}

PATH="$home/bin:$PATH" HOME=$home "$app" >"$home/app.log" 2>&1 &
pid=$!
main=$(window "Q580 Studio" 60) || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$main")"
winX=$X winY=$Y winW=$WIDTH winH=$HEIGHT
# The window's frame: a border all round and the title bar above the editor (1440 x 1000 here).
border=$(((winW - 1440) / 2))
deskX=$((winX + border))
deskY=$((winY + winH - border - 1000))
[ "$border" -ge 0 ] && [ $((deskY - winY)) -gt "$border" ] || fail "unexpected window size ${winW}x${winH}"
sleep 2
focus "$main"
"$probe" shot "$out/desk.png" "$deskX" "$deskY" 1440 1000 || fail "no screenshot"
shot started

echo "== quiet until a key is typed"
from=$(mark)
sleep 1
"$probe" quiet "$capture" "$from" "$(mark)" 261.6 || fail "a tone before any key was typed"
[ "$(mark)" -gt 0 ] || fail "no audio captured"

echo "== program 02 with the mouse, then a on the computer keyboard"
click 1089 31
expectNote
shot played

echo "== track 1 on the Q580, armed; Rec, a take, Stop"
click 87 384
click 103 408
click 73 309
sleep 0.5
focus "$main"
hold a 1.5
sleep 0.5
click 345 309
shot recorded

echo "== disarmed, rewound, Play: the take is heard again"
click 103 408
click 209 309
sleep 3
from=$(mark)
click 141 309
sleep 3
to=$(mark)
click 345 309
sleep 0.6
"$probe" tone "$capture" "$from" "$to" 261.6 || fail "the take was not heard on playback"
shot played-back

echo "== Save tape... as \"Take\": a tape file \"Take.wav\" in the new music folder"
click 1382 31
chooseFile "Save the tape" "Take"
sleep 1
"$probe" tape "$music/Take.wav" || fail "no tape file Take.wav"
saved=$(stat -c %Y.%s "$music/Take.wav")

echo "== Save tape... as \"Take\" again: asked about Take.wav; Return keeps the file"
sleep 1.1
click 1382 31
chooseFile "Save the tape" "Take"
answer "Save tape" Return
[ "$(stat -c %Y.%s "$music/Take.wav")" = "$saved" ] || fail "Take.wav was replaced"

echo "== New tape answered with Return, then with Escape"
click 1231 31
answer "New tape" Return
click 1231 31
answer "New tape" Escape

echo "== Load tape... of another tape answered with Return, then with Escape"
"$probe" maketape "$music/Other.wav" "Other take" || fail "could not write Other.wav"
for key in Return Escape; do
    click 1306 31
    chooseFile "Load a tape" "Other.wav"
    answer "Load tape" "$key"
done

echo "== the take is still on the tape"
click 1382 31
chooseFile "Save the tape" "After"
sleep 1
"$probe" tape "$music/After.wav" | tee "$out/after.txt" || fail "the tape was lost"
grep -q 'title "Demo 1"' "$out/after.txt" || fail "the sheet changed"

echo "== closed with the window's close button"
focus "$main"
shot before-close
xdotool mousemove --sync $((winX + winW - border - 16)) $((winY + border + 13))
sleep 0.1
xdotool click 1
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "the app did not quit"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the app exited with status $status"
settings="$home/.config/Q580 Studio.settings"
"$probe" state "$settings" >"$out/state.txt" || fail "no state in the settings file"
for expected in "program=1" "nq1_input=1" "nq1_arm=0" "sheetTitle=Demo 1"; do
    grep -qx "$expected" "$out/state.txt" || fail "the saved state lacks $expected"
done
echo "the app played, recorded, saved and kept its state"
