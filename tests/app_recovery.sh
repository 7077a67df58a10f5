#!/usr/bin/env bash
# The real app keeping takes that haven't been saved when it is ended. Two copies on one home, each
# with such a take, ended by one SIGTERM each at the same instant (as at a logout), round after round:
# both takes are kept, each in a file of its own, and the next start tells of both, a "Recovered
# tape" box each. A settings file that still holds the one recovered tape of the older settings key is
# told of once. And with the home's disk full (a small disk of the app's own, in a mount namespace),
# the take goes to the temporary folder, the standard error says so, and the next start tells where.
#
# app_recovery.sh APP PROBE OUTPUT_FOLDER
# RECOVERY_ROUNDS (default 10): the rounds of two copies.
set -u
app=$1
probe=$2
out=$3
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/own_display.sh" "$0" "$@"
fi
. "$(dirname "$0")/app_driver.sh"

# Places of this test's own, so that no other test's start takes its notes.
export TMPDIR=$home/tmp XDG_RUNTIME_DIR=$home/run
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
copies=()
trap 'for p in "${copies[@]}"; do kill -9 "$p" 2>/dev/null; done; cleanup' EXIT

recovered() {
    ls "$1"/"Q580 Studio recovered "*.wav 2>/dev/null | grep -c .
}
# Starts copy $1 of the app in the home, its output in $out/$1.log; sets copyPid.
startCopy() {
    PATH="$home/bin:$PATH" HOME=$home "$app" >"$out/$1.log" 2>&1 &
    copyPid=$!
    copies+=("$copyPid")
}
# The window of the copy $1 once it shows, waiting up to a minute.
windowOf() {
    local id
    for _ in $(seq 1 300); do
        id=$(xdotool search --onlyvisible --all --pid "$1" --name '^Q580 Studio$' 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
# Starts copy $1 and waits for its window.
startShown() {
    startCopy "$1"
    windowOf "$copyPid" >/dev/null || fail "copy $1 showed no window"
}
# Waits until exactly $1 "Recovered tape" boxes are open (counted twice, a second apart, so that
# none is still to come) and answers each with Return.
tellsOf() {
    local boxes count=-1
    for _ in $(seq 1 100); do
        count=$(xdotool search --onlyvisible --name '^Recovered tape$' 2>/dev/null | grep -c .)
        [ "$count" -ge "$1" ] && break
        sleep 0.2
    done
    sleep 0.5
    boxes=$(xdotool search --onlyvisible --name '^Recovered tape$' 2>/dev/null)
    count=$(echo "$boxes" | grep -c .)
    [ "$count" -eq "$1" ] || fail "$count \"Recovered tape\" boxes where $1 were due"
    for box in $boxes; do
        xdotool windowraise "$box"
    done
    [ "$1" -gt 0 ] && shot recovered-boxes
    for box in $boxes; do
        focus "$box"
        xdotool key Return
    done
    gone "Recovered tape" 20 || fail "a \"Recovered tape\" box stayed open"
}
# A take on the tape of the app's window $1 that hasn't been saved: track 1 armed and recording. The
# window is raised for the clicks (an X server without a window manager gives clicks to the window on
# top).
startTake() {
    xdotool windowraise "$1"
    findDesk "$1"
    # The two windows lie one over the other: the raised one draws itself over the other's picture
    # first, or the picture the clicks are checked against would be the other's.
    sleep 0.5
    # Each click is seen to take (the track's lamp, the cassette's "Record"): a copy still settling
    # can lose one, and the round would then have one take too few.
    clickUntilShown $track1Arm 66 398 60 20 || fail "track 1 did not arm"
    # The cassette's "recorded to", once the tape holds something: a copy whose sound has not
    # started yet records nothing.
    deskShot 242 250 130 20 "$out/.recorded.png"
    clickUntilShown $recKey 42 250 200 20 || fail "the tape did not start recording"
    awaitChange 242 250 130 20 "$out/.recorded.png" 20 || fail "the tape recorded nothing"
}
# A tape the studio loads, with something recorded on it.
holdsATake() {
    local frames
    frames=$("$probe" loadtape "$1" 2>/dev/null | sed -n 's/^frames=//p')
    [ "${frames:-0}" -gt 0 ]
}
# Waits for the copy $1 to end, which it must do with status 0.
ends() {
    pid=$1
    quits "(a copy, on SIGTERM)"
}
# Ends the copy last started with SIGTERM.
endCopy() {
    kill -TERM "$copyPid"
    ends "$copyPid"
}

rounds=${RECOVERY_ROUNDS:-10}
echo "== $rounds rounds: two copies, each with a take, ended by one SIGTERM each at the same instant"
longest=0
for round in $(seq 1 "$rounds"); do
    # From the studio's defaults, so that the click arms track 1 (the state the round before wrote
    # has it armed).
    rm -f "$settings"
    startCopy "$round-a"
    a=$copyPid
    startCopy "$round-b"
    b=$copyPid
    aWindow=$(windowOf "$a") || fail "copy $round-a showed no window"
    bWindow=$(windowOf "$b") || fail "copy $round-b showed no window"
    # The two takes of the round before, told of by these two starts between them.
    [ "$round" -gt 1 ] && tellsOf 2
    startTake "$aWindow"
    startTake "$bWindow"
    started=$(date +%s%N)
    kill -TERM "$a" "$b"
    ends "$a"
    ends "$b"
    took=$((($(date +%s%N) - started) / 1000000))
    [ "$took" -gt "$longest" ] && longest=$took
    kept=$(recovered "$music")
    [ "$kept" -eq $((2 * round)) ] || fail "round $round: $kept recovered tapes in the music folder, $((2 * round)) due"
    for copy in a b; do
        said=$(sed -n 's/^Q580 Studio: .* was saved as \(.*\)\.$/\1/p' "$out/$round-$copy.log")
        [ -n "$said" ] || fail "copy $round-$copy said nothing of its take: $(cat "$out/$round-$copy.log")"
        holdsATake "$said" || fail "copy $round-$copy's take \"$said\" holds no tape"
    done
done
echo "$rounds rounds: two recovered tapes each time; the slowest pair ended $longest ms after the SIGTERM"
startShown last
tellsOf 2
endCopy
[ -z "$(ls -A "$home/.config" | grep '\.note$')" ] || fail "notes were left: $(ls -A "$home/.config")"

echo "== a settings file holding the older key of a recovered tape: told of once"
older="$music/Kept by an older studio.wav"
"$probe" maketape "$older" "Older" || fail "no tape made"
sed -i "s#</PROPERTIES>#  <VALUE name=\"recoveredTape\" val=\"$older\"/>\n</PROPERTIES>#" "$settings"
grep -q recoveredTape "$settings" || fail "the older key was not planted"
startShown older
tellsOf 1
endCopy
startShown after-older
tellsOf 0
endCopy
grep -q recoveredTape "$settings" && fail "the older key stayed in the settings"

echo "== a full home: the take goes to the temporary folder, and the next start tells where"
full=$home/full
mkdir "$full"
# The app in a mount namespace of its own, its home a memory disk of 8 MB filled to the last block.
cat >"$out/full-home.sh" <<'FULL'
mount -t tmpfs -o size=8m tmpfs "$HOME" || exit 77
cp -r "$1/.asoundrc" "$1/bin" "$HOME/"
mkdir -p "$HOME/Music" "$HOME/.config"
dd if=/dev/zero of="$HOME/filler" bs=64k >/dev/null 2>&1
exec "$2"
FULL
if ! unshare -Urm true 2>/dev/null; then
    echo "no user namespaces here: the full home is left out"
else
    PATH="$home/bin:$PATH" HOME=$full unshare -Urm bash "$out/full-home.sh" "$home" "$app" >"$out/full.log" 2>&1 &
    copyPid=$!
    copies+=("$copyPid")
    main=$(window "Q580 Studio" 60) || fail "no window on the full home: $(cat "$out/full.log")"
    sleep 1
    startTake "$main"
    sleep 0.5
    kill -TERM "$copyPid"
    # The take is kept first; then the settings that cannot be written are asked about, and a second
    # SIGTERM (as the session's end sends) ends the app without them.
    window Settings 20 >/dev/null || fail "the settings that could not be written were not asked about"
    kill -TERM "$copyPid"
    ends "$copyPid"
    cat "$out/full.log"
    grep -q "was saved as $TMPDIR/Q580 Studio recovered .*\.wav ($full/Music could not take it)" "$out/full.log" \
        || fail "the standard error did not say the take went to the temporary folder"
    [ "$(recovered "$TMPDIR")" -eq 1 ] || fail "no recovered tape in the temporary folder: $(ls -A "$TMPDIR")"
    holdsATake "$(ls "$TMPDIR"/"Q580 Studio recovered "*.wav)" || fail "the take kept in the temporary folder holds no tape"
    startShown after-full
    tellsOf 1
    endCopy
fi
echo "every take kept, each told of once"
