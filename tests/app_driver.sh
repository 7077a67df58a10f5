# Drives the real app as a user would, under a virtual display; sourced by the end-to-end test and by
# the CPU figures (bench/app_cpu.sh). Set app, probe and out (a folder for the capture and the
# screenshots), then call startApp. The app's sound goes through ALSA's default device into
# $out/capture.wav, paced at real time. Clicks are given in design-desk units: on the 1600 x 1200
# virtual screen the window shows the desk at one pixel per unit.
for tool in xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; exit 1; }
done

# Desk positions of what the tests click.
nextProgram="1089 31"
saveTape="1382 31"
loadTape="1306 31"
newTape="1231 31"
track1Q580="87 384"
plate1="101 621"
plate2="219 621"
plate3="337 621"
plate4="455 621"
hatch="506 248"
wood="653 400"
track1Arm="103 408"
recKey="73 309"
playKey="141 309"
rewKey="209 309"
stopKey="345 309"
sheetTitle="1344 422"

rm -rf "$out"
mkdir -p "$out"
home=$(mktemp -d)
capture=$out/capture.wav
music=$home/Music
settings="$home/.config/Q580 Studio.settings"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

# 44100 Hz, two channels of 32 bits: 352800 bytes make one second, so the probe's pace paces the
# app's audio thread like a sound card. The samples are turned into 32-bit integers on the way: the
# file's header says integers whatever the app sends, and the app would send floats.
bytesPerSecond=352800
cat >"$home/.asoundrc" <<ASOUNDRC
pcm.!default {
    type plug
    slave { pcm "capture" format S32_LE }
}
pcm.capture {
    type file
    slave.pcm "null"
    file "|'$probe' pace $bytesPerSecond '$capture'"
    format "wav"
}
ASOUNDRC
# The framework uses zenity or kdialog for its file dialogs when it finds them; the app is told they
# are not there, so that its own dialog (which xdotool can type into) comes up on every machine.
mkdir -p "$home/bin"
cat >"$home/bin/which" <<'WHICH'
#!/bin/sh
case "$1" in zenity|kdialog) exit 1 ;; esac
exec /usr/bin/which "$@"
WHICH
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
# Waits until the capture holds $2 seconds of audio past the byte offset $1: on a busy machine the
# app's audio runs behind the clock.
waitAudio() {
    local until
    until=$(awk -v from="$1" -v s="$2" -v rate="$bytesPerSecond" 'BEGIN { printf "%d", from + s * rate }')
    for _ in $(seq 1 100); do
        [ "$(mark)" -ge "$until" ] && return 0
        sleep 0.1
    done
    return 1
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
# Gives the window the system focus (an X server without a window manager gives none by itself).
focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    sleep 0.5 # the editor's timer hands the focus to the keyboard within a tick
}
click() {
    # Moving onto the spot from beside it, so the app sees the pointer arrive before the press.
    xdotool mousemove --sync $((deskX + $1 - 3)) $((deskY + $2 - 3))
    xdotool mousemove --sync $((deskX + $1)) $((deskY + $2))
    sleep 0.1
    xdotool click 1
    sleep 0.3
}
# Clicks the desk at ($1, $2) until the window titled $3 opens (a click can get lost while the app
# is busy closing a dialog) and prints its id.
clickFor() {
    local id
    for _ in 1 2 3; do
        click "$1" "$2" >&2
        id=$(window "$3" 10) && { echo "$id"; return 0; }
        echo "no \"$3\" yet: clicking again" >&2
    done
    return 1
}
# The part of the desk at ($1, $2), $3 x $4 units, into the picture $5.
deskShot() {
    "$probe" shot "$5" $((deskX + $1)) $((deskY + $2)) "$3" "$4" >/dev/null 2>&1
}
# Waits up to $6 seconds for the part of the desk at ($1, $2), $3 x $4 units, to be drawn otherwise
# than in the picture $5.
awaitChange() {
    for _ in $(seq 1 $(($6 * 5))); do
        deskShot "$1" "$2" "$3" "$4" "$out/.now.png"
        "$probe" same "$5" "$out/.now.png" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}
# Clicks the desk at ($1, $2) until the part of the desk at ($3, $4), $5 x $6 units, is drawn
# otherwise (a lamp lit, a text changed): a click can get lost on a busy machine while the window is
# still settling. Waits two seconds for each click to show before clicking again, three clicks at most.
clickUntilShown() {
    deskShot "$3" "$4" "$5" "$6" "$out/.before.png"
    for _ in 1 2 3; do
        click "$1" "$2"
        awaitChange "$3" "$4" "$5" "$6" "$out/.before.png" 2 && return 0
    done
    return 1
}
hold() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
running() {
    kill -0 "$pid" 2>/dev/null || fail "the app quit $1"
}
# Starts a window manager (openbox) on the display, as on a desktop, for the rest of the script.
startOpenbox() {
    command -v openbox >/dev/null || fail "openbox is missing (scripts/deps installs it)"
    openbox --sm-disable >"$out/openbox.log" 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null; cleanup' EXIT
    sleep 1
}
# A second's take on track 1, from the computer keyboard through the Q580.
recordTake() {
    click $track1Q580
    click $track1Arm
    click $recKey
    sleep 0.5
    hold a 1
    sleep 0.3
    click $stopKey
    click $track1Arm
}
# Picks the item $1 places up from the end of the Options menu with the keyboard: Up reaches the last
# item whether the menu came up with its first item under the pointer or with none.
optionsItem() {
    focus "$main"
    local titleBar=$((deskY - winY - border))
    xdotool mousemove --sync $((winX + 38)) $((winY + 6 + (titleBar - 8) / 2))
    sleep 0.1
    xdotool click 1
    sleep 0.5
    xdotool key --delay 100 $(printf 'Up %.0s' $(seq 1 "$1"))
    sleep 0.2
    shot options-menu
    xdotool key Return
}
# Answers the box titled $1 with the key $2 and waits for it to close.
answer() {
    local id
    id=$(window "$1" 20) || fail "no \"$1\" box"
    shot "$(echo "$1" | tr ' ' '-')"
    focus "$id"
    xdotool key "$2"
    gone "$1" 20 || fail "the \"$1\" box stayed open after $2"
}
# Types the file name $2 into the open file dialog with the window id $1, up to its confirming Return.
# A name with a folder in it takes a Return first, which opens that folder with the name in the box.
typeFileName() {
    focus "$1"
    eval "$(xdotool getwindowgeometry --shell --prefix dialog "$1")"
    # The dialog's file name box, 64 pixels above its bottom edge, takes the keys once clicked.
    xdotool mousemove --sync $((dialogX + dialogWIDTH / 2)) $((dialogY + dialogHEIGHT - 64))
    sleep 0.1
    xdotool click 1
    sleep 0.2
    xdotool key ctrl+a
    xdotool type --delay 30 "$2"
    case "$2" in */*) xdotool key Return; sleep 0.5 ;; esac
}
# Opens the file dialog titled $1 with the desk button at ($3, $4), types the file name $2 into it
# and confirms it with Return.
chooseFile() {
    local id
    id=$(clickFor "$3" "$4" "$1") || fail "no \"$1\" dialog"
    typeFileName "$id" "$2"
    shot "$(echo "$1" | tr ' ' '-')"
    xdotool key Return
    gone "$1" 20 || fail "the \"$1\" dialog stayed open"
}
# Starts the app with a fresh home folder and finds where the desk lies on the screen.
startApp() {
    PATH="$home/bin:$PATH" HOME=$home "$app" >"$home/app.log" 2>&1 &
    pid=$!
    main=$(window "Q580 Studio" 60) || fail "no window"
    findDesk "$main"
    sleep 2
    focus "$main"
}
# Finds where the desk of the app's window $1 lies on the screen, for the clicks.
findDesk() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    winX=$X winY=$Y winW=$WIDTH winH=$HEIGHT
    # The window's frame: a border all round, and the title bar above the editor (1440 x 1000).
    border=$(((winW - 1440) / 2))
    deskX=$((winX + border))
    deskY=$((winY + winH - border - 1000))
    [ "$border" -ge 0 ] && [ $((deskY - winY)) -gt "$border" ] || fail "unexpected window size ${winW}x${winH}"
}
# The window's close button, without waiting for anything.
pressClose() {
    focus "$main"
    xdotool mousemove --sync $((winX + winW - border - 16)) $((winY + border + 13))
    sleep 0.1
    xdotool click 1
    sleep 0.3
}
# Closes the window with the close button of its title bar and waits for the app to quit.
closeApp() {
    xdotool mousemove --sync $((winX + winW - border - 16)) $((winY + border + 13))
    sleep 0.1
    xdotool click 1
    quits
}
# Waits up to 20 s for the app to end, which it must do with status 0; $1 says after what.
quits() {
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "the app did not quit${1:+ $1}"
    wait "$pid"
    local status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "the app exited with status $status${1:+ $1}"
}
